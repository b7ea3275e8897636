// WorldSliderBar: draws the Slider on its own object as a bar in the world, facing the camera:
// a dark back of `width` units and a fill of the slider's share in `color`. It lets a scene
// object (a capture beacon) carry sliders outside the screen canvas.
#pragma once

#include "platform/core/math.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"

namespace zeph {

class LineRenderer;
class Slider;

class WorldSliderBar : public Component {
 public:
  float width = 6;  // world units at full
  float thickness = 0.5f;
  Color color{1, 1, 1, 1};

  void Awake() override;
  void LateUpdate() override;

  // The share of the bar drawn filled, 0..1 (the slider's normalised value).
  float filled() const { return filled_; }

 private:
  LineRenderer* Line(const char* name, int order, Color c);
  Ref<Slider> slider_;
  Ref<LineRenderer> back_, fill_;
  float filled_ = 0;
};

}  // namespace zeph
