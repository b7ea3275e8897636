/*
 * Runs the structures of a base from three sources: match events, trigger contacts and timers.
 * ShipDied reaches each subscriber, which picks out its own death; the command centre passes that
 * on to the match hooks. Beacons gather ships in trigger callbacks, turn the majority into a
 * signed balance and later drain points according to the owner. Defences and the space base
 * resolve a collider to its ship first, then compare teams through the flight controller.
 */
#include "game/ai/bases.h"

#include <algorithm>

#include "game/ai/ai_cannon_behavior.h"
#include "game/combat/ship_health.h"
#include "game/combat/stealth_controller.h"
#include "game/common/game_events.h"
#include "game/common/match_hooks.h"
#include "game/flight/third_person_input.h"
#include "game/flow/game_manager.h"
#include "game/items/consumable_manager.h"
#include "game/ui/player_gui_ref.h"
#include "platform/engine/event_codec.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "platform/physics/collider.h"
#include "platform/ui/slider.h"

namespace zeph {

ZEPH_REFLECT(CommandCenter, Component, team, shield, PowerPlant1, PowerPlant2, PowerPlant3, Beacon1, Beacon2, Beacon3,
             GuardDestroyedCount)
ZEPH_UI_METHOD(CommandCenter, GuardDestroyed)
ZEPH_REFLECT(PowerPlant, Component, Turret, team, Destroyed)
ZEPH_REFLECT(BaseDefense, Component, team)
ZEPH_REFLECT(Beacon, Component, capturePoint, owningTeam, blueSlider, redSlider, blipblue, blipred, planetguiindex,
             DelayTime, FixDelayTime)
ZEPH_REFLECT(SpaceBase, Component, team)

namespace {
bool IsTeamShip(const GameObject& go) { return go.CompareTag("Team1") || go.CompareTag("Team2"); }

// The ship a collider belongs to: the object of its rigid body, else its own object.
GameObject& ShipOf(Collider& c) {
  // The walk starts at the collider's own object and climbs to the first one tagged Team1 or
  // Team2. Without such a parent the collider's own object comes back, so callers still have to
  // test IsTeamShip.
  GameObject* go = &c.gameObject();
  for (Transform* t = &go->transform(); t; t = t->parent())
    if (IsTeamShip(t->gameObject())) return t->gameObject();
  return *go;
}

// An object without ShipHealth counts as not dead; a caller that needs a health part must ask for
// it separately.
bool Dead(const GameObject& ship) {
  const auto* health = ship.GetComponent<ShipHealth>();
  return health && health->isDead;
}

void SetShown(const Ref<GameObject>& go, bool on) {
  if (go) go->SetActive(on);
}

// The result can be null, so callers check it before reporting anything.
MatchStateHooks* Match(World& world) { return world.ctx<MatchLink>().hooks(); }
}  // namespace

// ---------------------------------------------------------------- command centre

void CommandCenter::Start() {
  world().events().Subscribe<ShipDied>(this, &CommandCenter::OnShipDied);
  (void)StartCoroutine(WaitForGameStart());
}

Routine CommandCenter::WaitForGameStart() {
  GameManagerStatics& s = GameManager::statics(world());
  while (!s.gameStartEvent) co_await NextFrame();
  // A base that wakes with the match (the online map comes up as the game starts) or joins one
  // already running has missed the start: it starts now.
  if (GameManager* gm = GameManager::Instance(world()); gm && gm->gameStarted) {
    // No listener is registered on this path, so listener_ stays 0 and the start runs once.
    OnGameStart();
    co_return;
  }
  // The callback holds a Ref and tests it, so a start event raised after the component is gone
  // does nothing.
  Ref<CommandCenter> self(this);
  listener_ = s.gameStartEvent->AddListener([self] {
    if (self) self->OnGameStart();
  });
}

void CommandCenter::Update() {
  const bool shielded = shield && shield->activeInHierarchy();
  // A collider is touched only when its state equals the shield's, which is the wrong way round.
  // Once the shield is destroyed or inactive, the colliders come back on by this same test.
  for (Collider* c : gameObject().GetComponents<Collider>())
    if (c->enabled() == shielded) c->SetEnabled(!shielded);
}

void CommandCenter::OnGameStart() {
  for (auto* p : {&PowerPlant1, &PowerPlant2, &PowerPlant3}) SetShown(*p, true);
  // Beacon1 stands for the whole set: if it is empty, the other two are not switched on either.
  if (Beacon1)
    for (auto* b : {&Beacon1, &Beacon2, &Beacon3}) SetShown(*b, true);
  SetShown(shield, true);
}

void CommandCenter::GuardDestroyed() {
  ++GuardDestroyedCount;
  // The first loss gives 1 > 1, false; the second gives 2 > 1 and removes the shield. Later calls
  // only raise the count.
  if (GuardDestroyedCount > 1 && shield) world().Destroy(shield.get());
}

void CommandCenter::OnShipDied(const ShipDied& news) {
  // The event is raised for other objects' deaths too, so anything but this object is ignored.
  if (news.target.get() != &gameObject()) return;
  if (listener_ && GameManager::statics(world()).gameStartEvent)
    GameManager::statics(world()).gameStartEvent->RemoveListener(listener_);
  // Zero means that no listener is registered.
  listener_ = 0;
  MatchStateHooks* match = Match(world());
  if (!match) return;
  // The destroyed side is reported before CountPlayers runs. Team 2 is red and team 1 is blue, as
  // in the beacon code.
  if (team == 2) match->RedDestroyed();
  if (team == 1) match->BlueDestroyed();
  match->CountPlayers();
}

// ---------------------------------------------------------------- power plant

void PowerPlant::Start() {
  SetShown(Turret, true);
  world().events().Subscribe<ShipDied>(this, &PowerPlant::OnShipDied);
}

void PowerPlant::OnShipDied(const ShipDied& news) {
  if (news.target.get() != &gameObject()) return;
  // Destroyed is raised before the turret is removed.
  Destroyed.Invoke();
  if (Turret) world().Destroy(Turret.get());
}

// ---------------------------------------------------------------- base defence

void BaseDefense::OnTriggerStay(Collider& other) {
  GameObject& ship = ShipOf(other);
  if (!IsTeamShip(ship) || Dead(ship)) return;
  auto* flight = ship.GetComponent<ThirdPersonInput>();
  // Ships without a flight controller have no team to compare and are not fired at.
  if (!flight || flight->team == team) return;
  // The cloak is lifted before the turret is looked up, so a defence without a turret still
  // reveals.
  if (auto* stealth = ship.GetComponent<StealthController>(); stealth && stealth->isCloaked) stealth->RevealCloak();
  auto* turret = GetComponent<AICannonBehavior>();
  if (!turret) return;
  turret->LookAtTarget(ship.transform());
  turret->Fire();
  // Counts the calls to Fire, not hits.
  ++aimed_;
}

// ---------------------------------------------------------------- beacon

void Beacon::OnTriggerStay(Collider& other) {
  GameObject& ship = ShipOf(other);
  // The callback repeats while a collider stays and comes separately for the several colliders a
  // ship may have, so a ship is added only if it is not yet listed. Otherwise one ship would count
  // more than once in the majority.
  if (IsTeamShip(ship) && !Dead(ship) && ship.GetComponent<ShipHealth>() &&
      std::none_of(coList.begin(), coList.end(), [&](const Ref<GameObject>& s) { return s.get() == &ship; }))
    coList.emplace_back(&ship);
  const float now = world().time().time;
  // The shared timestamp keeps the pace independent of how many colliders are inside: at 0.25 s
  // there are at most four capture steps a second. With nothing inside no callback comes and the
  // balance stands still.
  if (now - SavedTime > DelayTime) {
    SavedTime = now;
    UpdateCapture();
  }
}

void Beacon::OnTriggerExit(Collider& other) {
  GameObject& ship = ShipOf(other);
  // The ship goes as soon as one of its colliders leaves; if another is still inside, its next
  // stay callback lists the ship again. Empty references are dropped in the same pass.
  std::erase_if(coList, [&](const Ref<GameObject>& s) { return !s || s.get() == &ship; });
}

void Beacon::UpdateCapture() {
  // Only the sign of the majority matters: 3 against 1 moves the balance by one point, just as 2
  // against 1 does, and a tie leaves it alone.
  int b = 0, r = 0;
  for (const Ref<GameObject>& s : coList) {
    if (!s) continue;
    const auto* flight = s->GetComponent<ThirdPersonInput>();
    if (!flight) continue;
    b += flight->team == 1;
    r += flight->team == 2;
  }
  if (b > r) {
    ++capturePoint;
    // Ownership is lost only at zero, so a beacon taken by red stays red while blue works it up
    // from -100 to -1.
    if (capturePoint == 0) ShowOwnership(0);
    // The step past the limit takes ownership: at 100 the next blue step makes 101, which is cut
    // back to 100. From neutral that is 101 steps, a little over 25 s at the default delay.
    // Further steps repeat the call.
    if (capturePoint > kFullCapture) {
      capturePoint = kFullCapture;
      ShowOwnership(1);
    }
  } else if (r > b) {
    --capturePoint;
    if (capturePoint == 0) ShowOwnership(0);
    // The mirror case for red, whose balance is negative.
    if (capturePoint < -kFullCapture) {
      capturePoint = -kFullCapture;
      ShowOwnership(2);
    }
  }
}

void Beacon::ShowOwnership(int t) {
  owningTeam = t;
  if (t == 2) {
    if (redSlider) redSlider->SetValue(kFullCapture);
    SetShown(blipred, true);
    SetShown(blipblue, false);
  } else if (t == 1) {
    if (blueSlider) blueSlider->SetValue(kFullCapture);
    SetShown(blipred, false);
    SetShown(blipblue, true);
  } else {
    SetShown(blipred, false);
    SetShown(blipblue, false);
  }
  if (PlayerGUIRef* gui = PlayerGUIRef::Instance(world())) gui->UpdatePlanetsGUI(planetguiindex, t);
}

void Beacon::Update() {
  if (capturePoint > 0 && blueSlider) blueSlider->SetValue(static_cast<float>(capturePoint));
  if (capturePoint < 0 && redSlider) redSlider->SetValue(static_cast<float>(-capturePoint));
  if (capturePoint == 0) {
    if (blueSlider) blueSlider->SetValue(0);
    if (redSlider) redSlider->SetValue(0);
  }
}

void Beacon::LateUpdate() {
  // A ship that dies or vanishes inside may give no exit callback, so it is removed here and stops
  // counting.
  std::erase_if(coList, [](const Ref<GameObject>& s) { return !s || Dead(*s); });
}

void Beacon::FixedUpdate() {
  const float now = world().time().time;
  if (!(now - FixSavedTime > FixDelayTime)) return;
  // The timer restarts even while the beacon is neutral, so the first drain can come sooner than a
  // full interval after capture: after a tick at 20 s, a capture at 28 s drains just past 30 s.
  FixSavedTime = now;
  if (owningTeam == 0) return;
  // Every client runs the beacon for its display; the points count once, on the master.
  NetService& net = world().ctx<NetService>();
  // Outside a room there is no master to wait for, and the local game counts.
  if (net.InRoom() && !net.IsMasterClient()) return;
  MatchStateHooks* match = Match(world());
  if (!match) return;
  ++drains_;
  if (owningTeam == 2) match->RemoveBluePoints();
  if (owningTeam == 1) match->RemoveRedPoints();
}

// ---------------------------------------------------------------- space base

void SpaceBase::Remember(GameObject& ship) {
  // Only empty references are filled, so the first ship with each part stays remembered while it
  // exists.
  if (!conManager) conManager = ship.GetComponent<ConsumableManager>();
  if (!thirdPersonInput) thirdPersonInput = ship.GetComponent<ThirdPersonInput>();
}

void SpaceBase::OnTriggerEnter(Collider& other) {
  GameObject& ship = ShipOf(other);
  if (!IsTeamShip(ship)) return;
  auto* view = ship.GetComponent<NetView>();
  // Ships driven by other clients must not open the shop on this screen.
  if (!view || !view->IsMine()) return;
  if (PlayerGUIRef* gui = PlayerGUIRef::Instance(world())) SetShown(gui->ShopButton, true);
}

void SpaceBase::OnTriggerStay(Collider& other) {
  GameObject& ship = ShipOf(other);
  if (!IsTeamShip(ship)) return;
  Remember(ship);
  // Served by the team of the ship inside, not of the first ship the base remembered.
  auto* flight = ship.GetComponent<ThirdPersonInput>();
  if (!conManager || !thirdPersonInput || !flight || flight->team != team) return;
  auto* view = ship.GetComponent<NetView>();
  if (!view) return;
  // The ship's view is looked up again by its ID, and the object found that way is the one served.
  NetView* found = NetView::Find(view->ViewID());
  if (!found) return;
  if (auto* consumables = found->gameObject().GetComponent<ConsumableManager>()) consumables->HealAndRecharge();
}

void SpaceBase::OnTriggerExit(Collider& other) {
  GameObject& ship = ShipOf(other);
  if (!IsTeamShip(ship)) return;
  auto* view = ship.GetComponent<NetView>();
  if (view && view->IsMine())
    if (PlayerGUIRef* gui = PlayerGUIRef::Instance(world())) SetShown(gui->ShopButton, false);
  // The shop button above is hidden whatever the team; the effects below are switched off only on
  // a ship of the base's own team.
  Remember(ship);
  auto* flight = ship.GetComponent<ThirdPersonInput>();
  if (!flight || flight->team != team) return;
  if (auto* consumables = ship.GetComponent<ConsumableManager>()) consumables->DisableVFX();
}

}  // namespace zeph
