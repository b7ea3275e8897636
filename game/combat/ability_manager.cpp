/*
 * Carries a skill from equipment record to spawned object. Equipping copies the equipment's values
 * into a slot and ties it to a button; Update then polls the module buttons and passes a press to
 * UseSkill. Decide gates the use, and Announce sends it as a remote call or, when that isn't
 * possible, runs the same handler directly. On the receiving side Accept vets the call, Receive
 * takes the energy, and the Use coroutine spawns the objects one by one. The flag disableControls
 * blocks new uses but doesn't stop a burst that is already running.
 */
#include "game/combat/ability_manager.h"

#include "game/flight/pilot_sticks.h"

#include <cmath>
#include <string>

#include "game/combat/combat_rules.h"
#include "game/combat/payload_rules.h"
#include "game/combat/ship_health.h"
#include "game/combat/shot_behavior.h"
#include "game/combat/skills/attachable_skill.h"
#include "game/combat/skills/skill_controllers.h"
#include "game/common/item.h"
#include "game/flight/fixed_button.h"
#include "game/flight/third_person_input.h"
#include "game/flight/zeph_input.h"
#include "platform/core/log.h"
#include "platform/engine/event_codec.h"
#include "platform/engine/game_object.h"
#include "platform/engine/templates.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "platform/net/client/rpc.h"
#include "platform/render/components/animator.h"
#include "platform/ui/graphic.h"
#include "platform/ui/text.h"

namespace zeph {

ZEPH_REFLECT_STRUCT(Ability, skillButton, m_skillPrefab, m_skmuzzle, m_cannonRot, fireRate, bulletRate, bulletCount,
                    nextSkill, skillDuration, skillCooldown, damageMin, damageMax, shieldModifier, energyCost)
ZEPH_REFLECT(AbilityManager, Component, unitAbilities, bagAbilities, blank, attachAnchor, disableControls, Fired)

namespace {
// Runs during static initialization, so the handlers are registered without any explicit call. The
// strings must match those passed to RPC in Announce and AnnounceChanneling, or the calls find no
// handler.
const bool kRpcsRegistered = [] {
  NetRpc<AbilityManager>::Register("VeskRpcUseAbility", &AbilityManager::VeskRpcUseAbility, RpcSender::Owner);
  NetRpc<AbilityManager>::Register("VeskRpcUseBagAbility", &AbilityManager::VeskRpcUseBagAbility, RpcSender::Owner);
  NetRpc<AbilityManager>::Register("VeskRpcSyncChanneling", &AbilityManager::VeskRpcSyncChanneling, RpcSender::Owner);
  return true;
}();

bool InRoom(World& world) {
  NetService* net = world.findCtx<NetService>();
  return net && net->InRoom();
}

// Leaves skillButton, the muzzle and nextSkill alone, so a wait already running on the slot
// carries over to the newly equipped item.
void CopyFrom(Ability& slot, const Equipment& equip) {
  slot.m_skillPrefab = equip.shotPrefab;
  slot.bulletRate = equip.bulletRate;
  slot.bulletCount = equip.bulletCount;
  slot.skillDuration = equip.duration;
  slot.skillCooldown = equip.cooldown;
  slot.damageMin = equip.damageMin;
  slot.damageMax = equip.damageMax;
  slot.shieldModifier = equip.shieldModifier;
  slot.energyCost = equip.energyCost;
}

// The empty prefab is what marks a slot as unequipped; HasSkill, Decide and Accept all test it.
void Empty(Ability& slot) {
  slot.m_skillPrefab = {};
  slot.bulletRate = 0;
  slot.bulletCount = 0;
  slot.skillDuration = 1;
  slot.skillCooldown = 0;
  slot.damageMin = slot.damageMax = 0;
  slot.shieldModifier = 0;
  slot.energyCost = 0;
}

void SetIcon(FixedButton* button, const AssetRef& icon) {
  if (!button) return;
  if (Image* image = button->iconImage()) image->sprite = icon;
}
}  // namespace

// ---------------------------------------------------------------- lifecycle

void AbilityManager::Awake() {
  view_ = NetView::Get(*this);
  flight_ = GetComponent<ThirdPersonInput>();
}

void AbilityManager::Start() {
  // Must come before ResetAbilities, which refreshes the energy display only when health_ is set.
  health_ = GetComponent<ShipHealth>();
  ResetAbilities();
  Invoke("equipment check", [this] { CheckEquipment(); }, kEquipCheckDelay);
}

void AbilityManager::CheckEquipment() {
  // A ship whose equipment loaded before this manager existed still gets its module skills.
  if (!unitAbilities[0].m_skillPrefab.empty()) return;
  const auto* holder = GetComponent<EquipmentHolderHooks>();
  if (!holder) return;
  for (int i = 0; i < kEquipmentSlotCount; ++i) {
    const Equipment* e = holder->EquipmentAt(i);
    if (!e || e->equipSlot.empty()) continue;
    // Only the first entry of equipSlot decides whether the item counts as a module.
    const EquipmentSlot first = e->equipSlot.front();
    if (first == EquipmentSlot::Module1 || first == EquipmentSlot::Module2 || first == EquipmentSlot::Module3)
      equipAbility(*e, i);
  }
}

void AbilityManager::ShowCooldownCounters() {
  // Each skill button counts its cooldown down in whole seconds; nothing while ready.
  for (const Ability& slot : unitAbilities) {
    const FixedButton* b = slot.skillButton.get();
    Text* counter = b ? b->counterText() : nullptr;
    if (!counter) continue;
    const bool cooling = b->skillUsed && b->coolDownTimeLeft > 0;
    // Rounds up, so 2.1 s left shows "3" and the last fraction of a second still shows "1", never
    // "0".
    const std::string text = cooling ? std::to_string(static_cast<int>(std::ceil(b->coolDownTimeLeft))) : "";
    if (counter->text != text) counter->text = text;
  }
}

bool AbilityManager::IsLocal() const { return !view_ || view_->IsMine(); }

// A bot's skills have no HUD button: the bot calls UseSkill itself.
FixedButton* AbilityManager::HudButton(int index) {
  return IsSlotBot(gameObject()) ? nullptr : ZephInput::GetAbilityButton(world(), index);
}

// Without a health component the energy reads 0, so only slots that cost nothing can be used.
int AbilityManager::Energy() const { return health_ ? health_->GetEnergy() : 0; }

int AbilityManager::Team() const { return flight_ ? flight_->team : 1; }

void AbilityManager::Update() {
  if (!IsLocal()) return;
  // Start may have run before the health component was there, so the lookup is repeated until it
  // succeeds.
  if (!health_) health_ = GetComponent<ShipHealth>();
  // The buttons' energy state follows every change of the ship's energy.
  const int energy = Energy();
  if (energy != lastEnergy_ && !disableControls) CheckEnergyCost(energy);
  // Recorded even while controls are disabled; a change missed then is made good by EndDisable.
  // The initial -1 makes the first reading of zero or more count as a change.
  lastEnergy_ = energy;
  // Sits before the disableControls test so that the counters keep running while skills are
  // blocked.
  ShowCooldownCounters();
  if (disableControls) return;
  for (int i = 0; i < kUnitSlots; ++i) {
    const FixedButton* button = unitAbilities[i].skillButton.get();
    // A button that stays pressed calls UseSkill on every frame; the cooldown test in Decide sets
    // the actual pace.
    if (button && button->Pressed) UseSkill(i);
  }
}

// ---------------------------------------------------------------- slots

void AbilityManager::equipAbility(const Equipment& equip, int index) {
  if (index < 0 || index >= kUnitSlots) return;
  Log::Warning("equipAbility {0}", index);
  Ability& slot = unitAbilities[index];
  slot.skillButton = HudButton(index);
  if (FixedButton* b = slot.skillButton.get()) {
    b->coolDownTime = equip.cooldown;
    if (IsLocal()) SetIcon(b, equip.iconImage);
  }
  CopyFrom(slot, equip);
  // Has to follow CopyFrom, because the buttons are compared with the new energyCost.
  if (IsLocal() && health_) CheckEnergyCost(Energy());
}

// For bag slots the caller supplies the button, and it may be null. There is no energy refresh
// here because CheckEnergyCost covers only the unit slots.
void AbilityManager::equipAbility(const Equipment& equip, int index, FixedButton* button) {
  if (index < 0 || index >= kBagSlots) return;
  Ability& slot = bagAbilities[index];
  slot.skillButton = button;
  if (button) {
    button->coolDownTime = equip.cooldown;
    if (IsLocal()) SetIcon(button, equip.iconImage);
  }
  CopyFrom(slot, equip);
}

void AbilityManager::removeAbility(int index) {
  if (index < 0 || index >= kUnitSlots) return;
  Ability& slot = unitAbilities[index];
  // A slot that was never equipped has no button yet; it is fetched here so that its icon can
  // still be blanked.
  if (!slot.skillButton) slot.skillButton = HudButton(index);
  if (FixedButton* b = slot.skillButton.get()) {
    b->coolDownTime = 0;
    if (IsLocal()) SetIcon(b, blank);
  }
  Empty(slot);
}

void AbilityManager::removeAbility(int index, FixedButton* button) {
  if (index < 0 || index >= kBagSlots) return;
  if (button) {
    button->coolDownTime = 0;
    if (IsLocal()) SetIcon(button, blank);
  }
  Empty(bagAbilities[index]);
}

// ---------------------------------------------------------------- use (owner)

bool AbilityManager::Decide(Ability& slot, FixedButton* button) {
  if (Energy() < slot.energyCost) return false;  // equal energy is enough
  const float now = world().time().time;
  // The comparison is strict: a use at time 10 with a 5 s cooldown sets nextSkill to 15, and the
  // slot is ready only once the time has passed 15.
  if (!(now > slot.nextSkill)) return false;
  if (button) button->StartCooldown(slot.skillCooldown);
  slot.nextSkill = now + slot.skillCooldown;
  return !slot.m_skillPrefab.empty();  // an empty slot only starts its cooldown
}

// Returns as soon as the remote call is accepted for sending, since All covers this client too and
// a direct call would run the skill twice. With no view, no room or a failed send, the handler is
// called directly. The id is 0 without a view, which is the value Accept computes in that case.
void AbilityManager::Announce(const char* call, int index) {
  const int id = view_ ? view_->ViewID() : 0;
  if (view_ && InRoom(world())) {
    if (view_->RPC(call, NetTarget::All, index, id)) return;
  }
  NetMessageInfo local;
  local.view = view_.get();
  if (std::string(call) == "VeskRpcUseAbility")
    VeskRpcUseAbility(index, id, local);
  else
    VeskRpcUseBagAbility(index, id, local);
}

void AbilityManager::UseSkill(int index) {
  if (index < 0 || index >= kUnitSlots || disableControls) return;
  Ability& slot = unitAbilities[index];
  if (!Decide(slot, slot.skillButton.get())) return;
  Announce("VeskRpcUseAbility", index);
  // If the handler has already run locally, the lower energy shows at once; otherwise Update picks
  // up the change when the discharge arrives.
  CheckEnergyCost(Energy());
  Fired.Invoke();
}

void AbilityManager::UseBagItemAbility(int index) {
  // Update doesn't poll the bag slots, so the ownership test it makes for unit slots is made here.
  if (!IsLocal() || index < 0 || index >= kBagSlots || disableControls) return;
  Ability& slot = bagAbilities[index];
  if (!Decide(slot, slot.skillButton.get())) return;
  Announce("VeskRpcUseBagAbility", index);
  CheckEnergyCost(Energy());
  Fired.Invoke();
}

// ---------------------------------------------------------------- remote calls (every client)

bool AbilityManager::Accept(const char* call, int index, int slots, int ownerId, const NetMessageInfo& info) {
  // The room service has checked the sender rule (the ship's owner); the rest is checked here.
  const std::string what = std::string(call) + " on " + gameObject().name();
  // Must be the first check, because the index is used below to pick the slot.
  if (index < 0 || index >= slots) {
    RefuseInput(world(), what, "slot " + std::to_string(index) + " out of range", info.senderActor);
    return false;
  }
  const int id = view_ ? view_->ViewID() : 0;
  if (ownerId != id) {
    RefuseInput(world(), what, "owner id " + std::to_string(ownerId) + " is not the ship's", info.senderActor);
    return false;
  }
  // The slot count doubles as the choice of array, which works only while kUnitSlots and kBagSlots
  // differ.
  const Ability& slot = slots == kUnitSlots ? unitAbilities[index] : bagAbilities[index];
  // The slot must be filled on this client as well, and its template must be known here, before
  // any energy is taken.
  if (slot.m_skillPrefab.empty() || !world().templates().Find(slot.m_skillPrefab.name)) {
    RefuseInput(world(), what, "no skill in slot " + std::to_string(index), info.senderActor);
    return false;
  }
  return true;
}

void AbilityManager::VeskRpcUseAbility(int index, int ownerId, const NetMessageInfo& info) {
  if (!Accept("VeskRpcUseAbility", index, kUnitSlots, ownerId, info)) return;
  Receive(unitAbilities[index]);
}

void AbilityManager::VeskRpcUseBagAbility(int index, int ownerId, const NetMessageInfo& info) {
  if (!Accept("VeskRpcUseBagAbility", index, kBagSlots, ownerId, info)) return;
  Receive(bagAbilities[index]);
}

// Takes the energy once per use, however many objects the burst spawns. The cooldown isn't tested
// again, as only the deciding client tracks it in nextSkill.
void AbilityManager::Receive(Ability& slot) {
  // Update returns before its own lookup on clients that don't own the ship, so their copies find
  // the component here.
  if (!health_) health_ = GetComponent<ShipHealth>();
  if (health_) health_->VeskDischarge(slot.energyCost);
  (void)StartCoroutine(Use(slot));
}

// Takes the slot by value: the coroutine outlives the call, and re-equipping or emptying the slot
// in mid-burst must not change the objects still to come.
Routine AbilityManager::Use(Ability slot) {
  // The animator triggers follow the controller the template carries, once per use.
  if (IsLocal() && flight_ && flight_->spacecrafttype == 1 && flight_->animator)
    if (const Template* t = world().templates().Find(slot.m_skillPrefab.name)) SetSkillTriggers(t->root());
  // With bulletCount 3 and bulletRate 0.2 the objects appear at about 0, 0.2 and 0.4 s. A count of
  // 0 spawns nothing, although the energy is already spent.
  for (int i = 0; i < slot.bulletCount; ++i) {
    SpawnOne(slot);
    co_await WaitForSeconds(slot.bulletRate);
  }
}

void AbilityManager::SetSkillTriggers(const GameObject& skillObject) {
  // Relies on the caller having checked both flight_ and its animator, as Use does.
  Animator& animator = *flight_->animator;
  if (skillObject.GetComponent<StunGunController>())
    animator.SetTrigger("ShootMainGun");
  else if (skillObject.GetComponent<BeamGunController>())
    animator.SetTrigger("ShootGunLong");
  // Tested independently of the gun pair above, so a template with several controllers can set
  // more than one trigger.
  if (skillObject.GetComponent<SwordController>()) animator.SetTrigger("SwordDash");
  if (skillObject.GetComponent<ShurikenController>()) animator.SetTrigger("ShurikenThrow");
}

void AbilityManager::SpawnOne(const Ability& slot) {
  // Without a muzzle the object starts at the ship's own pose.
  const Transform& at = slot.m_skmuzzle ? *slot.m_skmuzzle : transform();
  GameObject* go = world().Instantiate(slot.m_skillPrefab.name, at.position(), at.rotation());
  if (!go) return;
  ++spawned_;
  const std::string team = "Team" + std::to_string(Team());
  // Default tag and layer of the firing team; scanners and cloaks replace them further down.
  go->SetTag(team + "AntiAir");
  go->SetLayer(world().layers().NameToLayer(team + "Fire"));
  const uint32_t id = view_ ? static_cast<uint32_t>(view_->ViewID()) : 0;
  // When ArmShot returns true the object is moved by a random whole number of units along the
  // world's x axis, not the ship's.
  if (ArmShot(*go, slot.damageMin, slot.damageMax, id)) {
    go->transform().SetPosition(go->transform().position() +
                                Vector3{static_cast<float>(world().random().Range(-3, 3)), 0, 0});
  }
  if (auto* controller = go->GetComponent<SkillController>()) {
    controller->damageMin = slot.damageMin;
    controller->damageMax = slot.damageMax;
    controller->ownerId = id;
    // The blocking time comes from the spawned object's controller, not from the slot's
    // skillDuration.
    if (controller->channeling) AnnounceChanneling(controller->channelingduration);
  }
  if (auto* skill = go->GetComponent<AttachableSkill>()) {
    if (skill->IsScanner()) {
      go->SetTag(team + "AntiAir");
      go->SetLayer(world().layers().NameToLayer("Default"));
    }
    // Tested after the scanner case, so a skill that is both ends up with the cloak's tag and
    // layer.
    if (skill->IsCloak()) {
      go->SetTag(team);
      go->SetLayer(world().layers().NameToLayer("Stealth"));
    }
    skill->shieldModifier = slot.shieldModifier;
    skill->damageMin = slot.damageMin;
    skill->damageMax = slot.damageMax;
    skill->ownerId = id;
    // Mounting comes last so that damage, shield and owner values are already in place.
    skill->MountOn(attachAnchor.get(), transform());
  }
  // The time counts from each object's own spawn, so the objects of a burst disappear one after
  // another too.
  world().Destroy(go, slot.skillDuration);
}

// ---------------------------------------------------------------- channelling

void AbilityManager::AnnounceChanneling(float duration) {
  // Every client spawns the skill, but only the owner's copy may send: the others would be refused.
  if (!IsLocal()) return;
  // Uses the same fallback as Announce: if the call can't be sent, the handler runs directly.
  if (view_ && InRoom(world()) && view_->RPC("VeskRpcSyncChanneling", NetTarget::All, duration)) return;
  NetMessageInfo local;
  local.view = view_.get();
  VeskRpcSyncChanneling(duration, local);
}

void AbilityManager::VeskRpcSyncChanneling(float duration, const NetMessageInfo& info) {
  // The finite test is needed for NaN, which would slip through both comparisons. Exactly 0 and
  // exactly kMaxChanneling are accepted.
  if (!std::isfinite(duration) || duration < 0 || duration > kMaxChanneling) {
    RefuseInput(world(), "VeskRpcSyncChanneling on " + gameObject().name(),
                "duration out of 0.." + std::to_string(static_cast<int>(kMaxChanneling)) + " s", info.senderActor);
    return;
  }
  // Comes after the range check, so a bad duration is refused and counted on every client that
  // receives it, not just the owner's.
  if (!IsLocal()) return;
  if (flight_) flight_->Disable(duration);
  if (auto* weapons = GetComponent<WeaponControllerHooks>()) weapons->Disable(duration);
  Disable(duration);
}

// ---------------------------------------------------------------- display and blocking

void AbilityManager::CheckEnergyCost(int energyLeft) {
  if (!IsLocal()) return;
  // Energy equal to the cost leaves the button enabled, matching the test in Decide: 10 energy is
  // enough for a cost of 10.
  for (Ability& slot : unitAbilities)
    if (FixedButton* b = slot.skillButton.get()) b->NoEnergy(energyLeft < slot.energyCost);
}

bool AbilityManager::HasSkill(int slot) const {
  return slot >= 0 && slot < kUnitSlots && !unitAbilities[static_cast<size_t>(slot)].m_skillPrefab.empty();
}

bool AbilityManager::HasAnySkill() const {
  for (const Ability& slot : unitAbilities)
    if (!slot.m_skillPrefab.empty()) return true;
  return false;
}

void AbilityManager::ResetAbilities() {
  for (Ability& slot : unitAbilities)
    if (FixedButton* b = slot.skillButton.get()) {
      b->coolDownTimeLeft = 0;
      b->skillUsed = false;
      b->ResetCooldown();
    }
  // Skipped without health, because an energy of 0 would mark every button with a cost as
  // unaffordable.
  if (health_) CheckEnergyCost(Energy());
}

// A second call doesn't extend the block: Disable(2) followed one second later by Disable(5) still
// ends at 2 s.
void AbilityManager::Disable(float seconds) {
  if (disableControls) return;
  disableControls = true;
  if (IsLocal())
    for (Ability& slot : unitAbilities)
      if (FixedButton* b = slot.skillButton.get()) b->NoEnergy(true);
  (void)StartCoroutine(EndDisable(seconds));
}

Routine AbilityManager::EndDisable(float seconds) {
  co_await WaitForSeconds(seconds);
  disableControls = false;
  // Replaces the forced NoEnergy state set by Disable with one based on the energy the ship has
  // now.
  CheckEnergyCost(Energy());
}

}  // namespace zeph
