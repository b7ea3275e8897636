/*
 * Holds what a ship or room-player record wears and carries each change to the parts that depend
 * on it. A change writes currentEquipment and goes through UpdateShip, which loads or clears the
 * ship's skill slot or weapon mount, posts ItemEquipped and, in single-player, writes the save
 * record. Online the same change only marks an announcement as due; LateUpdate sends it and
 * VeskRpcLoadEquipments rebuilds the slots from it. Both loading paths, from the save and from the
 * network, empty the slots quietly first and then fill them by index. Items that leave a slot for
 * the bag must find room there before the slot is touched.
 */
#include "game/items/equipment_manager.h"

#include "game/flight/pilot_sticks.h"

#include <algorithm>

#include "game/common/game_events.h"
#include "game/flight/third_person_input.h"
#include "game/common/game_statics.h"
#include "game/common/item_manager.h"
#include "game/flow/level_manager.h"
#include "game/items/equipment_ui.h"
#include "game/items/inventory_ui.h"
#include "game/items/mp_inventory.h"
#include "game/items/player_notice.h"
#include "game/items/save_bag.h"
#include "platform/core/log.h"
#include "platform/engine/game_object.h"
#include "platform/engine/templates.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_view.h"
#include "platform/net/client/rpc.h"

namespace zeph {

ZEPH_REFLECT(EquipmentManager, Component, defaultWear, targetMesh)

namespace {

// The constant exists for its initializer, which registers the remote call. The string must match
// the one Start and LateUpdate send.
const bool kRpcsRegistered = [] {
  NetRpc<EquipmentManager>::Register("VeskRpcLoadEquipments", &EquipmentManager::VeskRpcLoadEquipments,
                                     RpcSender::Owner);
  return true;
}();

// Kept in the World's context and not in the component, so a later ship of the same World finds
// the flag already set.
struct DefaultWear {
  bool worn = false;  // the default wear went into the save record in this run
};

// Goes by the slot's name: whatever does not start with "Module" is treated as a weapon slot by
// ClearShipSlot and UpdateShip.
bool IsModuleSlot(int slot) { return EquipmentSlotName(static_cast<EquipmentSlot>(slot)).starts_with("Module"); }
// Slots count modules first, mounts start at 0: WeaponL is slot 3 and gives 0, WeaponR is slot 4
// and gives 1. Meaningful for weapon slots alone; a module slot would give a negative number.
int MountIndex(int slot) { return slot - static_cast<int>(EquipmentSlot::WeaponL); }

// Null for a negative or too large index, for a catalog entry that is no Equipment, and while
// there is no ItemManager. Saved and received indices both pass through here before they are used.
std::shared_ptr<const Equipment> CatalogEquipment(World& world, int index) {
  ItemManager* im = ItemManager::Instance(world);
  if (!im || index < 0 || index >= static_cast<int>(im->items().size())) return nullptr;
  return std::dynamic_pointer_cast<const Equipment>(im->items()[index]);
}

// The -1 for no item or no catalog is the same value that marks an empty slot in the save record
// and in the announcement.
int CatalogIndex(World& world, const Item* item) {
  ItemManager* im = ItemManager::Instance(world);
  return im && item ? im->IndexOf(item) : -1;
}

}  // namespace

// ---------------------------------------------------------------- lifecycle

void EquipmentManager::Awake() {
  view_ = NetView::Get(*this);
  // Other players' copies and slot bots must not register, or Local would hand the UI someone
  // else's slots. An object without a NetView counts as the local player's.
  if ((view_ && !view_->IsMine()) || IsSlotBot(gameObject())) return;
  LocalEquipment& local = world().ctx<LocalEquipment>();
  if (gameObject().GetComponent<ThirdPersonInput>())
    local.ship = &gameObject();
  else
    local.roomPlayer = &gameObject();
}

void EquipmentManager::OnDestroy() {
  // Each visual is an object of its own, created by AttachVisual, so it is destroyed explicitly
  // here.
  for (int s = 0; s < kSlots; ++s) DestroyVisual(s);
}

void EquipmentManager::Start() {
  const bool owner = !view_ || view_->IsMine();
  if (!owner) return;
  GameManagerStatics& gm = world().ctx<GameManagerStatics>();
  if (gm.multiplayer) {
    // Remembered as sent, so LateUpdate announces again only when the slots differ from this.
    // Changes made before Start are already in this list, hence the pending mark is dropped.
    announced_ = EquipmentIndices();
    announcePending_ = false;
    if (view_) view_->RPC("VeskRpcLoadEquipments", NetTarget::AllBuffered, announced_);
    return;
  }
  // The default wear is the first load's alone: writing it again later in the run would
  // overwrite what the player has equipped since, and those items would be lost.
  bool& worn = world().ctx<DefaultWear>().worn;
  // EquipAllDefault fills only the save record; LoadFromSave below is what puts the items into the
  // slots, so it has to come second.
  if (gm.firstload && !worn) {
    EquipAllDefault();
    worn = true;
  }
  LoadFromSave();
}

void EquipmentManager::LoadFromSave() {
  LevelManager* lm = LevelManager::Instance(world());
  if (!lm) return;
  // Emptied quietly: UnequipSlot would write -1 over the very entries about to be loaded.
  for (int s = 0; s < kSlots; ++s) UnequipSlotQuietly(s);
  const std::vector<int> saved = lm->state.equippedItems;  // copied: equipping writes it
  // A record shorter than kSlots leaves the remaining slots empty. An entry skipped below keeps
  // its number in the record, since only filled slots are written back.
  for (int s = 0; s < kSlots && s < static_cast<int>(saved.size()); ++s) {
    const int k = saved[s];
    if (k < 0) continue;
    std::shared_ptr<const Equipment> item = CatalogEquipment(world(), k);
    if (!item) {
      Log::Warning("equippedItems[{0}] = {1} names no equipment in the item catalog; {2} stays empty",
                   s, k, EquipmentSlotName(static_cast<EquipmentSlot>(s)));
      continue;
    }
    if (!Allows(item.get(), static_cast<EquipmentSlot>(s))) {
      Log::Warning("equippedItems[{0}]: {1} cannot go into {2}; the slot stays empty", s, item->name,
                   EquipmentSlotName(static_cast<EquipmentSlot>(s)));
      continue;
    }
    Equip(item, s);
  }
}

// ---------------------------------------------------------------- equipping

bool EquipmentManager::Equip(std::shared_ptr<const Equipment> item) {
  if (!item || item->equipSlot.empty()) return false;
  int target = -1;
  // Tries the slots in the order of the item's own list, not in slot order. With the list WeaponR,
  // WeaponL an item takes slot 4 if it is empty, else slot 3; with both full it replaces the one
  // in slot 4.
  for (EquipmentSlot slot : item->equipSlot) {
    const int s = static_cast<int>(slot);
    if (s >= 0 && s < kSlots && !currentEquipment[s]) {
      target = s;
      break;
    }
  }
  std::shared_ptr<const Equipment> old;
  if (target < 0) {
    target = static_cast<int>(item->equipSlot.front());
    if (target < 0 || target >= kSlots) return false;
    old = currentEquipment[target];
    // The item replaced goes back to the bag; with no room there it stays where it is.
    if (old && HasBag() && !PutInBag(*old)) return false;
  }
  // Raised before the slot is written: a listener, or a panel refreshed below, that reads
  // currentEquipment here still finds the previous content and must take the new item from the
  // arguments.
  onEquipmentChanged.Invoke(item.get(), old.get());
  if (HasBag()) {
    if (InventoryUI* grid = KeepsTheSave() ? InventoryUI::Instance(world()) : nullptr) grid->UpdateUI();
    if (EquipmentUI* panel = EquipmentUI::Instance(world())) panel->UpdateUI(item, old);
  }
  currentEquipment[target] = item;
  UpdateShip(item.get(), target, false);
  return true;
}

// Checks neither Allows nor the bag, so callers do that first, as LoadFromSave and
// VeskRpcLoadEquipments do with Allows. The event reports no old item even if the slot held one.
void EquipmentManager::Equip(std::shared_ptr<const Equipment> item, int slotIndex) {
  if (slotIndex < 0 || slotIndex >= kSlots || !item) return;
  currentEquipment[slotIndex] = item;
  UpdateShip(item.get(), slotIndex, false);
  AttachVisual(*item, slotIndex);
  onEquipmentChanged.Invoke(item.get(), nullptr);
}

void EquipmentManager::Unequip(int slotIndex) {
  if (slotIndex < 0 || slotIndex >= kSlots || !currentEquipment[slotIndex]) return;
  // This copy keeps the item alive after the slot lets go of it, so the event at the end can still
  // pass its pointer.
  std::shared_ptr<const Equipment> old = currentEquipment[slotIndex];
  // With no room in the bag the item stays equipped rather than vanish.
  if (HasBag() && !PutInBag(*old)) return;
  currentEquipment[slotIndex] = nullptr;
  DestroyVisual(slotIndex);
  UpdateShip(nullptr, slotIndex, true);
  onEquipmentChanged.Invoke(nullptr, old.get());
}

// For callers that place the item elsewhere themselves, such as a drag between two slots. The
// emptied slot still reaches the save record or the next announcement, but onEquipmentChanged is
// not raised.
void EquipmentManager::UnequipSlot(int slotIndex) {
  if (slotIndex < 0 || slotIndex >= kSlots || !currentEquipment[slotIndex]) return;
  currentEquipment[slotIndex] = nullptr;
  DestroyVisual(slotIndex);
  UpdateShip(nullptr, slotIndex, true);
}

void EquipmentManager::UnequipSlotQuietly(int slotIndex) {
  // Empties the slot and the ship's mount or skill slot, leaving the save record alone.
  if (!currentEquipment[slotIndex]) return;
  currentEquipment[slotIndex] = nullptr;
  DestroyVisual(slotIndex);
  ClearShipSlot(slotIndex);
  // Posted here because UpdateShip, which posts it otherwise, would also write the save record and
  // mark an announcement as due.
  world().events().Post(ItemEquipped{&gameObject(), static_cast<EquipmentSlot>(slotIndex), -1});
}

// An object without the matching hook component is skipped. Skill slots are addressed by the slot
// index itself, mounts by MountIndex.
void EquipmentManager::ClearShipSlot(int s) {
  if (IsModuleSlot(s)) {
    if (auto* abilities = gameObject().GetComponent<AbilitySlotHooks>()) abilities->removeAbility(s);
  } else if (auto* mounts = gameObject().GetComponent<WeaponMountHooks>()) {
    mounts->ClearMount(MountIndex(s));
  }
}

// With removal set, item is not read and may be null; otherwise it must not be null. savedIndex
// stays -1 for a removal, which is how the emptied slot is recorded.
void EquipmentManager::UpdateShip(const Equipment* item, int s, bool removal) {
  const std::string name(EquipmentSlotName(static_cast<EquipmentSlot>(s)));
  int savedIndex = -1;
  if (removal) {
    ClearShipSlot(s);
  } else if (IsModuleSlot(s)) {
    Log::Info("adding ability {0} {1} {2}", name, s, s);
    if (auto* abilities = gameObject().GetComponent<AbilitySlotHooks>())
      abilities->equipAbility(*item, s);
    else
      Log::Warning("abilitymanager is null");
    savedIndex = CatalogIndex(world(), item);
  } else {
    const int mount = MountIndex(s);
    Log::Info("adding weapon " + name + " " + std::to_string(mount));
    if (auto* mounts = gameObject().GetComponent<WeaponMountHooks>()) {
      WeaponMountLoad load;
      load.shotPrefab = item->shotPrefab;
      load.fireRate = item->fireRate;
      load.bulletRate = item->bulletRate;
      load.bulletCount = item->bulletCount;
      load.damageMin = item->damageMin;
      load.damageMax = item->damageMax;
      mounts->LoadMount(mount, load);
    }
    savedIndex = CatalogIndex(world(), item);
  }
  world().events().Post(ItemEquipped{&gameObject(), static_cast<EquipmentSlot>(s), savedIndex});
  // Set on every copy, owned or not; LateUpdate decides whether anything is sent.
  announcePending_ = true;
  // Only the owner's single-player slots are the save record's: other ships seen on this client
  // must not write into the local player's progress.
  if (!KeepsTheSave()) return;
  LevelManager* lm = LevelManager::Instance(world());
  if (!lm) return;
  std::vector<int>& saved = lm->state.equippedItems;
  // Padded with -1 so that index s exists: writing slot 4 into a record of two entries makes it
  // five long, with 2 and 3 empty.
  if (static_cast<int>(saved.size()) < kSlots) saved.resize(kSlots, -1);
  saved[s] = savedIndex;
  lm->Save();
}

// Touches the save record alone, not the slots or the ship. An empty or unknown name writes -1
// over the old entry, while entries past the end of defaultWear stay: three names replace entries
// 0 to 2 and leave 3 and 4.
void EquipmentManager::EquipAllDefault() {
  LevelManager* lm = LevelManager::Instance(world());
  ItemManager* im = ItemManager::Instance(world());
  if (!lm) return;
  std::vector<int>& saved = lm->state.equippedItems;
  for (size_t i = 0; i < defaultWear.size() && i < static_cast<size_t>(kSlots); ++i) {
    std::shared_ptr<const Equipment> item =
        im && !defaultWear[i].empty() ? im->FindEquipment(defaultWear[i]) : nullptr;
    if (!item && !defaultWear[i].empty())
      Log::Warning("default wear \"{0}\" is no equipment of the item catalog", defaultWear[i]);
    if (saved.size() <= i) saved.resize(i + 1, -1);
    saved[i] = item ? im->IndexOf(item.get()) : -1;
  }
  lm->Save();
}

// Looks the item up again in the catalog, because the slots share ownership and a plain reference
// cannot give that.
bool EquipmentManager::EquipFromBag(const Equipment& e) {
  ItemManager* im = ItemManager::Instance(world());
  std::shared_ptr<const Equipment> item = im ? CatalogEquipment(world(), im->IndexOf(&e)) : nullptr;
  if (!item || !HasBag()) return false;
  // Out of the bag first, so a full bag has room for the item this one replaces.
  if (!Online()) {
    const bool taken = SaveBag::Remove(world(), e, true);
    if (Equip(item)) {
      SaveBag::Changed(world()).Invoke();
      return true;
    }
    // Put back only if it was really taken out, so a failed equip cannot add a second copy to the
    // bag.
    if (taken) SaveBag::Add(world(), e);
    return false;
  }
  MPInventory* bag = MPInventory::Instance(world());
  if (!bag) return false;
  // Compares pointers with the catalog's object, and the first match wins when the bag holds
  // several of the same item.
  int position = -1;
  for (size_t p = 0; p < bag->items.size() && position < 0; ++p)
    if (bag->items[p].get() == item.get()) position = static_cast<int>(p);
  // Only an item the online bag holds is equipped from it.
  if (position < 0 || !bag->RemoveAt(position)) return false;
  if (Equip(item)) return true;
  // Equip failed and left the slots as they were, so the item returns to the position it came
  // from.
  bag->AddAt(position, *item);
  return false;
}

bool EquipmentManager::HasBag() const {
  return (!view_ || view_->IsMine()) && !IsSlotBot(gameObject());
}

bool EquipmentManager::Online() const { return world().ctx<GameManagerStatics>().multiplayer; }

// Online without an MPInventory counts as no room: the player gets the same message and the caller
// keeps the item equipped.
bool EquipmentManager::PutInBag(const Equipment& item) {
  MPInventory* online = Online() ? MPInventory::Instance(world()) : nullptr;
  const bool taken = Online() ? online && online->Add(item) : SaveBag::Add(world(), item);
  if (!taken) TellPlayer("The bag is full");
  return taken;
}

void EquipmentManager::LateUpdate() {
  // Online, the owner announces its slots again after a change, once per frame (a swap is two
  // changes) and only when they differ from what it announced last, so every copy follows.
  if (!announcePending_) return;
  // Cleared before the ownership test, so copies that do not announce drop the mark too.
  announcePending_ = false;
  if (!view_ || !view_->IsMine() || !Online()) return;
  std::vector<int> now = EquipmentIndices();
  // Taking an item off and putting it back into the same slot within one frame ends here, with
  // nothing sent.
  if (now == announced_) return;
  announced_ = now;
  view_->RPC("VeskRpcLoadEquipments", NetTarget::AllBuffered, now);
}

// Copies the slot pointers and nothing else: no hooks, events, save or announcement. Online, slots
// copied before Start are what Start announces.
void EquipmentManager::CopyEquipmentFrom(const GameObject& other) {
  const EquipmentManager* from = other.GetComponent<EquipmentManager>();
  if (!from) return;
  for (int s = 0; s < kSlots; ++s) currentEquipment[s] = from->currentEquipment[s];
}

void EquipmentManager::AttachVisual(const Equipment& item, int slot) {
  // The previous visual goes first, even when the new item has no prefab and nothing replaces it.
  DestroyVisual(slot);
  if (item.prefab.empty() || !world().templates().Find(item.prefab.path)) return;
  Transform* parent = targetMesh ? &targetMesh->transform() : &transform();
  currentMeshes[slot] = world().Instantiate(item.prefab.path, parent->position(), parent->rotation());
  if (currentMeshes[slot]) currentMeshes[slot]->transform().SetParent(parent, true);
}

void EquipmentManager::DestroyVisual(int slot) {
  if (currentMeshes[slot]) world().Destroy(currentMeshes[slot].get());
  // Cleared so that a repeated call for the slot does nothing.
  currentMeshes[slot] = nullptr;
}

// ---------------------------------------------------------------- look-ups

const Equipment* EquipmentManager::GetEquipment(EquipmentSlot slot) const {
  const int s = static_cast<int>(slot);
  return s >= 0 && s < kSlots ? currentEquipment[s].get() : nullptr;
}

std::vector<int> EquipmentManager::EquipmentIndices() const {
  // The list has kSlots entries whatever is worn, as the receiver refuses any other length.
  std::vector<int> out(kSlots, -1);
  for (int s = 0; s < kSlots; ++s)
    if (currentEquipment[s]) out[s] = CatalogIndex(world(), currentEquipment[s].get());
  return out;
}

bool EquipmentManager::KeepsTheSave() const {
  if (view_ && !view_->IsMine()) return false;
  return !world().ctx<GameManagerStatics>().multiplayer;
}

// Falls back to the room-player record also when the local ship exists but carries no
// EquipmentManager.
EquipmentManager* EquipmentManager::Local(World& world) {
  const LocalEquipment& local = world.ctx<LocalEquipment>();
  if (local.ship)
    if (auto* m = local.ship->GetComponent<EquipmentManager>()) return m;
  return local.roomPlayer ? local.roomPlayer->GetComponent<EquipmentManager>() : nullptr;
}

bool EquipmentManager::Allows(const Item* item, EquipmentSlot slot) {
  const auto* e = dynamic_cast<const Equipment*>(item);
  return e && std::find(e->equipSlot.begin(), e->equipSlot.end(), slot) != e->equipSlot.end();
}

bool EquipmentManager::ShowsIn(const Item* item, EquipmentSlot slot) {
  const auto* e = dynamic_cast<const Equipment*>(item);
  if (!e) return false;
  // Capped by the list's length so the search stays inside it. For an item listing four slots, the
  // fourth passes Allows but not ShowsIn.
  const size_t n = std::min<size_t>(3, e->equipSlot.size());
  return std::find(e->equipSlot.begin(), e->equipSlot.begin() + n, slot) != e->equipSlot.begin() + n;
}

// ---------------------------------------------------------------- remote call

void EquipmentManager::VeskRpcLoadEquipments(const std::vector<int>& indices, const NetMessageInfo& info) {
  if (static_cast<int>(indices.size()) != kSlots)
    return Refuse(info, std::to_string(indices.size()) + " slots instead of " + std::to_string(kSlots));
  // The whole call is checked into this array before a slot changes; a bad entry at slot 4
  // therefore leaves slots 0 to 3 untouched.
  std::array<std::shared_ptr<const Equipment>, kSlots> items{};
  for (int s = 0; s < kSlots; ++s) {
    if (indices[s] < 0) continue;
    items[s] = CatalogEquipment(world(), indices[s]);
    if (!items[s])
      return Refuse(info, "item index " + std::to_string(indices[s]) + " names no equipment");
    if (!Allows(items[s].get(), static_cast<EquipmentSlot>(s)))
      return Refuse(info, items[s]->name + " cannot go into " +
                              std::string(EquipmentSlotName(static_cast<EquipmentSlot>(s))));
  }
  Log::Info("RpcLoadEquipments");
  for (int k : indices) Log::Info("{0}", k);
  // Every slot is emptied first, so those announced as -1 end up empty instead of keeping their
  // old item.
  for (int s = 0; s < kSlots; ++s) UnequipSlotQuietly(s);
  for (int s = 0; s < kSlots; ++s)
    if (items[s]) Equip(items[s], s);
}

void EquipmentManager::Refuse(const NetMessageInfo& info, const std::string& why) {
  EquipmentRefusals& r = world().ctx<EquipmentRefusals>();
  // Counted before the sender check: three refused calls from one player give a count of 3 and a
  // single warning, which keeps repeated calls from flooding the log.
  ++r.count;
  if (std::find(r.warnedSenders.begin(), r.warnedSenders.end(), info.senderActor) != r.warnedSenders.end())
    return;
  r.warnedSenders.push_back(info.senderActor);
  Log::Warning("VeskRpcLoadEquipments from player {0} refused: {1}", info.senderActor, why);
}

}  // namespace zeph
