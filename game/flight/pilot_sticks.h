// PilotSticks: the sticks and buttons of a ship flown by a bot instead of a person.
//
// A bot that fills an empty room slot is created with the instantiation data "SlotBot" (a room
// object, so the master client owns it and a new master takes it over). Its flight controller
// adds PilotSticks on every client; the owner's bot writes the sticks and the flight controller
// and weapons read them in place of the on-screen controls, so the bot flies and fires through
// the same code and remote calls as a person's ship. The person's HUD, camera and screens stay
// with the person's own ship.
#pragma once

#include "platform/engine/component.h"

namespace zeph {

class GameObject;

class PilotSticks : public Component {
 public:
  static constexpr const char* kMarker = "SlotBot";

  float leftH = 0;   // steering, -1..1 (as the left joystick's horizontal)
  float leftV = 0;   // throttle, -1..1 (up pushes)
  float rightH = 0;  // aim and fire (as the right joystick)
  float rightV = 0;
};

// The ship was created as a slot bot (its instantiation data starts with the marker).
bool IsSlotBot(const GameObject& ship);
// The room slot a slot bot fills (its instantiation data's second value), -1 for any other ship.
int SlotOfBot(const GameObject& ship);
// The ship is this client's and flown by the person here, not by a bot this client drives.
bool FlownByLocalPerson(const GameObject& ship);

}  // namespace zeph
