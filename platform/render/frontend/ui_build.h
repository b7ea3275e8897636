// Small helpers that build UI widgets in code (the options panel, the showcase scenes).
// Positions are from the parent's top-left corner, x right and y down, in canvas units.
#pragma once

#include <string>

#include "platform/core/math.h"
#include "platform/ui/text.h"

namespace zeph {
class Button;
class GameObject;
class Image;
class Joystick;
class Slider;
class Toggle;
class World;
}  // namespace zeph

namespace zeph::render::ui {

GameObject* Node(World& w, const std::string& name, GameObject* parent, float x, float y, float width,
                 float height);
// Anchored at a corner of the parent: corner (0,0) bottom-left … (1,1) top-right; x, y the offset
// of the node's same corner from it (positive inwards).
GameObject* Corner(World& w, const std::string& name, GameObject* parent, Vector2 corner, float x, float y,
                   float width, float height);
zeph::Image* AddImage(GameObject* go, Color c);  // the UI image, never render::Image
Text* AddLabel(World& w, GameObject* parent, const std::string& name, float x, float y, float width,
               float height, const std::string& text, float size, Color c,
               zeph::TextAnchor align = zeph::TextAnchor::MiddleLeft);
Toggle* AddToggle(World& w, GameObject* parent, const std::string& name, float x, float y, Color box, Color mark);
// A horizontal slider: track, stretched fill and a handle.
Slider* AddSlider(GameObject* track, float lo, float hi, bool whole, Color fill, Color handle);
Button* AddButton(World& w, GameObject* parent, const std::string& name, float x, float y, float width,
                  float height, const std::string& label, Color background, Color text, Text** labelOut = nullptr);
// A joystick on go (its round area) with a knob child.
Joystick* AddJoystick(GameObject* go, Color area, Color knob);

}  // namespace zeph::render::ui
