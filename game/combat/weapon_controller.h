// WeaponController: the two weapon mounts of a player ship ("WeaponL", "WeaponR"). On the
// owner's client the right joystick turns both turrets and, pushed past half way on either
// axis, fires them; each trigger is announced with "VeskRpcFire"(mount name) to every client,
// and every client (the sender included) spawns the same burst of local shots from the mount's
// muzzle. The hero's attack range is spread over the burst.
//
// Mounts are filled from outside (the equipment) through LoadMount / ClearMount.
//
// Sections: mount record · fields · operations · lifecycle.
#pragma once

#include <string>
#include <vector>

#include "game/combat/combat_hooks.h"
#include "game/common/ship_hooks.h"
#include "game/common/game_types.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"
#include "platform/engine/routine.h"
#include "platform/engine/event.h"

namespace zeph {

class NetView;
class ThirdPersonInput;
struct NetMessageInfo;

// "WeaponL" → 0, "WeaponR" → 1, anything else → -1.
int WeaponIndex(const std::string& name);
const char* WeaponName(int index);

// One mount; m_shotPrefab empty = unequipped, never fires.
struct Weapon {
  using ZephStructTag = Weapon;
  TemplateRef m_shotPrefab;
  Ref<Transform> m_muzzle;    // spawn point and orientation of the shots
  Ref<Transform> m_cannonRot; // the turret that turns with the aim
  float fireRate = 0;         // seconds between two triggers
  float bulletRate = 0;       // seconds between two shots of a burst
  int bulletCount = 0;        // shots per trigger
  float nextFire = 0;         // kept in the record; the controller keeps its own times
  int damageMin = 0, damageMax = 0;
};

class WeaponController : public Component,
                         public WeaponControllerHooks,
                         public WeaponMountHooks,
                         public DisableHooks {
 public:
  static constexpr float kFireDeflection = 0.5f;
  static constexpr float kRelaxRate = 2;  // of the way back to straight ahead, per second

  // ---------------------------------------------------------------- fields
  std::vector<Weapon> Weapons{2};
  int AttackMin = 0, AttackMax = 0;
  int CriticalRate = 0;  // copied from the hero; no rule reads it
  float damageModifier = 1;
  Event<> Fired;         // raised on the owner's client at each trigger
  float nextFireL = 0, nextFireR = 0;
  float vert2 = 0, hori2 = 0;
  bool disableControls = false;
  Ref<ThirdPersonInput> thirdPersonInput;
  Ref<GameObject> model;

  // ---------------------------------------------------------------- operations
  // Equipment into a mount (the equipment manager logs it); the muzzle and turret stay.
  void LoadMount(int mount, const WeaponMountLoad& load) override;
  // Empties the mount: no template, the five numbers 0.
  void ClearMount(int mount) override;
  void SetAttack(int attackMin, int attackMax, int criticalRate) override;
  // Neither aims nor fires for seconds; each call schedules its own end.
  void Disable(float seconds) override;
  // Adds to the damage modifier; RemoveDamageModifier never lets it fall below 1.
  void AddDamageModifier(float value) { damageModifier += value; }
  void RemoveDamageModifier(float value);

  // The owner's trigger of one mount: announces it when the mount may fire.
  void ShootWeapon(const std::string& weaponname);
  // Remote call (to All, from the ship's owner): the burst on this client.
  void VeskRpcFire(const std::string& weaponname, const NetMessageInfo& info);
  void WeaponFire(const std::string& weaponname);
  // The turret's yaw for an aim input: atan2(vert2, -hori2) in degrees.
  static float AimYaw(float vert2, float hori2);

  // Shots spawned by this controller on this client since creation.
  int shotsSpawned() const { return shotsSpawned_; }

  // ---------------------------------------------------------------- lifecycle
  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  void TurnWeaponTurret(Weapon& w);
  int Team() const;
  bool IsSwordTemplate(const TemplateRef& shot) const;
  Routine FindFlightController();
  Routine FindModel();
  void RotateModel(float v2, float h2);
  Routine FireWeapon(int idx);
  Ref<NetView> view_;
  int shotsSpawned_ = 0;
};

}  // namespace zeph
