/*
 * Keeps the online bag as a row of positions, some of them empty, so an item leaving does not move
 * the others. MPInventory changes a position, adjusts the local ship's bonuses and raises Changed;
 * an active MPInventoryUI answers by refilling its widgets, widget i from position i. Widgets with
 * a FixedButton also register their equipment with the ship's BagSkills, so a refresh is what
 * gives a new ship its skills. Taps and drops on a widget lead back to the bag, the ship's
 * abilities or the item's own use.
 */
#include "game/items/mp_inventory.h"

#include <algorithm>

#include "game/combat/ability_manager.h"
#include "game/common/game_statics.h"
#include "game/common/item_manager.h"
#include "game/flight/fixed_button.h"
#include "game/flight/third_person_input.h"
#include "game/items/bag_skills.h"
#include "game/items/consumable_manager.h"
#include "game/items/equipment_manager.h"
#include "game/items/equipment_slot_ui.h"
#include "game/items/player_notice.h"
#include "platform/core/log.h"
#include "platform/render/controls/control_bindings.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/engine/world_system.h"

namespace zeph {

ZEPH_REFLECT(MPInventorySlot, InventorySlot)
ZEPH_REFLECT(MPInventoryUI, Component)

namespace {
// Owns the World's online bag and, once a frame, moves its bonuses onto a new local ship.
struct MPInventoryHolder : WorldSystem {
  std::unique_ptr<MPInventory> bag;
  Event<> changed;
  void OnFrameEnd(World& world) override {
    if (bag) bag->AttachShip(ThirdPersonInput::LocalPlayerInstance(world));
  }
};

GameObject* LocalShip(World& world) { return ThirdPersonInput::LocalPlayerInstance(world); }
}  // namespace

// ---------------------------------------------------------------- MPInventory

MPInventory::MPInventory(World& world) : items(static_cast<size_t>(space)), world_(world) {}

MPInventory* MPInventory::Instance(World& world) {
  MPInventoryHolder& holder = world.ctx<MPInventoryHolder>();
  if (!holder.bag) {
    ItemManager* im = ItemManager::Instance(world);
    if (!im || !im->published()) return nullptr;
    holder.bag = std::make_unique<MPInventory>(world);
    MPInventory* bag = holder.bag.get();
    BagHooks& hooks = world.ctx<BagHooks>();
    hooks.removeOnline = [bag](const Item& item) { return bag->Remove(item); };
    // The single-player bag installs the same hook, so one already present is kept.
    if (!hooks.use) hooks.use = [&world](const Item& item) { return UseConsumable(world, item); };
  }
  return holder.bag.get();
}

// The event belongs to the holder and not to the bag, so a grid can subscribe before the bag
// exists.
Event<>& MPInventory::Changed(World& world) { return world.ctx<MPInventoryHolder>().changed; }

// The list keeps its empty positions, so its size does not tell how full the bag is.
int MPInventory::Count() const {
  return static_cast<int>(std::count_if(items.begin(), items.end(), [](const auto& i) { return i != nullptr; }));
}

int MPInventory::FirstEmpty() const {
  for (size_t p = 0; p < items.size(); ++p)
    if (!items[p]) return static_cast<int>(p);
  return -1;
}

// Leaves out the gaps, so an index into the result is not a bag position.
std::vector<std::shared_ptr<const Item>> MPInventory::Held() const {
  std::vector<std::shared_ptr<const Item>> out;
  for (const auto& i : items)
    if (i) out.push_back(i);
  return out;
}

void MPInventory::Refresh() { Changed(world_).Invoke(); }

void MPInventory::AttachShip(GameObject* ship) {
  if (modified_.Move(ship, Held())) Refresh();  // the new ship gets its bag skills too
}

bool MPInventory::AddImpl(std::shared_ptr<const Item> item, bool refresh) {
  if (!item) return false;
  if (!item->showInInventory) return true;
  ItemManager* im = ItemManager::Instance(world_);
  if (!im || im->IndexOf(item.get()) < 0) return false;
  // The lowest free position is taken: with positions 0 to 2 filled and 1 then emptied, the next
  // item goes to 1, not 3.
  const int p = FirstEmpty();
  if (p < 0) return false;
  // Settles the ship before the item is stored, since Move() on a new ship applies the whole list
  // and would count a stored item that Apply() then adds again. Calling Move() and not
  // AttachShip() keeps a refresh from firing halfway through the change.
  modified_.Move(LocalShip(world_), Held());
  items[static_cast<size_t>(p)] = item;
  modified_.Apply(*item, +1);
  if (refresh) Refresh();
  return true;
}

bool MPInventory::Add(std::shared_ptr<const Item> item) { return AddImpl(std::move(item), true); }
bool MPInventory::AddInBackground(std::shared_ptr<const Item> item) { return AddImpl(std::move(item), false); }

bool MPInventory::Add(const Item& item) {
  if (!item.showInInventory) return true;
  ItemManager* im = ItemManager::Instance(world_);
  // The caller's reference cannot be kept, so the catalog's shared record of the same item is what
  // goes into the bag.
  const int index = im ? im->IndexOf(&item) : -1;
  return index >= 0 && Add(im->items()[static_cast<size_t>(index)]);
}

// Fills exactly the given position and looks for no other. An occupied position gives false, as
// does -1 from a widget outside a grid, so the caller can fall back to Add().
bool MPInventory::AddAt(int position, const Item& item) {
  if (position < 0 || position >= static_cast<int>(items.size()) || items[static_cast<size_t>(position)])
    return false;
  ItemManager* im = ItemManager::Instance(world_);
  const int index = im ? im->IndexOf(&item) : -1;
  if (index < 0) return false;
  // Tested after the lookup, so an item unknown to the catalog gives false here even with the flag
  // clear, where Add(const Item&) gives true.
  if (!item.showInInventory) return true;
  modified_.Move(LocalShip(world_), Held());
  items[static_cast<size_t>(position)] = im->items()[static_cast<size_t>(index)];
  modified_.Apply(item, +1);
  Refresh();
  return true;
}

bool MPInventory::RemoveAtImpl(int position, bool refresh) {
  if (position < 0 || position >= static_cast<int>(items.size()) || !items[static_cast<size_t>(position)])
    return false;
  modified_.Move(LocalShip(world_), Held());
  // This copy keeps the record alive for Apply() after the position has let go of it.
  const std::shared_ptr<const Item> keep = items[static_cast<size_t>(position)];
  // Emptied, not erased: the items behind it keep their positions, and with them their widgets and
  // skill numbers.
  items[static_cast<size_t>(position)] = nullptr;
  modified_.Apply(*keep, -1);
  if (refresh) Refresh();
  return true;
}

bool MPInventory::RemoveAt(int position) { return RemoveAtImpl(position, true); }

bool MPInventory::Remove(const Item& item) {
  // Compares addresses and takes the lowest position, so when the same record is held twice the
  // later one stays.
  for (size_t p = 0; p < items.size(); ++p)
    if (items[p].get() == &item) return RemoveAtImpl(static_cast<int>(p), true);
  return false;
}

bool MPInventory::RemoveInBackground(const Item& item) {
  for (size_t p = 0; p < items.size(); ++p)
    if (items[p].get() == &item) return RemoveAtImpl(static_cast<int>(p), false);
  return false;
}

void MPInventory::Clear() {
  // The bonuses come off while Held() can still list the items. Release() also forgets the ship,
  // so the next AttachShip() binds it again with nothing to apply.
  modified_.Release(Held());
  std::fill(items.begin(), items.end(), nullptr);
  Refresh();
}

// ---------------------------------------------------------------- MPInventorySlot

FixedButton* MPInventorySlot::button() const { return GetComponent<FixedButton>(); }

// Shows the item and, on a widget with a button, brings the ship's skill at slotNumber in line
// with it: equipment sets the skill, and any other item clears one this widget gave earlier. Null
// empties the widget and returns false.
bool MPInventorySlot::AddItem(std::shared_ptr<const Item> newItem) {
  const bool hadSkill = skillGiven_;
  const std::shared_ptr<const Item> old = item;
  item = std::move(newItem);
  if (!item) {
    // ClearSlot() looks at the item to decide whether a skill must go, so the old item is put back
    // before the call.
    item = old;
    ClearSlot();
    return false;
  }
  ShowIcon(item.get());
  FixedButton* own = button();
  if (!own) return true;
  const auto* equip = dynamic_cast<const Equipment*>(item.get());
  GameObject* ship = LocalShip(world());
  BagSkills* skills = ship ? ship->GetComponent<BagSkills>() : nullptr;
  if (equip && skills) {
    // Repeated at every refresh, even for an unchanged item, because the ship may be a new one
    // that does not have the skill yet.
    skills->Set(slotNumber, equip, own);
    skillGiven_ = true;
  } else if (hadSkill && skills) {
    skills->Set(slotNumber, nullptr, own);
    skillGiven_ = false;
  }
  return true;
}

void MPInventorySlot::ClearSlot() {
  // Either sign is enough to clear the skill: this widget gave one, or it shows equipment. A
  // widget without a button leaves BagSkills alone.
  if (FixedButton* own = button(); own && (skillGiven_ || dynamic_cast<const Equipment*>(item.get()))) {
    GameObject* ship = LocalShip(world());
    if (BagSkills* skills = ship ? ship->GetComponent<BagSkills>() : nullptr) skills->Set(slotNumber, nullptr, own);
  }
  skillGiven_ = false;
  item = nullptr;
  ShowIcon(nullptr);
}

// Equipment is fired here and not used: a modifier item ignores the tap, since its bonus works
// while it is held, and other equipment triggers the ability at slotNumber. Everything else goes
// through UseCurrrentItem().
void MPInventorySlot::OnItemClick() {
  if (!item) return;
  selectedItem(world()) = item;
  if (const auto* equip = dynamic_cast<const Equipment*>(item.get())) {
    if (equip->ModifierItem) return;
    GameObject* ship = LocalShip(world());
    if (auto* abilities = ship ? ship->GetComponent<AbilityManager>() : nullptr)
      abilities->UseBagItemAbility(slotNumber);
    return;
  }
  UseCurrrentItem();
}

void MPInventorySlot::UseCurrrentItem() {
  // Holds its own share of the item, because using it can take it out of the bag and clear this
  // widget through the refresh.
  std::shared_ptr<const Item> chosen = selectedItem(world());
  if (!chosen) return;
  chosen->Use();
  CloseDetails();
}

bool MPInventorySlot::DragAndDrop(InventorySlot& dragSlot, EquipmentManager* equipmentManager,
                                  std::shared_ptr<const Item> dropped) {
  auto* fromEquipment = dynamic_cast<EquipmentSlotUI*>(&dragSlot);
  MPInventory* bag = MPInventory::Instance(world());
  // Only equipment can be dropped here. A drag from another bag widget returns false and leaves
  // both positions as they are.
  if (!fromEquipment || !equipmentManager || !dropped || !bag) return false;
  const int slot = fromEquipment->slotIndex;
  if (slot < 0 || slot >= EquipmentManager::kSlots || equipmentManager->currentEquipment[slot].get() != dropped.get())
    return false;  // the slot no longer holds what was dragged
  const int here = Position();
  // The position under the drop is tried first, then the lowest free one: a drop on occupied
  // position 2 with only 4 free lands at 4.
  if (!bag->AddAt(here, *dropped) && !bag->Add(*dropped)) {
    TellPlayer("The bag is full");
    return false;
  }
  // Unequipped only after the bag has the item, so a refused drop leaves it equipped.
  equipmentManager->UnequipSlot(slot);
  fromEquipment->ClearSlot();
  return true;
}

// The bag position is the widget's place among the grid's slots in the order Slots() returns them,
// not its slotNumber. A widget outside a grid gets -1.
int MPInventorySlot::Position() const {
  MPInventoryUI* grid = gameObject().GetComponentInParent<MPInventoryUI>();
  if (!grid) return -1;
  const std::vector<MPInventorySlot*> slots = grid->Slots();
  auto at = std::find(slots.begin(), slots.end(), this);
  return at == slots.end() ? -1 : static_cast<int>(at - slots.begin());
}

bool MPInventorySlot::RemoveItemFromInventory() {
  MPInventory* bag = MPInventory::Instance(world());
  if (!bag || !item) return false;
  // Position i of the bag is the i-th widget of this widget's grid.
  const int p = Position();
  // The position counts only while bag and widget agree on the item. It matters for duplicates:
  // with the same record at 0 and 3, widget 3 empties position 3, while the fallback below would
  // empty 0.
  if (p >= 0 && p < static_cast<int>(bag->items.size()) && bag->items[static_cast<size_t>(p)] == item)
    return bag->RemoveAt(p);
  return bag->Remove(*item);
}

void MPInventorySlot::OnPointerClick(PointerEventData&) {
  // The HUD's row fires or uses at a tap; the hangar's opens the details ("Equip" or "Use"); the
  // shop's copy is only dragged from.
  if (button()) OnItemClick();
  else if (ItemDetailsPanel) UseItem();
}

// ---------------------------------------------------------------- MPInventoryUI

MPInventoryUI* MPInventoryUI::Instance(World& world) { return world.instance<MPInventoryUI>().get(); }

void MPInventoryUI::Awake() {
  bool buttons = false;
  for (MPInventorySlot* s : Slots()) buttons = buttons || s->button() != nullptr;
  // Several grids can wake in one World. One with buttons takes the entry from whichever holds it;
  // one without takes it only while it is vacant.
  if (buttons || !world().instance<MPInventoryUI>()) world().instance<MPInventoryUI>() = this;
}

void MPInventoryUI::Start() {
  Log::Info("InventoryUI Start");
  // Keys drive the skill buttons through their own pointer handlers: "Bag1".."Bag6" by slotNumber.
  ControlBindings& keys = world().ctx<ControlBindings>();
  // Only widgets with a button and a slotNumber from 0 to 5 get a key: 0 answers to "Bag1" and 5
  // to "Bag6".
  for (MPInventorySlot* s : Slots())
    if (s->button() && s->slotNumber >= 0 && s->slotNumber < 6)
      keys.BindButton("Bag" + std::to_string(s->slotNumber + 1), s->gameObject());
}

void MPInventoryUI::OnEnable() {
  Log::Info("InventoryUI OnEnable");
  // Subscribed only while active; the refill that follows covers changes made while the grid was
  // hidden.
  if (!listener_) listener_ = MPInventory::Changed(world()).AddListener([this] { UpdateUI(); });
  UpdateUI();
}

void MPInventoryUI::OnDisable() {
  if (listener_) MPInventory::Changed(world()).RemoveListener(listener_);
  listener_ = 0;
}

void MPInventoryUI::OnDestroy() {
  // Leaves the entry alone when another grid has taken it over.
  if (world().instance<MPInventoryUI>().get() == this) world().instance<MPInventoryUI>() = nullptr;
}

std::vector<MPInventorySlot*> MPInventoryUI::Slots() const {
  return gameObject().GetComponentsInChildren<MPInventorySlot>(true);
}

void MPInventoryUI::UpdateUI() {
  Log::Info("MPInventoryUI UpdateUI");
  MPInventory* bag = MPInventory::Instance(world());
  const std::vector<MPInventorySlot*> slots = Slots();
  for (size_t i = 0; i < slots.size(); ++i) {
    // A gap in the bag stays a gap on screen: items at 0 and 2 leave widget 1 blank. While there
    // is no bag, every widget is cleared.
    if (bag && i < bag->items.size() && bag->items[i])
      slots[i]->AddItem(bag->items[i]);
    else
      slots[i]->ClearSlot();
  }
  // The list is passed with its empty positions, so a receiver has to test each entry for null.
  if (onItemUIChangedCallback) onItemUIChangedCallback(bag ? bag->items : std::vector<std::shared_ptr<const Item>>{});
}

// Looks at what the widgets show, not at the bag, so the answer is as recent as the last refresh.
MPInventorySlot* MPInventoryUI::FindEmptySlot() const {
  for (MPInventorySlot* s : Slots())
    if (!s->item) return s;
  return nullptr;
}

}  // namespace zeph
