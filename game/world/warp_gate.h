// WarpGate: a trigger that sends the local player's ship to one of its exits. On contact with a
// collider tagged "Team1" or "Team2" whose ship this client owns (and, for a team-only gate, of
// the gate's team), it shows the flash and streak at the ship, draws an exit (a redraw when the
// draw repeats the exit chosen last by any gate; the second draw stands), and starts the ship's
// jump there with the camera following to that exit's camera point. The other clients follow
// through the jump's remote call.
#pragma once

#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"

namespace zeph {

class Collider;
class World;

// The exit every gate of a World chose last.
struct WarpGateStatics {
  int lastindex = 0;
};

class WarpGate : public Component {
 public:
  std::vector<Ref<Transform>> target;     // exits: the ship's pose after the jump
  std::vector<Ref<Transform>> camtarget;  // for each exit, where the camera anchor goes
  TemplateRef WarpSpeedFX;                // streak left at the entry (may be empty)
  bool teamonly = false;                  // only ships of `team` may use the gate
  int team = 0;

  static int& lastindex(World& world);

  void OnTriggerEnter(Collider& other) override;
  // Exit l from 0..exits-1: one redraw when the first draw repeats lastindex; stores it.
  int ChooseExit();
};

}  // namespace zeph
