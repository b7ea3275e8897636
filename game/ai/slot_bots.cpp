/*
 * Keeps empty room slots populated and flies the ships placed there. SlotBots.Update runs on each
 * client and gives a SlotBotPilot to any ship with PilotSticks; on the master client it also
 * removes bots whose slot was claimed and, once the match phase begins, fills the free slots. The
 * instantiation data written by FillEmptySlots is what later tells a bot from a person's ship.
 * SlotBotPilot never moves its ship directly: it writes stick values and triggers skills, leaving
 * flight to the code that reads them.
 */
#include "game/ai/slot_bots.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/combat/ability_manager.h"
#include "game/combat/ship_health.h"
#include "game/common/item_manager.h"
#include "game/flight/pilot_sticks.h"
#include "game/flight/third_person_input.h"
#include "game/flow/game_manager.h"
#include "game/items/equipment_manager.h"
#include "game/net/lobby.h"
#include "game/net/room_player.h"
#include "platform/core/log.h"
#include "platform/engine/game_object.h"
#include "platform/engine/reflect.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "platform/net/client/player.h"

namespace zeph {

ZEPH_REFLECT(SlotBots, Component)
ZEPH_REFLECT(SlotBotPilot, Component)

namespace {

// A missing room, a missing key and a value that is not a bool all count as false.
bool RoomFlag(const Room* room, const char* key) {
  const NetValue* v = room ? room->CustomProperties().Find(key) : nullptr;
  const bool* on = v ? v->get<bool>() : nullptr;
  return on && *on;
}

// A ship created as a bot (a person's ship flown by the pilot for a test is not one).
bool CreatedAsBot(const GameObject& ship) {
  // The marker must be the first entry of the instantiation data, where FillEmptySlots puts it,
  // ahead of the slot number.
  const NetView* view = ship.GetComponent<NetView>();
  if (!view || view->InstantiationData().empty()) return false;
  const std::string* marker = view->InstantiationData().front().get<std::string>();
  return marker && *marker == PilotSticks::kMarker;
}

}  // namespace

// ---------------------------------------------------------------- SlotBots

bool SlotBots::OptionSet(const Room* room) { return RoomFlag(room, kRoomOption); }

int SlotBots::FillEmptySlots() {
  NetService& net = world().ctx<NetService>();
  Room* room = net.CurrentRoom();
  if (!room || !net.IsMasterClient()) return 0;
  std::vector<bool> held(kRoomSlots, false);
  for (Player* p : net.PlayerList()) {
    const int n = p->GetPlayerNumber();
    // Numbers outside the slot range, such as a negative one, hold no slot.
    if (n >= 0 && n < kRoomSlots) held[static_cast<size_t>(n)] = true;
  }
  ItemManager* items = ItemManager::Instance(world());
  // Zero when there is no ItemManager, so each heroes > 0 test below also guards the use of items.
  const int heroes = items ? static_cast<int>(items->spacecrafts().size()) : 0;
  int spawned = 0;
  for (int slot = 0; slot < kRoomSlots; ++slot) {
    if (held[static_cast<size_t>(slot)]) continue;
    const int team = TeamOfSlot(slot);
    GameObject* spawn = GameManager::FindTeamSpawnPoint(world(), team, slot);
    // Without a spawn point the bot starts at the world origin, unrotated.
    const Vector3 at = spawn ? spawn->transform().position() : Vector3::zero();
    const Quaternion rot = spawn ? spawn->transform().rotation() : Quaternion::identity();
    const GameManager* gm = GameManager::Instance(world());
    const std::string shipTemplate = gm ? gm->PlayerPrefabMP.name : std::string("PlayerShip");
    GameObject* ship = net.InstantiateRoomObject(shipTemplate, at, rot,
                                                 {NetValue(std::string(PilotSticks::kMarker)), NetValue(slot)});
    // A failed spawn leaves the slot empty and out of the returned count.
    if (!ship) continue;
    // Heroes repeat when there are fewer than slots: with 3 heroes, slot 4 gets hero 1.
    const int hero = heroes > 0 ? slot % heroes : 0;
    if (auto* input = ship->GetComponent<ThirdPersonInput>()) {
      input->playername = "Bot " + std::to_string(slot + 1);
      input->team = team;
      input->index = slot;
      input->spacecraftindex = hero;
      input->spacecrafttype = heroes > 0 ? items->spacecrafts()[static_cast<size_t>(hero)]->ModelType : 0;
      if (auto* player = ship->GetComponent<PlayerIdentityHooks>()) player->SetIdentity(input->playername, team);
    }
    if (auto* equipment = ship->GetComponent<EquipmentManager>(); equipment && heroes > 0) {
      const auto& kit = items->spacecrafts()[static_cast<size_t>(hero)]->equipments;
      // Copies only as far as both lists reach: a kit of 6 items and 4 equipment places fill 4.
      const size_t n = std::min(kit.size(), equipment->currentEquipment.size());
      for (size_t k = 0; k < n; ++k) equipment->currentEquipment[k] = kit[k].item;
    }
    ++spawned;
  }
  Log::Info("Bots in empty slots: {0}", spawned);
  return spawned;
}

int SlotBots::YieldSlotsToPlayers() {
  NetService& net = world().ctx<NetService>();
  if (!net.CurrentRoom() || !net.IsMasterClient()) return 0;
  // Ships already marked for destruction are left out, because this runs every frame and they may
  // still be found. The same test inside the loop keeps a bot from being removed twice in one
  // pass.
  std::vector<ThirdPersonInput*> bots;
  for (ThirdPersonInput* ship : world().FindObjectsOfType<ThirdPersonInput>())
    if (CreatedAsBot(ship->gameObject()) && !ship->gameObject().destroyRequested()) bots.push_back(ship);
  int removed = 0;
  for (Player* p : net.PlayerList()) {
    const int slot = SlotOf(*p);
    for (ThirdPersonInput* bot : bots) {
      // A negative slot means that the player holds none yet, so no bot gives way.
      if (slot < 0 || bot->index != slot || bot->gameObject().destroyRequested()) continue;
      Log::Info("{0} leaves slot {1} to {2}", bot->playername, slot + 1, p->NickName());
      if (net.Destroy(&bot->gameObject())) ++removed;
    }
  }
  return removed;
}

void SlotBots::Update() {
  NetService& net = world().ctx<NetService>();
  Room* room = net.CurrentRoom();
  if (!room) return;
  // Every client drives the bots it owns; a new master takes them over with the room objects.
  for (ThirdPersonInput* ship : world().FindObjectsOfType<ThirdPersonInput>())
    if (ship->GetComponent<PilotSticks>() && !ship->GetComponent<SlotBotPilot>())
      ship->gameObject().AddComponent<SlotBotPilot>();
  // Has to come before the return below, which ends nearly every later frame once the bots are
  // placed.
  if (net.IsMasterClient() && RoomFlag(room, kStarted)) YieldSlotsToPlayers();
  if (filled_ || !net.IsMasterClient() || !OptionSet(room) || RoomFlag(room, kStarted)) return;
  if (MatchPhaseOf(room) != lobby_keys::kPhaseMatch) return;
  // The local flag stops this client at once, whatever the room property reads next frame; the
  // property stops a later master. Both are set before the spawning starts.
  filled_ = true;
  room->SetCustomProperties({{kStarted, NetValue(true)}});
  FillEmptySlots();
}

// ---------------------------------------------------------------- SlotBotPilot

GameObject* SlotBotPilot::ChooseTarget() const {
  const auto* own = GetComponent<ThirdPersonInput>();
  const Vector3 p = transform().position();
  GameObject* best = nullptr;
  float bestDistance = 1e30f;
  for (ThirdPersonInput* other : world().FindObjectsOfType<ThirdPersonInput>()) {
    // Team 0 is never a target. If this ship has no ThirdPersonInput, its team is unknown and
    // every ship is skipped, leaving beacons and gates.
    if (&other->gameObject() == &gameObject() || !own || other->team == own->team || other->team == 0) continue;
    if (!other->gameObject().activeInHierarchy()) continue;
    const ShipHealth* h = other->GetComponent<ShipHealth>();
    if (h && h->isDead) continue;
    const float d = Vector3::Distance(p, other->transform().position());
    if (d < bestDistance) {
      bestDistance = d;
      best = &other->gameObject();
    }
  }
  if (best) return best;
  // The tags are tried in order, so a beacon 300 units away wins over a gate at 50. bestDistance
  // still holds its huge start value here, as no ship was found.
  for (const char* tag : {"Beacon", "WarpGate"}) {
    for (GameObject* g : world().FindGameObjectsWithTag(tag)) {
      const float d = Vector3::Distance(p, g->transform().position());
      if (d < bestDistance) {
        bestDistance = d;
        best = g;
      }
    }
    if (best) return best;
  }
  return nullptr;
}

void SlotBotPilot::Update() {
  const NetView* view = GetComponent<NetView>();
  PilotSticks* sticks = GetComponent<PilotSticks>();
  if (!sticks || !view || !view->IsMine()) return;
  // Centred first, so a dead ship or an early return below leaves no stale input from the last
  // frame.
  sticks->leftH = sticks->leftV = sticks->rightH = sticks->rightV = 0;
  const ShipHealth* health = GetComponent<ShipHealth>();
  if (health && health->isDead) return;
  GameObject* target = ChooseTarget();
  if (!target) {
    sticks->leftV = kThrottle;
    return;
  }
  const Vector3 p = transform().position();
  // Turns the offset into the ship's own frame, x to the right and z ahead. A target 10 right and
  // 10 ahead gives bearing 45 and distance about 14.1, hence a right turn at 0.75.
  const Vector3 local = Quaternion::Inverse(transform().rotation()) * (target->transform().position() - p);
  const float bearing = std::atan2(local.x, local.z) * Scalar::Rad2Deg;  // 0 ahead, + right
  const float distance = local.magnitude();
  const bool ship = target->GetComponent<ThirdPersonInput>() != nullptr;
  sticks->leftH = bearing > kAimCone ? kTurn : bearing < -kAimCone ? -kTurn : 0.0f;
  // Within 20 units of an enemy ship the bot backs off gently; towards a beacon or gate it keeps
  // full throttle at any distance.
  sticks->leftV = !ship || distance > 20 ? kThrottle : -0.2f;
  // Beacons and gates are only flown to, never aimed at.
  if (!ship || distance >= kFireRange) return;
  const float r = bearing * Scalar::Deg2Rad;
  // Splits the bearing into a stick push of constant length 0.9: a target at 90 degrees right
  // gives 0.9 across and about 0 forward.
  sticks->rightH = 0.9f * std::sin(r);
  sticks->rightV = 0.9f * std::cos(r);
  // Asked again every frame in range, for each slot that holds a skill.
  if (auto* skills = GetComponent<AbilityManager>())
    for (int i = 0; i < AbilityManager::kUnitSlots; ++i)
      if (skills->HasSkill(i)) skills->UseSkill(i);
}

}  // namespace zeph
