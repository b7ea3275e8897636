// The enemy carrier and the launchers of enemy ships.
//
// EnemyCarrierAI: a large team-2 ship that cruises over the planet, turns away from the player
// every 12…29 s, fires its turrets and uses its skill within shootDistance, and (when stealthy)
// cloaks 13 s after it appears and later on ship health's request, at most once per 12 s.
// FighterSpawner / BomberSpawner (on the carrier): launch interceptors / bombers in waves or
// single launches up to their limits, each launch announced on the system message line.
// EnemySpawner: places EnemiesToSpawn enemies of its templates, one round a second (one of each).
// CarrierMayday (on launched ships): tells the carrier's spawner when the ship is gone.
// Online, the carrier and the launchers act only where the ship is driven (ai_authority.h); the
// other copies follow its stream and fire the turret shots and skills they are told of.
#pragma once

#include <string>
#include <vector>

#include "game/ai/ai_authority.h"
#include "game/ai/ai_cannon_behavior.h"
#include "game/combat/combat_hooks.h"
#include "platform/core/math.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"
#include "platform/engine/routine.h"
#include "platform/net/client/stream.h"

namespace zeph {

class Collider;
class Rigidbody;
class SkillBehavior;
struct Material;

// Launch counts read from a level: below 0 or above this are clamped, with a warning.
inline constexpr int kMaxLaunchCount = 50;
int ClampLaunchCount(int value, const char* field, const std::string& object);

// ---------------------------------------------------------------- launchers on the carrier
class LaunchSpawner : public Component {
 public:
  TemplateRef warp;             // effect where the ship will appear
  Ref<Transform> spawnpoint;
  float spawnRate = 2000;       // seconds after a single launch before the next
  float nextTimeToSpawn = 2.5f;
  bool spawning = false;
  bool cloaked = false;         // set while the carrier is cloaked: no single launches

  void Awake() override;
  void Start() override;
  int launches() const { return launches_; }

 protected:
  // The derived launcher's fields.
  TemplateRef* ship_ = nullptr;
  int* max_ = nullptr;
  int* starting_ = nullptr;
  int* count_ = nullptr;
  bool bomber_ = false;
  void Refresh();

 private:
  Routine CheckLoop();
  Routine Wave();
  Routine Single();
  Routine LaunchOne();
  void CountEnemies();
  int launches_ = 0;
};

class FighterSpawner : public LaunchSpawner {
 public:
  TemplateRef fighter;
  int maxFighters = 10, startingFighters = 6, fighterCount = 0;
  FighterSpawner();
  void FighterDestroyed(GameObject& ship);
};

class BomberSpawner : public LaunchSpawner {
 public:
  TemplateRef bomber;
  int maxBombers = 4, startingBombers = 6, bomberCount = 0;
  BomberSpawner();
  void BomberDestroyed(GameObject& ship);
};

// ---------------------------------------------------------------- carrier
class EnemyCarrierAI : public Component, public EnemyShipHooks, public DisableHooks, public CloakCancelHooks,
                       public NetObservable {
 public:
  static constexpr float kFadeOutRate = 0.22f, kFadeInRate = 0.25f, kCloakedTime = 18, kFirstCloak = 13;

  std::vector<Ref<AICannonBehavior>> cannons;
  Ref<GameObject> PlayerController;
  float ProgressionGrowth = 2;
  float moveSpeed = 2, maxSpeed = 20;
  float turnSpeed = 0.1f;
  bool isShooter = true;
  float shootDistance = 40;
  bool isStealth = false, stealth = false;
  Ref<GameObject> healthSlider;
  Ref<SkillBehavior> skillBehavior;
  float cloaking = 0;
  bool cloakOn = false, cloakEffectOn = false, cloakEffectOff = false, canCloak = true;
  float skillCooldown = 12, nextSkill = 0;
  float period = 12, nextActionTime = 0;
  bool changeDirection = false;
  Quaternion targetRotation = Quaternion::identity();

  bool StealthFlag() const override { return isStealth; }
  void SetCloakOn() override { cloakOn = true; }
  void Disable(float seconds) override;
  void preventCloaking() override;
  int volleysStarted() const { return volleys_; }
  bool visible() const { return visible_; }

  // ---- remote calls (owner only): what the driving client's copy did
  void VeskRpcCannonFire(int turret, Quaternion aim, const NetMessageInfo& info);
  void VeskRpcCarrierSkill();
  void OnNetSerializeView(NetStream& stream, const NetMessageInfo& info) override;

  void Start() override;
  void Update() override;
  void FixedUpdate() override;

 private:
  void CloakStart();
  void SetHitboxes(bool on);
  void SetAmount(float amount);
  void TakeOver();
  std::vector<AICannonBehavior*> turrets() const;
  Routine Volley();
  Routine Uncloak();
  Routine FirstCloak();
  Routine EndManoeuvre();
  Routine Debuff();
  Routine Safety();

  Ref<Rigidbody> rb_;
  std::vector<Ref<Collider>> hitbox_;
  Ref<FighterSpawner> spawner_;
  Material* material_ = nullptr;
  CoroutineHandle volley_;
  int volleys_ = 0;
  bool visible_ = true;
  DriveWatch drive_;
};

// ---------------------------------------------------------------- level spawner
// Online the master client places the enemies and keeps the count in the room property
// RoomKey(); the other clients follow that count and the time of its last round, so a new master
// goes on from the room's count and waits out the round under way instead of starting over.
class EnemySpawner : public Component {
 public:
  std::vector<TemplateRef> enemyPrefabs;
  float distance = 20;
  int EnemiesToSpawn = 1;
  bool randomLocation = true;
  int spawned = 0;

  void Awake() override;
  void Start() override;

  // "EnemiesSpawned/" and the spawner's path in its scene.
  std::string RoomKey() const;
  // Whether this copy places the enemies: the master client online, every copy offline.
  bool SpawnsHere() const;
  int rounds() const { return rounds_; }  // rounds this copy placed

 private:
  Routine Rounds();
  // Takes a higher count from the room; notes the time when it changes.
  void FollowRoom();
  float lastRound_ = -1;  // game time of the last round this copy placed or saw
  int rounds_ = 0;
};

// ---------------------------------------------------------------- mayday
class CarrierMayday : public Component {
 public:
  Ref<GameObject> carrier;
  void Start() override;
  void OnDestroy() override;
};

// Creates an enemy as a room object (offline too); a plain local copy when there is no room.
GameObject* SpawnEnemy(World& world, const TemplateRef& prefab, Vector3 position, Quaternion rotation);

}  // namespace zeph
