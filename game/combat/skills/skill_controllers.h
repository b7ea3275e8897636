// Skill controllers: a component on a skill object that the ability manager spawns on every
// client. Each waits until the manager has given it the using ship's view id (ownerId), then
// spawns the skill's payload at its spawn points on a fixed timetable. Payloads are plain local
// objects; they get the skill object's tag and layer, and the damage range and owner.
//
// member                 starts                payload
// SwordController        after the owner       effect at delayvfx, a cut on the sword delaymissile later,
//                                              then a dash (80 u/s for 0.7 s) delaymissile after the cut
// BeamGunController      after the owner       effect on the gun muzzle at delayvfx, the beam delaymissile later
// StunGunController      after the owner       as the beam gun, a stun bullet
// ShurikenController     after the owner       effect at spawn point 0 at delayvfx, the blade delaymissile later
// MineController         after the owner       eight mines at once at spawn points 0..7
// SalvoController        at once               six shots at spawn points 0..5
// SpreadController       at once               one shot at every spawn point
// BWingController        after the owner       the twin-orb shield on the ship's "SkillAnchor"
//
// A skill object removed before a step of its timetable ends the timetable there.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"
#include "platform/engine/routine.h"

namespace zeph {

class ModelRef;

class SkillController : public Component {
 public:
  // Filled by the ability manager right after the spawn.
  int damageMin = 0, damageMax = 0;
  uint32_t ownerId = 0;  // view id of the using ship; 0: not yet known
  // Template values.
  bool channeling = false;  // the pilot is held for channelingduration (the ability manager's call)
  float channelingduration = 0;
  std::vector<Ref<GameObject>> spawnpoints;
  TemplateRef MissilePrefab;
  TemplateRef VFXPrefab;
  float delayvfx = 0;
  float delaymissile = 0;

  // Payloads spawned on this client (tests and the bot's report).
  int payloadsSpawned() const { return payloads_; }

 protected:
  // The owner wait: returns in the frame ownerId is set.
  Routine WaitForOwner();
  // Adds MissilePrefab (and VFXPrefab when vfx) to the room service's template cache.
  void RegisterTemplates(bool vfx);
  // Spawns MissilePrefab at the pose and gives it tag, layer, damage and owner; null if none.
  GameObject* SpawnPayload(Vector3 position, Quaternion rotation);
  // Spawns VFXPrefab at the pose for seconds (null when empty).
  GameObject* SpawnEffect(Vector3 position, Quaternion rotation, float seconds);
  // Spawn point i, or null.
  Transform* Point(int i) const;
  // The using ship (the object whose NetView has ownerId) and its model's attachment points.
  GameObject* OwnerShip() const;
  ModelRef* OwnerModel() const;
  // One shot at each of spawn points 0..count-1 that exists.
  void FireAtPoints(int count);
  int payloads_ = 0;
};

class SwordController : public SkillController {
 public:
  static constexpr float kDashSpeed = 80, kDashTime = 0.7f;
  bool startmove = false;  // while set the owner's ship is pushed forward
  void Start() override;
  void Update() override;

 private:
  Routine Run();
  Routine FireRoutine();
  Routine MoveRoutine();
};

class BeamGunController : public SkillController {
 public:
  void Start() override;

 protected:
  Routine Run();
};

class StunGunController : public BeamGunController {
 public:
  void Start() override;
};

class ShurikenController : public SkillController {
 public:
  void Start() override;

 private:
  Routine Run();
};

class MineController : public SkillController {
 public:
  static constexpr int kMines = 8;
  void Start() override;

 private:
  Routine Run();
};

class SalvoController : public SkillController {
 public:
  static constexpr int kShots = 6;
  void Start() override;
};

class SpreadController : public SkillController {
 public:
  void Start() override;
};

class BWingController : public SkillController {
 public:
  static constexpr int kPoint = 2;
  void Start() override;

 private:
  Routine Run();
};

}  // namespace zeph
