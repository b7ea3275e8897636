// ShipCatchUp: on every player ship. When a player's connection comes back (a rejoin), the room's
// buffer brings its own ship back as it was created: at its spawn point with the template's
// hull. The other copies kept the real ship, and the master's copy decides its damage and death.
// So the returning owner holds its pose stream, asks the master ("VeskRpcAskShipState", owner
// only, to the master client) and takes the master's answer ("VeskRpcShipState", master only):
// position, rotation, hull, armour, energy, and whether it is dead and when it respawns. Until
// then its colliders are off, so the spawn point's station or a stray shot touches nothing. The
// ship comes back at rest, as it stood on every other screen while its owner was away. The
// equipment and the bag skills come back with the buffer and the World's bag. The refined
// stocks are spent on the owner's copy alone, so the owner keeps its own: what its copy held
// when the connection took it is given to the copy that comes back.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "platform/core/math.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"

namespace zeph {

class Collider;
class NetView;
class ShipHealth;
struct NetMessageInfo;

// Per World: the stocks of our own ships whose copies went with a lost connection, by view id.
struct ReturningShips {
  std::map<int, std::pair<int, int>> stocks;  // mineral, metal
};

class ShipCatchUp : public Component {
 public:
  // Without an answer by then the owner streams again from where it is.
  static constexpr float kAnswerWait = 3;
  // The master answers one ship's asks at most this often: an owner asking in a loop cannot make
  // the master's client send a broadcast for each ask.
  static constexpr float kAnswerEvery = 1;

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

  // The master's client: the owner asks for what its copy of the ship holds.
  void VeskRpcAskShipState(const NetMessageInfo& info);
  // The owner's client, while it waits: takes the master's values. Non-finite or out-of-range
  // values are refused and counted.
  void VeskRpcShipState(Vector3 position, Quaternion rotation, float health, float armor, float energy, bool dead,
                        float respawnIn, const NetMessageInfo& info);

  // The owner waits for the master's answer (its pose stream is held meanwhile).
  bool waiting() const { return waiting_; }
  // Answers taken since creation (the owner's copy).
  int caughtUp() const { return caughtUp_; }
  // Answers sent since creation (the master's copy).
  int answered() const { return answered_; }

 private:
  void StopWaiting();
  void HoldColliders();
  void ReleaseColliders();
  void TakeBackStocks();

  Ref<NetView> view_;
  Ref<ShipHealth> health_;
  bool checked_ = false;
  bool ownedHere_ = false;  // a player ship of this client (ownership never changes)
  bool waiting_ = false;
  float waited_ = 0;
  int caughtUp_ = 0;
  int answered_ = 0;
  double answeredAt_ = -1e9;  // real time of the master's last answer
  int heldSync_ = 0;  // the view's synchronization before the hold
  std::vector<Ref<Collider>> held_;  // colliders switched off until the ship is in its place
};

}  // namespace zeph
