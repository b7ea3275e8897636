// Loot: DropLoots leaves a crate behind one death in three (the World's seeded random); the crate
// (ItemPickup, its collider tagged "Loot") pays 3 to 14 gold to the first player ship that flies
// through it (ItemLooter on the ship), then flies into that ship and is gone half a second later.
//
// Online the master client decides, once for the room: only it draws the drop, and the crate is a
// room object every client sees; only its contact counts, and "VeskRpcPickedUp"(looter view id,
// gold) tells every client which ship took it (the looter's own client is paid and told).
#pragma once

#include <memory>

#include "game/combat/combat_hooks.h"
#include "game/common/item.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"
#include "platform/engine/routine.h"

namespace zeph {

class Collider;
struct NetMessageInfo;
class Transform;

class ItemPickup : public Component {
 public:
  static constexpr float kFlySpeed = 20;        // units per second towards the looter
  static constexpr float kVanishSeconds = 0.5f;  // after pick-up

  std::shared_ptr<const Item> item;  // what the crate stands for (a random catalog item if unset)
  bool pickedUp = false;
  Ref<Transform> looter;
  bool relocate = false;  // template: move to the point 75 units from the origin on the far side

  void Start() override;
  void FixedUpdate() override;
  // Pays the gold once: false when already picked up.
  bool PickUp();
  // Online, on the master: the crate goes to `ship` once (false when already taken).
  bool PickUpFor(GameObject& ship);
  int paid() const { return paid_; }
  // Every client: the master's pick-up (Master rule).
  void VeskRpcPickedUp(int looterViewId, int gold, const NetMessageInfo& info);

 private:
  void Pay(int gold);
  Routine RemoveLater();
  int paid_ = 0;
};

class ItemLooter : public Component {
 public:
  void OnTriggerEnter(Collider& other) override;
};

class DropLoots : public Component, public LootDropHooks {
 public:
  TemplateRef loot;  // the crate's template
  void OnDeath() override;
};

}  // namespace zeph
