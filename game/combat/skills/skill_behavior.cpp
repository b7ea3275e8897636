/*
 * Launches a carrier's skill as a timed burst behind a cooldown. UseSkill checks the clock, starts
 * the button's cooldown and sets nextSkill, then FireSkill spawns and sets up the objects one by
 * one as a coroutine.
 */
#include "game/combat/skills/skill_behavior.h"

#include "game/combat/shot_behavior.h"
#include "game/combat/skills/attachable_skill.h"
#include "game/flight/fixed_button.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"

namespace zeph {

ZEPH_REFLECT(SkillBehavior, Component, skillButton, m_cannonRot, m_skmuzzle, m_skillPrefab, turningRate, fireRate,
             nextFire, skillCooldown, nextSkill, skillDuration, damageMin, damageMax, shieldModifier, bulletRate,
             bulletCount)

void SkillBehavior::UseSkill() { UseSkill(skillButton.get()); }

void SkillBehavior::UseSkill(FixedButton* button) {
  const float now = world().time().time;
  // The test is strict: with a cooldown of 5, a use at 12 sets nextSkill to 17, and the next one
  // needs a later time than 17.
  if (!(now > nextSkill)) return;
  if (button) button->StartCooldown(skillCooldown);
  nextSkill = now + skillCooldown;
  if (!m_skillPrefab.empty()) (void)StartCoroutine(FireSkill());
}

void SkillBehavior::ResetSkill() {
  if (skillButton) skillButton->coolDownTimeLeft = 0;
  nextSkill = 0;
}

Routine SkillBehavior::FireSkill() {
  ++uses_;
  for (int i = 0; i < bulletCount; ++i) {
    // The muzzle is read on each pass, so a burst follows a moving carrier.
    const Transform& at = m_skmuzzle ? *m_skmuzzle : transform();
    if (GameObject* go = world().Instantiate(m_skillPrefab.name, at.position(), at.rotation())) {
      go->SetTag("Team2AntiAir");
      if (auto* shot = go->GetComponent<ShotBehavior>()) {
        shot->damageMin = damageMin;
        shot->damageMax = damageMax;
        // Only shots are scattered, by a random whole number of units along the world x axis.
        go->transform().SetPosition(go->transform().position() +
                                    Vector3{static_cast<float>(world().random().Range(-3, 3)), 0, 0});
      }
      world().Destroy(go, skillDuration);
      if (auto* skill = go->GetComponent<AttachableSkill>()) {
        skill->shieldModifier = shieldModifier;
        skill->damageMin = damageMin;
        skill->damageMax = damageMax;
        skill->MountOn(nullptr, transform());
      }
    }
    // The wait follows the last object too: three objects 0.9 apart leave at 0, 0.9 and 1.8, and
    // the routine ends at 2.7.
    co_await WaitForSeconds(bulletRate);
  }
}

}  // namespace zeph
