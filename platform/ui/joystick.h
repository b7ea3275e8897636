// Joystick: an on-screen stick. The object's rect is the round area; a pointer pressed on it
// drags the knob (handle) and gives Horizontal / Vertical in -1..1. Inside deadZone (a fraction
// of the radius) both axes read 0; beyond it the deflection is rescaled so it starts from 0.
// Only the pointer that pressed it moves it, so two thumbs drive two joysticks at once; a
// stand-in press (keys, pad, mouse aim) gives way to a real one.
#pragma once

#include "platform/engine/component.h"
#include "platform/ui/event_data.h"
#include "platform/ui/rect_transform.h"

namespace zeph {

enum class AxisOptions { Both, Horizontal, Vertical };

class Joystick : public Component,
                 public IPointerDownHandler,
                 public IDragHandler,
                 public IPointerUpHandler,
                 public IInitializePotentialDragHandler {
 public:
  Ref<RectTransform> handle;  // the knob, anchored at the area's centre
  float handleRange = 1;      // knob travel as a fraction of the radius
  float deadZone = 0.1f;      // 0..1 of the radius
  AxisOptions axisOptions = AxisOptions::Both;

  float Horizontal() const { return input_.x; }
  float Vertical() const { return input_.y; }
  Vector2 Direction() const { return input_; }
  bool isPressed() const { return pointerId_ != kNoPointer; }
  int pointerId() const { return pointerId_; }
  // Knob back to the centre, both axes 0, the press forgotten.
  void Reset();

  // Axis values for a pointer offset from the centre, in radii (what a drag there reads).
  Vector2 AxisFor(Vector2 offsetInRadii) const;

  void OnDisable() override;
  void OnPointerDown(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;
  void OnInitializePotentialDrag(PointerEventData& e) override;

 private:
  static constexpr int kNoPointer = -1000;
  void Track(const PointerEventData& e);
  Vector2 input_;
  int pointerId_ = kNoPointer;
  bool standIn_ = false;  // the press is a stand-in's
};

}  // namespace zeph
