// AbilityManager: the three module skills of a player ship (one per on-screen skill button) and
// the six bag slots of the online inventory. The owner's client decides a use (energy and
// cooldown) and announces it with "VeskRpcUseAbility"(index, view id) to every client; every
// client then discharges the energy from its copy of the ship and spawns the skill object
// locally, which its own components (a shot, an attachable skill) carry out. Each skill object
// is removed after the skill's duration.
//
// Sections: slot record · fields · operations · remote calls · lifecycle.
#pragma once

#include <cstdint>
#include <vector>

#include "game/combat/combat_hooks.h"
#include "game/common/game_types.h"
#include "game/common/ship_hooks.h"
#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"
#include "platform/engine/routine.h"

namespace zeph {

class Equipment;
class FixedButton;
class NetView;
class ShipHealth;
class ThirdPersonInput;
class Transform;
struct NetMessageInfo;


struct Ability {
  using ZephStructTag = Ability;
  Ref<FixedButton> skillButton;
  TemplateRef m_skillPrefab;  // empty: the slot is unequipped
  Ref<Transform> m_skmuzzle;  // spawn pose of the skill object
  Ref<Transform> m_cannonRot;
  float fireRate = 0;
  float bulletRate = 0;   // seconds between the objects of one use
  int bulletCount = 0;    // objects per use
  float nextSkill = 0;    // game time after which the slot may be used again
  float skillDuration = 1;
  float skillCooldown = 0;
  int damageMin = 0, damageMax = 0;
  int shieldModifier = 0;
  int energyCost = 0;
};

class AbilityManager : public Component, public AbilityManagerHooks, public AbilitySlotHooks {
 public:
  static constexpr int kUnitSlots = 3;
  static constexpr int kBagSlots = 6;
  static constexpr float kEquipCheckDelay = 5;

  // ---------------------------------------------------------------- fields
  std::vector<Ability> unitAbilities{kUnitSlots};
  std::vector<Ability> bagAbilities{kBagSlots};
  AssetRef blank;             // icon of an emptied button
  Ref<Transform> attachAnchor;
  bool disableControls = false;
  Event<> Fired;              // on the owner's client after each use

  // ---------------------------------------------------------------- operations
  void equipAbility(const Equipment& equip, int index) override;
  void equipAbility(const Equipment& equip, int index, FixedButton* button);
  void removeAbility(int index) override;
  void removeAbility(int index, FixedButton* button);
  // The owner's use of a unit slot / bag slot: checks energy and cooldown, then announces it.
  void UseSkill(int index);
  void UseBagItemAbility(int index);
  void CheckEnergyCost(int energyLeft);
  void ResetAbilities() override;
  bool HasAnySkill() const override;
  bool HasSkill(int slot) const override;
  // Blocks every skill for seconds; ignored while already blocked.
  void Disable(float seconds) override;

  // True on the ship owner's client (or with no view / offline): where the buttons are read.
  bool IsLocal() const;
  // Skill objects spawned on this client (every client counts its own).
  int skillObjectsSpawned() const { return spawned_; }

  // ---------------------------------------------------------------- remote calls
  void VeskRpcUseAbility(int index, int ownerId, const NetMessageInfo& info);
  void VeskRpcUseBagAbility(int index, int ownerId, const NetMessageInfo& info);
  // On the ship owner's client only: flight, weapons and skills held for duration seconds.
  void VeskRpcSyncChanneling(float duration, const NetMessageInfo& info);
  static constexpr float kMaxChanneling = 60;

  // ---------------------------------------------------------------- lifecycle
  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  FixedButton* HudButton(int index);
  int Energy() const;
  bool Accept(const char* call, int index, int slots, int ownerId, const NetMessageInfo& info);
  bool Decide(Ability& slot, FixedButton* button);
  void Announce(const char* call, int index);
  void Receive(Ability& slot);
  Routine Use(Ability slot);
  void SpawnOne(const Ability& slot);
  void SetSkillTriggers(const GameObject& skillObject);
  void AnnounceChanneling(float duration);
  void CheckEquipment();
  void ShowCooldownCounters();
  Routine EndDisable(float seconds);
  int Team() const;

  Ref<NetView> view_;
  Ref<ShipHealth> health_;
  Ref<ThirdPersonInput> flight_;
  int lastEnergy_ = -1;
  int spawned_ = 0;
};

}  // namespace zeph
