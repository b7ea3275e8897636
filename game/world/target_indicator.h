// TargetIndicator: on the player's ship, a line from the ship to the escorted cargo ship (the
// first object tagged "VIP"), drawn by the first line renderer among the ship's children. The
// line shows only while the cargo ship is at least kMinDistance away; without a cargo ship it is
// hidden and the search repeats every frame. Only the ship flown on this client (no NetView, or
// one that IsMine) draws it.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace zeph {

class LineRenderer;

class TargetIndicator : public Component {
 public:
  static constexpr float kMinDistance = 70;

  Ref<GameObject> target;  // the cargo ship
  float lwidth = 20.1f;    // both ends of the line

  void Awake() override;
  void Update() override;

  LineRenderer* line() const { return line_.get(); }

 private:
  void ShowLine(bool on);
  Ref<LineRenderer> line_;
};

}  // namespace zeph
