// SkillBehavior: the single-slot skill launcher of a computer-controlled carrier. UseSkill fires
// the skill when its cooldown has run out: bulletCount objects bulletRate apart at the muzzle,
// tagged "Team2AntiAir", each removed after skillDuration.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"
#include "platform/engine/routine.h"

namespace zeph {

class FixedButton;
class Transform;

class SkillBehavior : public Component {
 public:
  Ref<FixedButton> skillButton;
  Ref<Transform> m_cannonRot, m_skmuzzle;
  TemplateRef m_skillPrefab;
  float turningRate = 150;
  float fireRate = 0.9f;
  float nextFire = 0;
  float skillCooldown = 5;
  float nextSkill = 0;
  float skillDuration = 1;
  int damageMin = 0, damageMax = 0;
  int shieldModifier = 0;
  float bulletRate = 0.9f;
  int bulletCount = 1;

  void UseSkill();
  void UseSkill(FixedButton* button);
  void ResetSkill();
  int uses() const { return uses_; }

 private:
  Routine FireSkill();
  int uses_ = 0;
};

}  // namespace zeph
