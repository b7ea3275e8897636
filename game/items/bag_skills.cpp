/*
 * Keeps a ship's bag skills in step between its owner and the other clients. Set changes the skill
 * on the owner's ship, then sends the slot and the item's catalog index if that index is new. The
 * handler checks both numbers on arrival and makes the same change without a button. Both paths
 * note the index in announced_.
 */
#include "game/items/bag_skills.h"

#include <string>

#include "game/combat/ability_manager.h"
#include "game/combat/combat_rules.h"
#include "game/common/item.h"
#include "game/common/item_manager.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "platform/net/client/rpc.h"

namespace zeph {

ZEPH_REFLECT(BagSkills, Component)

namespace {
const bool kRpcsRegistered = [] {
  // A ship's bag is its owner's.
  NetRpc<BagSkills>::Register("VeskRpcSetBagSkill", &BagSkills::VeskRpcSetBagSkill, RpcSender::Owner);
  return true;
}();
}  // namespace

void BagSkills::Awake() { view_ = NetView::Get(*this); }

int BagSkills::announced(int slot) const {
  return slot >= 0 && slot < kSlots ? announced_[static_cast<size_t>(slot)] : -1;
}

void BagSkills::Set(int slot, const Equipment* equip, FixedButton* button) {
  if (slot < 0 || slot >= kSlots) return;
  if (auto* abilities = GetComponent<AbilityManager>()) {
    if (equip)
      abilities->equipAbility(*equip, slot, button);
    else
      abilities->removeAbility(slot, button);
  }
  ItemManager* im = ItemManager::Instance(world());
  // Only the index travels, so sender and receiver must hold the same item list in the same order.
  const int index = equip && im ? im->IndexOf(equip) : -1;
  int& last = announced_[static_cast<size_t>(slot)];
  // Tested after the local change, so the same item can be shown on another button without a
  // second message.
  if (index == last) return;
  last = index;
  NetService* net = world().findCtx<NetService>();
  if (view_ && view_->IsMine() && net && net->InRoom())
    view_->RPC("VeskRpcSetBagSkill", NetTarget::OthersBuffered, slot, index);
}

void BagSkills::VeskRpcSetBagSkill(int slot, int itemIndex, const NetMessageInfo& info) {
  const std::string what = "VeskRpcSetBagSkill on " + gameObject().name();
  if (slot < 0 || slot >= kSlots) {
    RefuseInput(world(), what, "slot " + std::to_string(slot) + " out of range", info.senderActor);
    return;
  }
  const Equipment* equip = nullptr;
  // -1 alone means an emptied slot. Another index that names no equipment is refused before the
  // record or the abilities change, so the slot keeps its former skill.
  if (itemIndex != -1) {
    ItemManager* im = ItemManager::Instance(world());
    if (im && itemIndex >= 0 && itemIndex < static_cast<int>(im->items().size()))
      equip = dynamic_cast<const Equipment*>(im->items()[static_cast<size_t>(itemIndex)].get());
    if (!equip) {
      RefuseInput(world(), what, "item index " + std::to_string(itemIndex) + " names no equipment", info.senderActor);
      return;
    }
  }
  announced_[static_cast<size_t>(slot)] = itemIndex;
  if (auto* abilities = GetComponent<AbilityManager>()) {
    if (equip)
      abilities->equipAbility(*equip, slot, nullptr);
    else
      abilities->removeAbility(slot, nullptr);
  }
}

}  // namespace zeph
