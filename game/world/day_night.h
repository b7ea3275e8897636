// DayNight: on the player's ship (tagged "Team1"). While the ship is inside a collider tagged
// "NightSide" the daylight is off; when it has left every such collider, on again.
//
// Only the ship this client flies switches the light: the light is this client's view, and a
// team-mate entering the night side must not darken it. The ship's colliders are counted, so a
// ship whose hull and hit box enter one after the other switches once, and back once.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace zeph {

class Light;

class DayNight : public Component {
 public:
  Ref<Light> daylight;  // empty: the scene object named "Daylight"

  void OnTriggerEnter(Collider& other) override;
  void OnTriggerExit(Collider& other) override;
  void OnDisable() override;

  int nightContacts() const { return contacts_; }

 private:
  bool Applies(Collider& other) const;
  Light* Daylight();
  int contacts_ = 0;
};

}  // namespace zeph
