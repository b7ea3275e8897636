// EnemyAI: drives a computer-controlled enemy ship (fighter, interceptor, scout, bomber). Every
// frame it picks its target (the nearer of the player and the escorted "VIP" ship, or the
// player unless cloaked), pushes the ship forward or sideways by replacing its rigid body's
// velocity (the planet's gravity keeps the altitude), turns towards or away from the target,
// fires its turrets in volleys, drops bomb salvoes, dodges player fire, slides apart from ships
// it touches and, when stealthy, fades out of sight for a while after being hurt. It has no
// death logic: ship health and the game manager count and remove it. Online, the client that
// decides for the ship drives it (ai_authority.h) and streams its cloak and turret aim; the other
// copies follow the stream and fire the turret shots and bomb salvoes they are told of.
#pragma once

#include <vector>

#include "game/ai/ai_authority.h"
#include "game/ai/ai_cannon_behavior.h"
#include "game/combat/combat_hooks.h"
#include "game/common/part_interfaces.h"
#include "platform/core/math.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"
#include "platform/engine/routine.h"
#include "platform/net/client/stream.h"

namespace zeph {

class Collider;
class Rigidbody;
class StealthController;
struct Material;

class EnemyAI : public Component, public EnemyShipHooks, public EnemyRoleHooks, public DisableHooks,
                public CloakCancelHooks, public PullHooks, public NetObservable {
 public:
  static constexpr float kThrustFactor = 57;    // velocity = forward * moveSpeed * 57 * step
  static constexpr float kStrafeFactor = 300;   // velocity = latDir * 300 * step
  static constexpr float kTurnRate = 10;        // slerp fraction per second
  static constexpr float kFadeOutRate = 0.32f;  // cloak amount per second
  static constexpr float kFadeInRate = 0.25f;
  static constexpr float kCloakedTime = 18;
  static constexpr float kFleeTime = 7;
  static constexpr int kSalvoBombs = 5;
  static constexpr float kBombInterval = 0.4f, kBombLife = 0.7f;

  // ---------------------------------------------------------------- template fields
  Ref<GameObject> cannon;                      // the main turret
  std::vector<Ref<AICannonBehavior>> cannons;  // fired one after another after the main one
  Ref<GameObject> target, Player, VIP;
  float ProgressionGrowth = 2;
  float moveSpeed = 10, maxSpeed = 20;
  float repelRange = 0.5f;
  bool isStealth = false;
  bool isScout = false, isBomber = false, isShooter = false, isInterceptor = false;
  float strafeDistance = 15, shootDistance = 25, bombDistance = 65;
  TemplateRef bulletPrefab;  // the bomb
  Ref<Transform> firePoint;
  float fireRate1 = 5, fireRate2 = 15;
  float nextTimeToFire = 9;
  Ref<GameObject> healthSlider;

  // ---------------------------------------------------------------- state
  Vector3 latDir;
  bool cloakOn = false;
  float cloaking = 0;
  bool cloakEffectOn = false, cloakEffectOff = false;
  bool canCloak = true;
  bool fleeing = false;
  bool disableControls = false;
  Quaternion targetRotation = Quaternion::identity();

  // ---------------------------------------------------------------- operations
  void Disable(float seconds) override;
  void preventCloaking() override;
  void PullToLocation(Vector3 location, float delay) override;

  bool StealthFlag() const override { return isStealth; }
  void SetCloakOn() override { cloakOn = true; }
  bool IsBomber() const override { return isBomber; }
  bool IsInterceptor() const override { return isInterceptor; }
  AICannonBehavior* cannonController() const { return cannonController_.get(); }
  int volleysStarted() const { return volleys_; }
  int bombsDropped() const { return bombs_; }
  bool visible() const { return visible_; }
  // The main turret first, then `cannons`: the indices of "VeskRpcCannonFire".
  std::vector<AICannonBehavior*> turrets() const;

  // ---------------------------------------------------------------- remote calls (owner only)
  void VeskRpcCannonFire(int turret, Quaternion aim, const NetMessageInfo& info);
  void VeskRpcDropBombs();
  void OnNetSerializeView(NetStream& stream, const NetMessageInfo& info) override;

  // ---------------------------------------------------------------- lifecycle
  void Start() override;
  void Update() override;
  void OnTriggerEnter(Collider& other) override;

 private:
  void ChooseTarget();
  void CloakStep(float dt);
  void MoveAndAttack();
  void Thrust();
  void Strafe();
  void Turn(Vector3 aim);
  void CloakStart();
  void SetVisible(bool visible);
  void SetAmount(float amount);
  void ChangeStrafeDirection();
  void Follow();
  void TakeOver();
  void FireTurret(int index);
  Routine Shoot();
  Routine DropBomb();
  Routine Flee();
  Routine SpreadOut(Ref<Collider> other);
  Routine Uncloak();
  Routine Restore(float seconds);
  Routine Pull(Vector3 location, float delay);
  Routine Debuff();
  Routine Safety();

  Ref<AICannonBehavior> cannonController_;
  Ref<Rigidbody> rb_;
  Ref<Collider> hitbox_;
  Ref<StealthController> stealthPlayer_;
  Material* material_ = nullptr;
  CoroutineHandle volley_;
  int volleys_ = 0, bombs_ = 0;
  bool visible_ = true;
  DriveWatch drive_;
};

}  // namespace zeph
