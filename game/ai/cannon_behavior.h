// CannonBehavior: a turret on a player-side ship. While its skill button is held it fires its
// skill shot, one every skillCooldown seconds (each shot lives 4 s); Fire starts a burst of
// ordinary shots when the fire interval allows. A stun (EMP, magnet, stun shot) switches it off
// for a while; each stun's own restore ends it, so the earliest restore wins.
#pragma once

#include "game/combat/combat_hooks.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"
#include "platform/engine/routine.h"

namespace zeph {

class FixedButton;
class Transform;

class CannonBehavior : public Component, public DisableHooks {
 public:
  static constexpr float kAimDeflection = 0.6f;  // |hori| or |vert| from this turns and fires
  static constexpr float kSkillShotSeconds = 4;  // a skill shot is removed this long after it fired
  static constexpr float kRestSlerpRate = 2;     // per second, of the way back to rest

  Ref<FixedButton> skillButton;  // held down = fire the skill; empty: never fires it
  Ref<Transform> m_cannonRot;    // the turning part
  Ref<Transform> m_muzzle;       // muzzle of the ordinary shot
  Ref<Transform> m_skmuzzle;     // muzzle of the skill shot
  TemplateRef m_shotPrefab;
  TemplateRef m_skillPrefab;
  float fireRate = 0.9f;       // seconds between bursts
  float bulletRate = 0.9f;     // seconds between the shots of a burst
  int bulletCount = 1;         // shots per burst
  float skillCooldown = 5;     // seconds between skill shots
  int damageMin = 0, damageMax = 0;
  float hori = 0, vert = 0;    // aiming input; nothing sets them, so they stay 0
  float nextFire = 0, nextSkill = 0;
  bool skill = false;          // the skill button is held
  bool disableControls = false;  // stunned
  // 0..2: the skill button of that unit slot of the ship's AbilityManager, on the owner's client
  // only (other copies of the ship have no button). -1: skillButton as set.
  int abilitySlot = -1;

  void Update() override;

  // A burst when the game clock is strictly past nextFire and there is a shot template.
  void Fire();
  // A skill shot when the game clock is strictly past nextSkill and there is a skill template.
  void UseSkill();
  // Swings to rest with both inputs 0, else sets the local yaw to atan2(vert, -hori).
  void TurnTurret();
  // Stunned now, restored after seconds.
  void Disable(float seconds) override;

  int shotsSpawned() const { return shots_; }
  int skillShotsSpawned() const { return skillShots_; }

 private:
  void BindAbilityButton();
  Routine Burst();
  Routine Restore(float seconds);
  GameObject* SpawnAt(const TemplateRef& prefab, const Transform& at);
  int shots_ = 0;
  int skillShots_ = 0;
};

}  // namespace zeph
