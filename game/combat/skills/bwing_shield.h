// BWingShield: the twin-orb shield the b-wing launcher mounts on the ship's "SkillAnchor". Two
// orbs (children "Orb1", "Orb2") spin with it at 220° a second; each physics step both sweep for
// opposing hit boxes with the player shot's casts, sharing one previous-position record, and a
// hit deals the skill's damage at most once every DelayTime (0.75 s) for both orbs together.
#pragma once

#include "game/combat/skills/attachable_skill.h"
#include "platform/core/math.h"
#include "platform/physics/physics_types.h"

namespace zeph {

class BWingShield : public AttachableSkill {
 public:
  static constexpr float kSpin = 220;  // degrees per second about its own up axis
  static constexpr float kBackCast = 4, kFirstCast = 8;

  TemplateRef impactEFX;
  Ref<GameObject> ob1, ob2;
  Vector3 lastpos;
  bool has2pos = false;
  float SavedTime = -1e9f;
  float DelayTime = 0.75f;
  RaycastHit hit;

  void Start() override;
  void Update() override;
  void LateUpdate() override;
  void FixedUpdate() override;
  int hitsDealt() const { return hits_; }

 private:
  void TestOrb(const GameObject& orb, uint32_t mask);
  bool Cast(Vector3 from, Vector3 direction, float length, uint32_t mask);
  void OnHit(const RaycastHit& h);
  int hits_ = 0;
};

}  // namespace zeph
