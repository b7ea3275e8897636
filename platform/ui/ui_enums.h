// Enum names of the UI's reflected fields, for the .cpp files that declare those fields.
#pragma once

#include "platform/engine/reflect.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/input_field.h"
#include "platform/ui/joystick.h"
#include "platform/ui/layout.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/selectable.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"

namespace zeph {

// Lists the UI's enums with their enumerators by name, one macro line for each enum. text.cpp and
// toggle.cpp include this header ahead of their ZEPH_REFLECT lines, and the one for Text names two
// fields of these types, fontStyle and alignment. The TextAnchor and FontStyle entries repeat the
// enumerators of text.h in the same order, so a value added there has to be added here too for the
// list to stay complete.
ZEPH_ENUM(CanvasScaleMode, ConstantPixelSize, ScaleWithScreenSize, Expand)
ZEPH_ENUM(ImageType, Simple, Sliced, Tiled, Filled)
ZEPH_ENUM(FillMethod, Horizontal, Vertical, Radial90, Radial180, Radial360)
ZEPH_ENUM(TextAnchor, UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight,
          LowerLeft, LowerCenter, LowerRight)
ZEPH_ENUM(FontStyle, Normal, Bold, Italic, BoldAndItalic)
ZEPH_ENUM(Transition, None, ColorTint)
ZEPH_ENUM(NavigationMode, None, Horizontal, Vertical, Automatic, Explicit)
ZEPH_ENUM(SliderDirection, LeftToRight, RightToLeft, BottomToTop, TopToBottom)
ZEPH_ENUM(ScrollbarDirection, LeftToRight, RightToLeft, BottomToTop, TopToBottom)
ZEPH_ENUM(MovementType, Unrestricted, Elastic, Clamped)
ZEPH_ENUM(ContentType, Standard, IntegerNumber, DecimalNumber, Alphanumeric, Password)
ZEPH_ENUM(LineType, SingleLine, MultiLineSubmit, MultiLineNewline)
ZEPH_ENUM(AxisOptions, Both, Horizontal, Vertical)
ZEPH_ENUM(GridCorner, UpperLeft, UpperRight, LowerLeft, LowerRight)
ZEPH_ENUM(GridAxis, Horizontal, Vertical)
ZEPH_ENUM(GridConstraint, Flexible, FixedColumnCount, FixedRowCount)
ZEPH_ENUM(FitMode, Unconstrained, MinSize, PreferredSize)

}  // namespace zeph
