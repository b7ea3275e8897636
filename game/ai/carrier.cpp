/*
 * Runs a carrier's movement, cloak and guns, and the coroutines that feed enemy ships into a
 * level. The carrier's Update moves the cloak amount and turns the hull, while FixedUpdate uses
 * the skill, starts volleys and applies thrust; both act only on the driving copy, and the stream
 * and remote calls bring the others into line. The cloak links the parts: it hides the hitboxes,
 * holds back volleys and sets the fighter launcher's cloaked flag. Launchers work from a cached
 * count, which each launch and each reported loss brings up to date. The level spawner instead
 * shares its progress through a room property.
 */
#include "game/ai/carrier.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/ai/enemy_ai.h"
#include "game/combat/skills/skill_behavior.h"
#include "game/common/part_interfaces.h"
#include "game/flow/game_manager.h"
#include "game/ui/system_message.h"
#include "platform/core/log.h"
#include "platform/engine/game_object.h"
#include "platform/engine/templates.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "platform/net/client/rpc.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/components/mesh_renderer.h"

namespace zeph {

ZEPH_REFLECT(LaunchSpawner, Component, warp, spawnpoint, spawnRate, nextTimeToSpawn)
ZEPH_REFLECT(FighterSpawner, LaunchSpawner, fighter, maxFighters, startingFighters)
ZEPH_REFLECT(BomberSpawner, LaunchSpawner, bomber, maxBombers, startingBombers)
ZEPH_REFLECT(EnemyCarrierAI, Component, cannons, PlayerController, ProgressionGrowth, moveSpeed, maxSpeed, turnSpeed,
             isShooter, shootDistance, isStealth, stealth, healthSlider, skillBehavior, skillCooldown, period)
ZEPH_REFLECT(EnemySpawner, Component, enemyPrefabs, distance, EnemiesToSpawn, randomLocation)
ZEPH_REFLECT(CarrierMayday, Component, carrier)

namespace {
// Initialising this constant registers the handlers once, during static initialisation. The names
// are the link between sender and receiver, so the string passed to view->RPC must match the one
// here.
const bool kRpcsRegistered = [] {
  NetRpc<EnemyCarrierAI>::Register("VeskRpcCannonFire", &EnemyCarrierAI::VeskRpcCannonFire, RpcSender::Owner);
  NetRpc<EnemyCarrierAI>::Register("VeskRpcCarrierSkill", &EnemyCarrierAI::VeskRpcCarrierSkill, RpcSender::Owner);
  return true;
}();

// Rooms create enemies by template name, so the name has to be registered before the first launch.
// Names already known are skipped, which lets several spawners share a template.
void RegisterTemplate(World& world, const TemplateRef& ref) {
  if (ref.empty()) return;
  NetService& net = world.ctx<NetService>();
  if (!net.HasTemplate(ref.name))
    if (Template* t = world.templates().Find(ref.name)) net.RegisterTemplate(ref.name, t->root());
}

Quaternion AboutThirdAxis(float degrees) { return Quaternion::AngleAxis(degrees, Vector3::forward()); }

void Announce(const std::string& text) {
  if (SystemMessage* box = SystemMessage::Instance()) box->UpdateText(text);
}

// The game manager's recount, or the same count made here when there is none.
void Recount(World& world, int& fighters, int& bombers) {
  if (GameManager* gm = GameManager::Instance(world)) {
    gm->CountEnemies();
    fighters = gm->fighterCount;
    bombers = gm->bomberCount;
    return;
  }
  fighters = bombers = 0;
  for (GameObject* enemy : world.FindGameObjectsWithTag("Team2")) {
    // A ship already marked for destruction can still be found by its tag; counting it would hold
    // back its replacement.
    if (enemy->destroyRequested()) continue;
    const auto* role = enemy->GetComponent<EnemyRoleHooks>();
    if (!role) continue;
    if (role->IsBomber()) ++bombers;
    if (role->IsInterceptor()) ++fighters;
  }
}
}  // namespace

// With the limit of 50, -3 becomes 0 and 80 becomes 50, both with a warning; 0 and 50 themselves
// pass silently.
int ClampLaunchCount(int value, const char* field, const std::string& object) {
  const int clamped = std::clamp(value, 0, kMaxLaunchCount);
  if (clamped != value)
    Log::Warning("{0}: {1} {2} is out of 0..{3}; using {4}", object, field, value, kMaxLaunchCount, clamped);
  return clamped;
}

GameObject* SpawnEnemy(World& world, const TemplateRef& prefab, Vector3 position, Quaternion rotation) {
  if (prefab.empty()) return nullptr;
  NetService& net = world.ctx<NetService>();
  if (net.InRoom()) return net.InstantiateRoomObject(prefab.name, position, rotation);
  return world.Instantiate(prefab.name, position, rotation);
}

// ---------------------------------------------------------------- launchers

FighterSpawner::FighterSpawner() {
  // The base class does all its work through these pointers, so one set of routines serves both
  // launchers. They must be set before Awake, which dereferences them unchecked.
  ship_ = &fighter;
  max_ = &maxFighters;
  starting_ = &startingFighters;
  count_ = &fighterCount;
}

BomberSpawner::BomberSpawner() {
  ship_ = &bomber;
  max_ = &maxBombers;
  starting_ = &startingBombers;
  count_ = &bomberCount;
  bomber_ = true;
  // Replaces the base value of 2000, so single bomber launches are 10 s apart unless the level
  // sets another rate.
  spawnRate = 10;
}

void LaunchSpawner::Awake() {
  *max_ = ClampLaunchCount(*max_, bomber_ ? "maxBombers" : "maxFighters", gameObject().name());
  *starting_ = ClampLaunchCount(*starting_, bomber_ ? "startingBombers" : "startingFighters", gameObject().name());
}

void LaunchSpawner::Start() {
  RegisterTemplate(world(), *ship_);
  Refresh();
  (void)StartCoroutine(CheckLoop());
}

// Takes the manager's totals as they stand, unlike CountEnemies, which makes the manager recount
// first. Without a manager both scan the scene.
void LaunchSpawner::Refresh() {
  if (GameManager* gm = GameManager::Instance(world())) {
    *count_ = bomber_ ? gm->bomberCount : gm->fighterCount;
    return;
  }
  int fighters = 0, bombers = 0;
  for (GameObject* enemy : world().FindGameObjectsWithTag("Team2")) {
    if (enemy->destroyRequested()) continue;
    if (const auto* role = enemy->GetComponent<EnemyRoleHooks>()) {
      bombers += role->IsBomber();
      fighters += role->IsInterceptor();
    }
  }
  *count_ = bomber_ ? bombers : fighters;
}

void LaunchSpawner::CountEnemies() {
  int fighters = 0, bombers = 0;
  Recount(world(), fighters, bombers);
  *count_ = bomber_ ? bombers : fighters;
}

// spawning stays true until the started Wave or Single has ended, so this one-second poll never
// has two launch routines running at once.
Routine LaunchSpawner::CheckLoop() {
  for (;;) {
    if (!DrivesHere(*this)) {
      Refresh();  // a copy that may take over later keeps its count current
    } else if (*count_ < *max_ && !spawning) {
      spawning = true;
      // Fighters refill in a wave at 4 or fewer and singly from 5 up to the limit. With the
      // default bomber numbers any count under the limit of 4 is also under the 6 starting ships,
      // so bombers come in waves.
      const bool wave = bomber_ ? *count_ < *starting_ : *count_ <= 4;
      (void)StartCoroutine(wave ? Wave() : Single());
    }
    co_await WaitForSeconds(1);
  }
}

// The limit is tested again before each launch, because LaunchOne updates the count and starting_
// may exceed max_. Six fighters into an empty sky take about 6 * (3 + 1) = 24 s; at the limit the
// remaining turns pass without a launch.
Routine LaunchSpawner::Wave() {
  for (int i = 0; i < *starting_; ++i) {
    co_await WaitForSeconds(3);
    if (*count_ < *max_) co_await LaunchOne();
  }
  spawning = false;
  if (bomber_) CountEnemies();
  else Refresh();
}

// The conditions are tested after the wait, so a cloak that began meanwhile still blocks the
// launch. A refused attempt only clears spawning, and CheckLoop tries again. The next launch time
// runs from the end of this one: a bomber out at 100 s allows another from 110 s.
Routine LaunchSpawner::Single() {
  co_await WaitForSeconds(4);
  if (!cloaked && world().time().time >= nextTimeToSpawn && *count_ < *max_) {
    co_await LaunchOne();
    nextTimeToSpawn = world().time().time + spawnRate;
  }
  spawning = false;
}

Routine LaunchSpawner::LaunchOne() {
  // The position is taken once, before the warning second, so the ship appears where the warp
  // effect is even if the carrier has moved on.
  const Vector3 at = spawnpoint ? spawnpoint->position() : transform().position();
  if (!warp.empty())
    if (GameObject* fx = world().Instantiate(warp.name, at, AboutThirdAxis(world().random().Range(0.0f, 360.0f))))
      world().Destroy(fx, 2);
  co_await WaitForSeconds(1);
  Announce(bomber_ ? "The enemy carrier has deployed a new bomber." : "The enemy carrier has deployed a new fighter.");
  GameObject* ship = SpawnEnemy(world(), *ship_, at, AboutThirdAxis(world().random().Range(0.0f, 360.0f)));
  if (ship) {
    ++launches_;
    // The ship becomes a sibling of the carrier, not its child, so the carrier's own motion does
    // not drag it along.
    ship->transform().SetParent(transform().parent(), true);
  }
  // A recount rather than an increment: a failed spawn adds nothing and losses during the launch
  // are included.
  CountEnemies();
}

void FighterSpawner::FighterDestroyed(GameObject&) { Refresh(); }
void BomberSpawner::BomberDestroyed(GameObject&) { Refresh(); }

// ---------------------------------------------------------------- carrier

void EnemyCarrierAI::Start() {
  if (auto* renderer = GetComponentInChildren<MeshRenderer>()) material_ = &renderer->instanceMaterial();
  SetAmount(0);
  rb_ = GetComponent<Rigidbody>();
  for (Collider* c : gameObject().GetComponents<Collider>()) hitbox_.push_back(c);
  spawner_ = GetComponent<FighterSpawner>();
  if (!PlayerController) PlayerController = world().FindWithTag("Team1");
  if (!healthSlider)
    if (Transform* canvas = transform().Find("HpSpCanvas")) healthSlider = &canvas->gameObject();
  cloaking = 0;
  // Comes after the colliders and the health bar have been collected, since SetHitboxes switches
  // only what it finds in those fields.
  SetHitboxes(true);
  if (stealth) (void)StartCoroutine(FirstCloak());
  // Only half of the growth above 1 reaches the speed: growth 2 gives a factor of 1.5, so speed 2
  // becomes 3, and growth 1 changes nothing.
  moveSpeed = moveSpeed * (1 + (ProgressionGrowth - 1) * 0.5f);
  nextActionTime = world().time().time;
}

// Colliders and health bar switch together, and visible_ records the state so that the stream can
// carry it to other copies.
void EnemyCarrierAI::SetHitboxes(bool on) {
  visible_ = on;
  for (Ref<Collider>& c : hitbox_)
    if (c) c->SetEnabled(on);
  if (healthSlider) healthSlider->SetActive(on);
}

void EnemyCarrierAI::SetAmount(float amount) {
  if (material_) material_->SetFloat("_Amount", amount);
}

Routine EnemyCarrierAI::FirstCloak() {
  co_await WaitForSeconds(kFirstCloak);
  CloakStart();
}

// The hitboxes go off at the start of the fade, not at its end. While canCloak is false nothing
// happens, yet a request from Update has by then used up its cooldown.
void EnemyCarrierAI::CloakStart() {
  if (!canCloak) return;
  SetHitboxes(false);
  if (spawner_) spawner_->cloaked = true;
  cloakEffectOn = true;
}

void EnemyCarrierAI::Update() {
  const bool driving = DrivesHere(*this);
  // Asked before the early return, so the watch hears the driving state on every Update and can
  // notice the change.
  if (drive_.TookOver(driving)) TakeOver();
  if (!driving) {
    // A following copy takes its pose from the stream; leftover velocity would let physics carry
    // it away from there.
    if (rb_) rb_->SetVelocity(Vector3::zero());
    return;
  }
  const float now = world().time().time;
  const float dt = world().time().deltaTime;
  // The exact comparison with 0 works because the end of the fade-in stores exactly 0. It also
  // blocks a new cloak during the current one, which outlasts the default 12 s cooldown.
  if (cloaking == 0 && cloakOn && stealth && now > nextSkill) {
    cloakOn = false;
    nextSkill = now + skillCooldown;
    CloakStart();
  }
  // At 0.22 per second the fade-out takes about 4.5 s. The cloak then holds for 18 s and the
  // fade-in at 0.25 takes 4 s, about 26.5 s in all.
  if (cloakEffectOn && stealth && cloaking < 1) {
    cloaking += kFadeOutRate * dt;
    SetAmount(cloaking);
    if (cloaking >= 1) {
      SetHitboxes(false);
      if (spawner_) spawner_->cloaked = true;
      cloaking = 1;
      cloakEffectOn = false;
      StopCoroutine(volley_);
      (void)StartCoroutine(Uncloak());
    }
  }
  if (cloakEffectOff && stealth && cloaking > 0) {
    cloaking -= kFadeInRate * dt;
    SetAmount(cloaking);
    if (cloaking <= 0) {
      SetHitboxes(true);
      if (spawner_) spawner_->cloaked = false;
      cloaking = 0;
      cloakEffectOff = false;
    }
  }
  if (PlayerController && now > nextActionTime) {
    // The shortest period of 12 s is longer than the 5 s after which EndManoeuvre stops the turn,
    // so one turn's timer does not cut off the next.
    period = world().random().Range(12.0f, 29.0f);
    nextActionTime += period;
    changeDirection = true;
    (void)StartCoroutine(EndManoeuvre());
    const Vector3 own = transform().position();
    // own * 2 - player equals own + (own - player): away from the player, plus outward from the
    // origin. A carrier at (10, 0, 0) with the player at (10, 0, 4) heads along (10, 0, -4).
    targetRotation = Quaternion::LookRotation(own * 2 - PlayerController->transform().position(), Vector3::up());
  }
  if (changeDirection) {
    // Each frame covers a share of the remaining angle, 2.6 % at 0.02 s, so the turn eases out.
    // The cap at 1 keeps a very long frame from asking for more than the whole turn.
    const Quaternion next = Quaternion::Slerp(transform().rotation(), targetRotation, std::min(1.3f * dt, 1.0f));
    transform().SetRotation(next);
    if (rb_) rb_->SetRotation(next);
  }
}

Routine EnemyCarrierAI::EndManoeuvre() {
  co_await WaitForSeconds(5);
  changeDirection = false;
}

Routine EnemyCarrierAI::Uncloak() {
  co_await WaitForSeconds(kCloakedTime);
  cloakEffectOff = true;
}

void EnemyCarrierAI::FixedUpdate() {
  if (!PlayerController || !DrivesHere(*this)) return;
  const float step = world().time().fixedDeltaTime;
  const Vector3 own = rb_ ? rb_->position() : transform().position();
  const Vector3 to = PlayerController->transform().position() - own;
  const float d = to.magnitude();
  if (d <= shootDistance && skillBehavior) {
    // UseSkill may decline, so the use counter is compared and the other copies are told only of a
    // skill that really went off.
    const int before = skillBehavior->uses();
    skillBehavior->UseSkill();
    if (NetView* view = AnnouncingView(*this); view && skillBehavior->uses() != before)
      view->RPC("VeskRpcCarrierSkill", NetTarget::Others);
  }
  if (!isShooter) {
    const Vector3 dir = to.normalized();
    const float angle = std::atan2(dir.z, dir.x) * Scalar::Rad2Deg - 90;
    const Quaternion next = Quaternion::RotateTowards(transform().rotation(), AboutThirdAxis(angle), turnSpeed * step);
    transform().SetRotation(next);
    if (rb_) rb_->SetRotation(next);
  } else if (d <= shootDistance && cloaking < 0.3f) {
    volley_ = StartCoroutine(Volley());
    ++volleys_;
  }
  // The velocity is replaced, not added to, so it follows the nose at once. At maxSpeed or above
  // it is left alone for this step.
  if (rb_ && rb_->velocity().magnitude() < maxSpeed)
    rb_->SetVelocity(transform().forward() * (moveSpeed * EnemyAI::kThrustFactor * step));
}

Routine EnemyCarrierAI::Volley() {
  co_await WaitForSeconds(world().random().Range(0.1f, 2.0f));
  // The cloak may have progressed during the random delay. Started at 0.29 with a 2 s delay, the
  // volley finds about 0.73 and gives up; with a 1 s delay it finds 0.51 and fires.
  if (cloaking > 0.7f) co_return;
  for (size_t i = 0; i < cannons.size(); ++i) {
    // Checked before every turret, because the player can vanish during the pauses between shots.
    if (!PlayerController) co_return;
    if (cannons[i]) {
      cannons[i]->LookAtTarget(PlayerController->transform());
      FireAndAnnounce(*this, *cannons[i], static_cast<int>(i));
    }
    co_await WaitForSeconds(world().random().Range(0.5f, 1.2f));
  }
}

void EnemyCarrierAI::Disable(float seconds) {
  SetEnabled(false);
  Invoke("enable", [this] { SetEnabled(true); }, seconds);
}

void EnemyCarrierAI::preventCloaking() {
  (void)StartCoroutine(Debuff());
  (void)StartCoroutine(Safety());
}

// Stops a fade-out under way, starts the fade back in and bars new cloaks for 12 s.
Routine EnemyCarrierAI::Debuff() {
  cloakEffectOn = false;
  canCloak = false;
  cloakEffectOff = true;
  co_await WaitForSeconds(12);
  canCloak = true;
}

// Four seconds is the length of a full fade-in from 1 at 0.25 per second; after that the visible
// state is forced, whatever the fade has done.
Routine EnemyCarrierAI::Safety() {
  co_await WaitForSeconds(4);
  SetHitboxes(true);
  cloaking = 0;
  // Debuff may have raised this flag with cloaking already at 0. Update's fade-in block does not
  // run then and would leave it set, cutting into a later cloak.
  cloakEffectOff = false;
  if (spawner_) spawner_->cloaked = false;
}

// Empty slots stay in the list as null, so an index means the same turret here as in cannons and
// in the fire message.
std::vector<AICannonBehavior*> EnemyCarrierAI::turrets() const {
  std::vector<AICannonBehavior*> all;
  for (const Ref<AICannonBehavior>& c : cannons) all.push_back(c.get());
  return all;
}

void EnemyCarrierAI::TakeOver() {
  // The new driver starts from the last streamed pose; a cloak it only saw fades back in, and
  // the manoeuvre clock starts afresh.
  if (rb_) rb_->SetVelocity(Vector3::zero());
  cloakEffectOn = false;
  changeDirection = false;
  nextActionTime = world().time().time;
  // Above 0, Update's fade-in restores the hitboxes and the launcher when it ends. At exactly 0
  // that block does not run, though the old driver may just have hidden them, so they are restored
  // directly.
  if (cloaking > 0) {
    cloakEffectOff = true;
  } else {
    SetHitboxes(true);
    if (spawner_) spawner_->cloaked = false;
  }
}

void EnemyCarrierAI::VeskRpcCannonFire(int turret, Quaternion aim, const NetMessageInfo& info) {
  HearCannonFire(*this, turrets(), turret, aim, info);
}

void EnemyCarrierAI::VeskRpcCarrierSkill() {
  if (DrivesHere(*this) || !skillBehavior) return;
  // The driver has already decided that the skill fires; the lowest float keeps this copy's own
  // cooldown from refusing it.
  skillBehavior->nextSkill = std::numeric_limits<float>::lowest();
  skillBehavior->UseSkill();
}

void EnemyCarrierAI::OnNetSerializeView(NetStream& stream, const NetMessageInfo&) {
  const StreamedCloak heard = SerializeCloak(stream, {cloaking, visible_});
  // Only differences are applied, so an unchanged state touches neither the material nor the
  // colliders.
  if (heard.amount != cloaking) SetAmount(cloaking = heard.amount);
  if (heard.visible != visible_) SetHitboxes(heard.visible);
  SerializeAim(stream, turrets());
}

// ---------------------------------------------------------------- level spawner

void EnemySpawner::Awake() { EnemiesToSpawn = ClampLaunchCount(EnemiesToSpawn, "EnemiesToSpawn", gameObject().name()); }

void EnemySpawner::Start() {
  for (const TemplateRef& prefab : enemyPrefabs) RegisterTemplate(world(), prefab);
  // Rounds relies on this test: without templates a round would never raise spawned and the loop
  // would not end.
  if (!enemyPrefabs.empty()) (void)StartCoroutine(Rounds());
}

// Names are put in front while climbing to the root, so "Spawner" under "Level" gives
// "EnemiesSpawned/Level/Spawner". Clients meet on one key only if those names agree.
std::string EnemySpawner::RoomKey() const {
  std::string path;
  for (const Transform* t = &transform(); t; t = t->parent()) path.insert(0, "/" + t->gameObject().name());
  return "EnemiesSpawned" + path;
}

namespace {
// An offline-mode room counts as not online, and so does a world without a net service.
bool InOnlineRoom(const World& world) {
  const NetService* net = world.findCtx<NetService>();
  return net && net->InRoom() && !net->OfflineMode();
}
}  // namespace

bool EnemySpawner::SpawnsHere() const { return !InOnlineRoom(world()) || world().ctx<NetService>().IsMasterClient(); }

void EnemySpawner::FollowRoom() {
  const Room* room = InOnlineRoom(world()) ? world().ctx<NetService>().CurrentRoom() : nullptr;
  const NetValue* v = room ? room->CustomProperties().Find(RoomKey()) : nullptr;
  const int* count = v ? v->get<int>() : nullptr;
  if (!count || *count <= spawned) return;
  // The last round may overshoot the target, so the cap leaves room for one extra round: with 4 to
  // spawn and 3 templates the true end is 6 and the cap 7.
  spawned = std::min(*count, EnemiesToSpawn + static_cast<int>(enemyPrefabs.size()));
  lastRound_ = world().time().time;
}

Routine EnemySpawner::Rounds() {
  // Only one client places enemies (room objects reach everyone); the others keep the room's
  // count and round time, for when they become the master.
  for (;;) {
    // Polling every frame keeps lastRound_ close to the moment the count changed, as the room
    // carries the count but not the time.
    while (!SpawnsHere()) {
      FollowRoom();
      co_await NextFrame{};
    }
    // The count is read once more on becoming the placing copy, so that a round published since
    // the last poll is not placed again.
    FollowRoom();
    if (spawned >= EnemiesToSpawn) break;
    if (lastRound_ >= 0) {
      // A round seen at 10.0 s and taken over at 10.4 s leaves 0.6 s to wait. The initial -1 means
      // no round was seen, so the first starts at once.
      const float left = lastRound_ + 1 - world().time().time;
      if (left > 0) co_await WaitForSeconds(left);
    }
    const bool online = InOnlineRoom(world());
    bool handOver = false;
    while (!handOver) {
      // One of each template a round; every template is placed at least once.
      for (const TemplateRef& prefab : enemyPrefabs) {
        // Random places lie on a sphere around the origin. Otherwise the spawner's own position is
        // scaled: (0, 0, 1) at distance 20 gives (0, 0, 20).
        const Vector3 at =
            randomLocation ? world().random().onUnitSphere() * distance : transform().position() * distance;
        if (GameObject* enemy = SpawnEnemy(world(), prefab, at, Quaternion::identity()))
          enemy->transform().SetParent(transform().parent(), true);
        // Counts attempts, not successes, so a template that yields no ship cannot keep the rounds
        // going forever.
        ++spawned;
      }
      ++rounds_;
      lastRound_ = world().time().time;
      if (online)
        if (Room* room = world().ctx<NetService>().CurrentRoom()) room->SetCustomProperties({{RoomKey(), NetValue(spawned)}});
      co_await WaitForSeconds(1);
      if (spawned >= EnemiesToSpawn) break;
      // Out of the room the rest is no longer this copy's; a master that lost its place follows.
      if (online && !InOnlineRoom(world())) co_return;
      // Having lost the master role, this copy returns to the outer loop and follows the room's
      // count until it may place enemies again.
      handOver = !SpawnsHere();
    }
    if (!handOver) break;
  }
  // Reached by following copies too once the count is complete, so each client's manager recounts.
  if (GameManager* gm = GameManager::Instance(world())) gm->CountEnemies();
}

// ---------------------------------------------------------------- mayday

void CarrierMayday::Start() {
  if (!carrier) carrier = world().Find("EnemyCarrier");
}

void CarrierMayday::OnDestroy() {
  if (world().tearingDown()) return;
  // Looked up again because the reference may be empty by now, for instance when the carrier was
  // not there yet at Start.
  if (!carrier) carrier = world().Find("EnemyCarrier");
  if (carrier) {
    const EnemyAI* ai = GetComponent<EnemyAI>();
    if (ai && ai->isInterceptor)
      if (auto* s = carrier->GetComponent<FighterSpawner>()) s->FighterDestroyed(gameObject());
    if (ai && ai->isBomber)
      if (auto* s = carrier->GetComponent<BomberSpawner>()) s->BomberDestroyed(gameObject());
  }
  // A level taken down (abandoned, replayed) is no mission progress.
  if (GameManager* gm = GameManager::Instance(world()); gm && gm->gameStarted && !gm->destroyRequested())
    gm->CountEnemies();
}

}  // namespace zeph
