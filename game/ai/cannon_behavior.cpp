/*
 * Turns a ship's turret by stick deflection and fires bursts and a skill shot from it. Each frame
 * the ability button is rebound, then the inputs are read, then aiming, firing and the skill
 * follow. Both kinds of shot are created by the same helper, which stamps them with damage and
 * owner, and each kind has its own next-allowed time.
 */
#include "game/ai/cannon_behavior.h"

#include <cmath>

#include "game/combat/ability_manager.h"
#include "game/combat/shot_behavior.h"
#include "game/combat/shot_variants.h"
#include "game/flight/fixed_button.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_view.h"

namespace zeph {

ZEPH_REFLECT(CannonBehavior, Component, skillButton, m_cannonRot, m_muzzle, m_skmuzzle, m_shotPrefab, m_skillPrefab,
             fireRate, bulletRate, bulletCount, skillCooldown, damageMin, damageMax, hori, vert, nextFire, nextSkill,
             skill, disableControls, abilitySlot)

void CannonBehavior::BindAbilityButton() {
  // A slot outside the range means no ability binding, and a button assigned elsewhere is left as
  // it is.
  if (abilitySlot < 0 || abilitySlot >= AbilityManager::kUnitSlots) return;
  const AbilityManager* abilities = GetComponentInParent<AbilityManager>();
  if (!abilities || !abilities->IsLocal()) {
    skillButton = nullptr;
    // Clearing the flag too keeps a press read earlier from firing the skill on a ship that is not
    // local.
    skill = false;
    return;
  }
  FixedButton* button = abilities->unitAbilities[static_cast<size_t>(abilitySlot)].skillButton.get();
  if (skillButton.get() != button) skillButton = button;
}

void CannonBehavior::Update() {
  BindAbilityButton();
  if (disableControls) return;
  if (skillButton) skill = skillButton->Pressed;
  // Deflection on either axis, in either direction, both aims and fires; there is no separate
  // trigger.
  if (std::fabs(hori) >= kAimDeflection || std::fabs(vert) >= kAimDeflection) {
    TurnTurret();
    Fire();
  }
  if (skill) UseSkill();
}

GameObject* CannonBehavior::SpawnAt(const TemplateRef& prefab, const Transform& at) {
  GameObject* shot = world().Instantiate(prefab.name, at.position(), at.rotation());
  if (!shot) return nullptr;
  // An object without ShotBehavior is still returned, but carries no damage range or owner from
  // here.
  if (auto* sb = shot->GetComponent<ShotBehavior>()) {
    sb->damageMin = damageMin;
    sb->damageMax = damageMax;
    // Kills are credited to the ship that carries the turret.
    if (NetView* view = GetComponentInParent<NetView>()) sb->ownerId = static_cast<uint32_t>(view->ViewID());
  }
  return shot;
}

void CannonBehavior::UseSkill() {
  const float now = world().time().time;
  if (!(now > nextSkill) || m_skillPrefab.empty() || !m_skmuzzle) return;
  GameObject* shot = SpawnAt(m_skillPrefab, *m_skmuzzle);
  if (!shot) return;
  ++skillShots_;
  world().Destroy(shot, kSkillShotSeconds);
  // Set only after a shot was created, so a failed attempt costs no cooldown. With a cooldown of
  // 5, a shot at 12 s allows the next one after 17 s.
  nextSkill = now + skillCooldown;
}

void CannonBehavior::Fire() {
  const float now = world().time().time;
  if (!(now > nextFire) || m_shotPrefab.empty()) return;
  (void)StartCoroutine(Burst());
  // Counted from the start of the burst, not its end: fireRate 1 with 3 bullets 0.2 s apart leaves
  // about 0.6 s between the last bullet and the next burst.
  nextFire = now + fireRate;
}

Routine CannonBehavior::Burst() {
  for (int i = 0; i < bulletCount; ++i) {
    // Checked for each bullet, because the muzzle can disappear during the waits; the burst then
    // runs on without shots.
    if (m_muzzle)
      if (GameObject* shot = SpawnAt(m_shotPrefab, *m_muzzle)) {
        ++shots_;
        if (auto* beam = shot->GetComponent<ShotBehaviorBeamPlayer>()) beam->attachToObject(*m_muzzle);
      }
    co_await WaitForSeconds(bulletRate);
  }
}

void CannonBehavior::TurnTurret() {
  if (!m_cannonRot) return;
  if (hori == 0 && vert == 0) {
    const Vector3 now = m_cannonRot->localEulerAngles();
    const Vector3 rest = now.y > 180 ? Vector3{0, 359.999f, 0} : Vector3::zero();
    m_cannonRot->SetLocalEulerAngles(Vector3::Slerp(now, rest, kRestSlerpRate * world().time().deltaTime));
    return;
  }
  // Only yaw is set. hori -1 gives 0 degrees, vert 1 gives 90, hori 1 gives 180 and vert -1 gives
  // -90.
  m_cannonRot->SetLocalEulerAngles({0, std::atan2(vert, -hori) * Scalar::Rad2Deg, 0});
}

void CannonBehavior::Disable(float seconds) {
  // Takes effect at the next Update, which then skips aiming, firing and the skill but still
  // rebinds the button.
  disableControls = true;
  (void)StartCoroutine(Restore(seconds));
}

Routine CannonBehavior::Restore(float seconds) {
  co_await WaitForSeconds(seconds);
  disableControls = false;
}

}  // namespace zeph
