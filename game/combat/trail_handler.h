// TrailHandler: the engine trails and afterburner flame of a ship model. The flight controller
// calls Activate when the afterburner fires and Deactivate when the burn ends (the trails then
// shrink from 5 s to nothing over 5 s); stealth stops and restarts their emission.
#pragma once

#include "game/common/ship_hooks.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"

namespace zeph {

class TrailRenderer;

class TrailHandler : public Component, public AfterburnerTrail {
 public:
  static constexpr float kTrailSeconds = 5;
  static constexpr float kGrowDelay = 0.2f;

  Ref<TrailRenderer> trail1, trail2;
  Ref<GameObject> burner;  // the afterburner flame
  bool deactivated = false;
  float delay = kTrailSeconds;

  void OnEnable() override;
  void Update() override;
  void Activate() override;
  void Deactivate() override;
  void Cloaking();
  void CloakDown();

 private:
  void SetLengths(float seconds);
  void SetEmitting(bool on);
};

}  // namespace zeph
