#include "game/items/loot.h"

#include <string>

#include "game/common/item_manager.h"
#include "game/flow/level_manager.h"
#include "game/items/consumable_manager.h"
#include "game/ui/system_message.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"

namespace zeph {

ZEPH_REFLECT(ItemPickup, Component, pickedUp, relocate)
ZEPH_REFLECT(ItemLooter, Component)
ZEPH_REFLECT(DropLoots, Component, loot)

void ItemPickup::Start() {
  if (relocate) {
    const Vector3 p = transform().position();
    if (p.magnitude() > 0) transform().SetPosition(p.normalized() * -75.0f);
  }
  if (!item)
    if (ItemManager* im = ItemManager::Instance(world())) item = im->getRandomitem();
}

bool ItemPickup::PickUp() {
  if (pickedUp) return false;
  pickedUp = true;
  paid_ = world().random().Range(3, 15);  // 3 to 14
  if (SystemMessage* line = SystemMessage::Instance())
    line->UpdateText("Picked up " + std::to_string(paid_) + " gold");
  if (LevelManager* lm = LevelManager::Instance(world())) lm->AddGold(paid_);
  world().Destroy(&gameObject(), kVanishSeconds);
  return true;
}

void ItemPickup::FixedUpdate() {
  Transform* to = looter.get();
  if (!pickedUp || !to) return;
  const Vector3 from = transform().position();
  const Vector3 d = to->position() - from;
  const float step = kFlySpeed * world().time().fixedDeltaTime;
  const float len = d.magnitude();
  transform().SetPosition(len <= step ? to->position() : from + d * (step / len));
}

void ItemLooter::OnTriggerEnter(Collider& other) {
  if (!other.gameObject().CompareTag("Loot") || !gameObject().CompareTag("Team1")) return;
  ItemPickup* crate = other.gameObject().GetComponentInParent<ItemPickup>();
  if (!crate || crate->pickedUp || !crate->PickUp()) return;
  crate->looter = &transform();
  if (auto* consumables = GetComponent<ConsumableManager>()) consumables->UpdateCount();
}

void DropLoots::OnDeath() {
  // One death in three, from the World's seeded random.
  if (world().random().Range(1, 4) != 2 || loot.empty()) return;
  GameObject* crate = world().Instantiate(loot.name, transform().position(), Quaternion::identity());
  if (!crate) return;
  if (auto* pickup = crate->GetComponent<ItemPickup>())
    if (ItemManager* im = ItemManager::Instance(world())) pickup->item = im->getRandomitem();
}

}  // namespace zeph
