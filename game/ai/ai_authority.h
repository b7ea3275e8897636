// Who drives a computer-controlled ship online. The client that decides for the ship's view (the
// master client for room objects) runs its AI, aims and fires its turrets and tells the others of
// each shot; the other clients' copies glide to the streamed pose, show the streamed turret aim
// and cloak, and fire only the shots they are told of. Without a view or a room (offline, tests)
// every copy drives itself.
#pragma once

#include <span>

#include "platform/core/math.h"

namespace zeph {

class AICannonBehavior;
class Component;
class NetStream;
class NetView;
struct NetMessageInfo;

// True where the part's ship is driven here.
bool DrivesHere(const Component& part);
// The ship's view when its announcements travel (an online room), else null.
NetView* AnnouncingView(const Component& part);

// Fires the cannon; when it really shot (its interval had passed) the other clients hear
// "VeskRpcCannonFire"(index, aim) on the ship's view, aim being the turning part's rotation
// relative to the ship. Answers whether it shot.
bool FireAndAnnounce(const Component& ship, AICannonBehavior& cannon, int index);
// A shot heard from the driving client: the turret takes the aim and fires, whatever its interval.
void FireAnnounced(AICannonBehavior& cannon, Quaternion aim);

// The turrets' aim in a state stream: the count, then each turning part's rotation relative to
// the ship (so a copy still gliding shows the same aim once it arrives). A reader
// whose count differs keeps its own aims.
void SerializeAim(NetStream& stream, std::span<AICannonBehavior* const> cannons);

// A "VeskRpcCannonFire" heard on the ship: a turret index the ship lacks is refused and counted;
// the driving client ignores the call (a shot of the old driver heard after a take-over); the
// others fire the turret with the announced aim.
void HearCannonFire(const Component& ship, std::span<AICannonBehavior* const> turrets, int turret, Quaternion aim,
                    const NetMessageInfo& info);

// The cloak of a computer-driven ship as its state stream carries it.
struct StreamedCloak {
  float amount = 0;      // how far the ship has faded
  bool visible = true;   // whether its hit boxes are on
};
// Writes the ship's cloak, or reads it: a reader gets what it heard (its own where nothing came);
// a writer gets its own back.
StreamedCloak SerializeCloak(NetStream& stream, StreamedCloak own);

// Remembers whether a ship was driven here last frame, to notice a take-over.
class DriveWatch {
 public:
  // True once when driving starts after the copy had been following another client's stream.
  bool TookOver(bool drivingNow) {
    const bool took = drivingNow && followed_;
    followed_ = !drivingNow;
    return took;
  }

 private:
  bool followed_ = false;
};

}  // namespace zeph
