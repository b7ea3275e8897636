/*
 * Spends repair and energy items for the local ship and shows the effects on the ships concerned.
 * A change of the bag rebuilds two queues through UpdateCount. On a button press Update takes the
 * front item, removes it from the bag, starts the cooldown and passes the gain through Send to a
 * handler, which finds the ship by view id. HealAndRecharge reaches its own handlers the same way,
 * with a delay instead of items. UseConsumable is a separate path: it acts on the local ship
 * directly, without the queues, the cooldowns or Send.
 */
#include "game/items/consumable_manager.h"

#include <string>

#include "game/combat/ship_health.h"
#include "game/flight/third_person_input.h"
#include "game/flight/zeph_input.h"
#include "game/flow/level_manager.h"
#include "game/common/game_statics.h"
#include "game/items/inventory.h"
#include "game/items/mp_inventory.h"
#include "game/items/save_bag.h"
#include "game/ui/system_message.h"
#include "platform/engine/game_object.h"
#include "platform/engine/templates.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "platform/net/client/rpc.h"

namespace zeph {

ZEPH_REFLECT(ConsumableManager, Component, HealVFX, ChargeVFX, DelayTime)

namespace {
const bool kRpcsRegistered = [] {
  using T = ConsumableManager;
  // The owner spends its own items and its own station time.
  NetRpc<T>::Register("VeskRpcConsume", &T::VeskRpcConsume, RpcSender::Owner);
  NetRpc<T>::Register("VeskRpcRecharge", &T::VeskRpcRecharge, RpcSender::Owner);
  NetRpc<T>::Register("VeskRpcHeal", &T::VeskRpcHeal, RpcSender::Owner);
  NetRpc<T>::Register("VeskRpcEnergize", &T::VeskRpcEnergize, RpcSender::Owner);
  return true;
}();
}  // namespace

void ConsumableManager::Awake() {
  view_ = NetView::Get(*this);
  // Unset effects are the ship's children of those names, if it has them.
  if (!HealVFX)
    if (Transform* t = transform().Find("HealVFX")) HealVFX = &t->gameObject();
  if (!ChargeVFX)
    if (Transform* t = transform().Find("ChargeVFX")) ChargeVFX = &t->gameObject();
}

void ConsumableManager::OnEnable() {
  // A handle of 0 means not registered, so enabling twice adds no second listener.
  if (!listener_) listener_ = SaveBag::Changed(world()).AddListener([this] { UpdateCount(); });
  if (!onlineListener_) onlineListener_ = MPInventory::Changed(world()).AddListener([this] { UpdateCount(); });
  // The bag may have changed while nobody listened, so the queues are rebuilt at once.
  UpdateCount();
}

void ConsumableManager::OnDisable() {
  // The callbacks capture this component, so they must not stay registered after it. Zeroing the
  // handles lets the next OnEnable register again.
  if (listener_) SaveBag::Changed(world()).RemoveListener(listener_);
  if (onlineListener_) MPInventory::Changed(world()).RemoveListener(onlineListener_);
  listener_ = onlineListener_ = 0;
}

// A ship without a view counts as owned, so its items also work outside the network.
bool ConsumableManager::Owned() const { return !view_ || view_->IsMine(); }
int ConsumableManager::ViewId() const { return view_ ? view_->ViewID() : 0; }

void ConsumableManager::UpdateCount() {
  // The online bag in a match, the saved bag otherwise.
  if (world().ctx<GameManagerStatics>().multiplayer) {
    MPInventory* bag = MPInventory::Instance(world());
    // A missing bag is passed on as an empty list, which clears the queues instead of leaving old
    // items in them.
    UpdateConsumableCount(bag ? bag->Held() : std::vector<std::shared_ptr<const Item>>{});
    return;
  }
  Inventory* inventory = Inventory::Instance(world());
  UpdateConsumableCount(inventory ? inventory->items : std::vector<std::shared_ptr<const Item>>{});
}

void ConsumableManager::UpdateConsumableCount(const std::vector<std::shared_ptr<const Item>>& items) {
  // Rebuilt from nothing in the order of the bag, so the next item used is the first of its kind
  // there.
  repairDroneQueue.clear();
  energyPackQueue.clear();
  for (const auto& held : items) {
    if (auto h = std::dynamic_pointer_cast<const ConsumableHealth>(held)) repairDroneQueue.push_back(h);
    if (auto e = std::dynamic_pointer_cast<const ConsumableEnergy>(held)) energyPackQueue.push_back(e);
  }
  // Only the local ship's buttons show its bag.
  if (!Owned() || ThirdPersonInput::LocalPlayerInstance(world()) != &gameObject()) return;
  // With no repair item left the button keeps its last icon, and only the count drops to 0.
  if (!repairDroneQueue.empty()) ZephInput::SetRepairButtonSprite(world(), repairDroneQueue.front()->iconImage);
  ZephInput::SetRepairButtonText(world(), std::to_string(repairDroneQueue.size()));
  ZephInput::SetRechargeButtonText(world(), std::to_string(energyPackQueue.size()));
}

void ConsumableManager::Update() {
  const float now = world().time().time;
  // Timers run before the check for the local ship, so effects also end on other players' ships.
  // After an erase the index stays, because the next timer has moved into that place.
  for (size_t i = 0; i < timers_.size();) {
    if (now >= timers_[i].at) {
      if (GameObject* effect = timers_[i].effect.get()) effect->SetActive(false);
      timers_.erase(timers_.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
  if (!Owned() || ThirdPersonInput::LocalPlayerInstance(world()) != &gameObject()) return;
  // The ship becomes the local one after it woke: its buttons show the bag from then on.
  if (!buttonsShown_) {
    buttonsShown_ = true;
    UpdateCount();
  }
  consume = ZephInput::RepairButtonDown(world());
  recharge = ZephInput::RechargeButtonDown(world());
  // A press within the cooldown is lost, not remembered.
  if (consume) {
    consume = false;
    // The time must be past nextHeal, not equal to it: after a use at time 10 with a cooldown of
    // 5, a press at 15 still does nothing.
    if (!repairDroneQueue.empty() && now > nextHeal) {
      // Held by its own pointer, since the queue drops its pointer next and taking the item out of
      // the bag can rebuild the queue in the middle of the use.
      auto item = repairDroneQueue.front();
      repairDroneQueue.pop_front();
      ConsumeHPItem(item);
    }
  }
  if (recharge) {
    recharge = false;
    if (!energyPackQueue.empty() && now > nextRecharge) {
      auto item = energyPackQueue.front();
      energyPackQueue.pop_front();
      ConsumeENItem(item);
    }
  }
}

// The types in A are deduced from the handler and from the arguments, so both must agree exactly:
// an int parameter needs an int argument. With a view, the handler is not called directly here, so
// the ship's own change depends on the All target including the sender.
template <class... A>
void ConsumableManager::Send(const char* method, void (ConsumableManager::*local)(A...), A... args) {
  if (view_) view_->RPC(method, NetTarget::All, args...);
  else (this->*local)(args...);
}

void ConsumableManager::ConsumeHPItem(const std::shared_ptr<const ConsumableHealth>& item) {
  if (!item) return;
  // Out of the bag first: an item the bag no longer holds (used from it this frame) heals nobody.
  if (!item->RemoveFromInventory()) {
    UpdateCount();
    return;
  }
  // The cooldown starts only after the item has left the bag, so a failed use costs no waiting
  // time.
  ZephInput::RepairCoolDown(world(), item->cooldown);
  nextHeal = world().time().time + item->cooldown;
  Send("VeskRpcConsume", &ConsumableManager::VeskRpcConsume, item->healthGain, ViewId());
  UpdateCount();
}

// Same course as ConsumeHPItem, but with its own cooldown, so a repair does not hold up a
// recharge.
void ConsumableManager::ConsumeENItem(const std::shared_ptr<const ConsumableEnergy>& item) {
  if (!item) return;
  if (!item->RemoveFromInventory()) {
    UpdateCount();
    return;
  }
  ZephInput::RechargeCoolDown(world(), item->cooldown);
  nextRecharge = world().time().time + item->cooldown;
  Send("VeskRpcRecharge", &ConsumableManager::VeskRpcRecharge, item->energyGain, ViewId());
  UpdateCount();
}

void ConsumableManager::HealAndRecharge() {
  if (!Owned()) return;
  const float now = world().time().time;
  // Callers may call as often as they like, since a round passes only when more than DelayTime has
  // gone by since the last. With a delay of 1 and a round at 5, a call at 6 is refused.
  if (!(now - SavedTime > DelayTime)) return;
  SavedTime = now;
  // The owner's effect is switched on here without waiting for the handler, which shows it again
  // and sets the timer that ends it.
  if (HealVFX && !HealVFX->activeSelf()) HealVFX->SetActive(true);
  Send("VeskRpcHeal", &ConsumableManager::VeskRpcHeal, ViewId());
  if (ChargeVFX && !ChargeVFX->activeSelf()) ChargeVFX->SetActive(true);
  Send("VeskRpcEnergize", &ConsumableManager::VeskRpcEnergize, ViewId());
}

void ConsumableManager::DisableVFX() {
  if (!Owned()) return;
  if (HealVFX) HealVFX->SetActive(false);
  if (ChargeVFX) ChargeVFX->SetActive(false);
}

// Null when there is no network service, no view of that id or no such component on its object;
// the handlers then do nothing.
ConsumableManager* ConsumableManager::ByView(World& world, int networkId) {
  NetService* net = world.findCtx<NetService>();
  NetView* view = net ? net->FindView(networkId) : nullptr;
  return view ? view->gameObject().GetComponent<ConsumableManager>() : nullptr;
}

void ConsumableManager::ShowEffect(Ref<GameObject>& effect) {
  if (!effect) return;
  effect->SetActive(true);
  // A later call does not cancel an earlier timer.
  timers_.push_back({world().time().time + kEffectSeconds, effect});
}

// Without a view (a ship outside the network) networkId is 0 and names this ship.
#define ZEPH_TARGET(networkId) \
  ConsumableManager* target = (networkId) == ViewId() ? this : ByView(world(), networkId); \
  ShipHealth* health = target ? target->GetComponent<ShipHealth>() : nullptr;              \
  if (!health) return;

// The gain is applied to the ship that networkId names, which need not be the one this runs on.
// Where that ship or its ShipHealth is not found, the call is dropped.
void ConsumableManager::VeskRpcConsume(int healthGain, int networkId) {
  ZEPH_TARGET(networkId)
  health->Heal(healthGain);
  target->ShowEffect(target->HealVFX);
}

void ConsumableManager::VeskRpcRecharge(int energyGain, int networkId) {
  ZEPH_TARGET(networkId)
  health->Recharge(energyGain);
  target->ShowEffect(target->ChargeVFX);
}

// Adds 5 percent of the starting health, cut to a whole number: 250 gives 12, and a value below 20
// gives nothing.
void ConsumableManager::VeskRpcHeal(int networkId) {
  ZEPH_TARGET(networkId)
  health->AddHealth(static_cast<int>(health->startingHealth * 0.05));
  target->ShowEffect(target->HealVFX);
}

// Adds 6 percent of the starting energy, cut in the same way: 120 gives 7.
void ConsumableManager::VeskRpcEnergize(int networkId) {
  ZEPH_TARGET(networkId)
  health->AddEnergy(static_cast<int>(health->startingEnergy * 0.06));
  target->ShowEffect(target->ChargeVFX);
}
#undef ZEPH_TARGET

bool UseConsumable(World& world, const Item& item) {
  GameObject* ship = ThirdPersonInput::LocalPlayerInstance(world);
  ShipHealth* health = ship ? ship->GetComponent<ShipHealth>() : nullptr;
  // Each use takes the item out of the bag before it acts: an item that is already gone (used
  // twice in one frame) does nothing the second time.
  if (const auto* h = dynamic_cast<const ConsumableHealth*>(&item)) {
    // The order matters: the ship's health is checked first, so without a ship the item stays in
    // the bag.
    if (!health || !item.RemoveFromInventory()) return false;
    health->Heal(h->healthGain);
    // The healing is done by now, so an item without a known effect template still counts as used.
    if (!h->FXPrefab.empty() && world.templates().Contains(h->FXPrefab.name)) {
      GameObject* anchor = world.Find("ShieldAnchor");
      // The ship cannot be null here, because health was found on it.
      Transform* at = anchor ? &anchor->transform() : &ship->transform();
      if (GameObject* fx = world.Instantiate(h->FXPrefab.name, at->position(), Quaternion::identity(), at))
        world.Destroy(fx, ConsumableManager::kEffectSeconds);
    }
    return true;
  }
  if (const auto* e = dynamic_cast<const ConsumableEnergy*>(&item)) {
    if (!health || !item.RemoveFromInventory()) return false;
    health->Recharge(e->energyGain);
    return true;
  }
  if (const auto* g = dynamic_cast<const ConsumableGold*>(&item)) {
    LevelManager* lm = LevelManager::Instance(world);
    // Gold needs no ship, only a level manager to receive it, and that is checked before the item
    // is taken.
    if (!lm || !item.RemoveFromInventory()) return false;
    lm->AddGold(g->goldGain);
    if (SystemMessage* line = SystemMessage::Instance()) line->UpdateText("Added " + std::to_string(g->goldGain) + " gold");
    return true;
  }
  // Another kind of item stays in the bag and is reported as not used.
  return false;
}

}  // namespace zeph
