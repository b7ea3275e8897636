/*
 * Runs a ship's cargo cycle from deposit to refinery and keeps its two refined stocks. A deposit's
 * trigger switches mining on and off, FixedUpdate counts the steps, and a full count leads to a
 * load that must be aboard before a refinery contact does anything. Random draws happen only where
 * Decides() is true; their results go through the two VeskRpc handlers, called remotely in a room
 * and directly outside one, so both cases share the same state changes. Contacts and step counts
 * run on every copy, but stocks gain refined cargo only through VeskRpcRefined.
 */
#include "game/economy/mining.h"

#include <algorithm>
#include <limits>
#include <string>

#include "game/ui/player_gui_ref.h"
#include "platform/core/log.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "platform/net/client/rpc.h"
#include "platform/physics/collider.h"
#include "platform/ui/text.h"

namespace zeph {

ZEPH_REFLECT(Mining, Component, crystal, ore, mineFX, startingMineral, startingMetal)
ZEPH_REFLECT(Mineral, Component, particle)
ZEPH_REFLECT(Refinery, Component, Accepts)

namespace {
// Registration happens once, during static initialisation. The names must match the strings passed
// to RPC() below, and both calls are accepted from the master only.
const bool kRegistered = [] {
  NetRpc<Mining>::Register("VeskRpcMiningDone", &Mining::VeskRpcMiningDone, RpcSender::Master);
  NetRpc<Mining>::Register("VeskRpcRefined", &Mining::VeskRpcRefined, RpcSender::Master);
  return true;
}();

void SetShown(const Ref<GameObject>& go, bool on) {
  if (go) go->SetActive(on);
}
}  // namespace

// The sum is taken in 64 bits so that it cannot wrap before the clamp: 2147483600 + 86 gives
// 2147483647, not a negative stock.
int AddToStock(int stock, int64_t amount) {
  const int64_t sum = static_cast<int64_t>(stock) + amount;
  return static_cast<int>(std::clamp<int64_t>(sum, 0, std::numeric_limits<int>::max()));
}

// ---------------------------------------------------------------- Mining

void Mining::Awake() {
  (void)kRegistered;
  view_ = GetComponent<NetView>();
  SetShown(mineFX, false);
  SetShown(crystal, false);
  SetShown(ore, false);
  refinedMineral = std::max(0, startingMineral);
  refinedMetal = std::max(0, startingMetal);
  ShowStocks();
}

// Outside a room there is no master to wait for, so the local World draws for itself.
bool Mining::Decides() const {
  const NetService& net = world().ctx<NetService>();
  return !net.InRoom() || net.IsMasterClient();
}

void Mining::ShowStocks() {
  // The HUD shows the local player's own ship.
  if (view_ && !view_->IsMine()) return;
  PlayerGUIRef* gui = PlayerGUIRef::Instance(world());
  if (!gui) return;
  if (gui->mineralText) gui->mineralText->text = std::to_string(refinedMineral);
  if (gui->metalText) gui->metalText->text = std::to_string(refinedMetal);
}

void Mining::StartMining() {
  if (mined) return;
  SetShown(mineFX, true);
  mining = true;
}

// The step count in mineral is kept, so mining resumes where it paused: after 200 steps and a
// break, 100 more complete the load.
void Mining::StopMining() {
  SetShown(mineFX, false);
  mining = false;
}

void Mining::FixedUpdate() {
  if (mining && ++mineral >= kStepsPerLoad) {
    StopMining();
    MiningDone();
  }
  if (refining) {
    // The crystal moves in world space, at most kCrystalStep per step, and stops at the target
    // without overshooting. A null target leaves it in place.
    if (crystal && target)
      crystal->transform().SetPosition(
          Vector3::MoveTowards(crystal->transform().position(), target->position(), kCrystalStep));
    (void)StartCoroutine(ResetDelivery());
  }
}

void Mining::MiningDone() {
  if (!Decides()) return;
  // The upper bound is exclusive, so the roll is 1 to 99: 50 gives type 1 and 51 gives type 2.
  const int roll = world().random().Range(1, 100);
  const int type = roll <= 50 ? 1 : 2;
  if (view_ && world().ctx<NetService>().InRoom()) view_->RPC("VeskRpcMiningDone", NetTarget::All, type);
  else VeskRpcMiningDone(type, NetMessageInfo{});
}

void Mining::VeskRpcMiningDone(int type, const NetMessageInfo& info) {
  if (type != 1 && type != 2) return Refuse("load kind", type, info);
  // Every client carries the load the master drew, so every copy delivers and drops it alike.
  mined = true;
  mineral = 0;
  minedtype = type;
  // Also needed on copies whose own count has not reached the limit yet, which would otherwise go
  // on mining with a load aboard.
  StopMining();
  SetShown(crystal, type == 1);
  SetShown(ore, type != 1);
}

void Mining::OnTriggerEnter(Collider& other) {
  if (!other.gameObject().CompareTag("Refinery")) return;
  if (!mined || !(gameObject().CompareTag("Team1") || gameObject().CompareTag("Team2"))) return;
  // The distance is between the two transforms, not the collider surfaces, so touching a large
  // trigger is not enough by itself. The refining test keeps a second contact from paying for the
  // same load.
  if (!(Vector3::Distance(transform().position(), other.transform().position()) < kRefineryReach) || refining) return;
  auto* refinery = other.gameObject().GetComponent<Refinery>();
  if (!refinery || refinery->Accepts != minedtype) return;
  // Set on every copy before the master check, so the delivery starts at once while the amount
  // arrives with the announcement.
  refining = true;
  target = &other.transform();
  if (!Decides()) return;
  // The + 1 makes the maximum reachable under the exclusive bound: mineral can come out as 86,
  // metal as 436.
  const int amount = refinery->Accepts == 1 ? world().random().Range(kMineralMin, kMineralMax + 1)
                                            : world().random().Range(kMetalMin, kMetalMax + 1);
  if (view_ && world().ctx<NetService>().InRoom())
    view_->RPC("VeskRpcRefined", NetTarget::All, refinery->Accepts, amount);
  else
    VeskRpcRefined(refinery->Accepts, amount, NetMessageInfo{});
}

void Mining::VeskRpcRefined(int accepts, int amount, const NetMessageInfo& info) {
  if (accepts != 1 && accepts != 2) return Refuse("refinery kind", accepts, info);
  const bool mineralLoad = accepts == 1;
  const int lo = mineralLoad ? kMineralMin : kMetalMin, hi = mineralLoad ? kMineralMax : kMetalMax;
  // Checked against the range the master draws from, before any state changes: 87 is refused for
  // mineral, and so is 353, which is valid for metal.
  if (amount < lo || amount > hi) return Refuse("refined amount", amount, info);
  if (!refining) {
    // A copy that has not seen the contact yet delivers to the nearest refinery of that kind.
    refining = true;
    // May be null when no refinery of that kind is found; the stock is still credited below and
    // only the crystal's flight is skipped.
    target = NearestRefinery(accepts);
  }
  if (mineralLoad) {
    refinedMineral = AddToStock(refinedMineral, amount);
    Log::Info("Refined Mineral: {0}", refinedMineral);
  } else {
    refinedMetal = AddToStock(refinedMetal, amount);
    Log::Info("Refined Metal: {0}", refinedMetal);
  }
  ShowStocks();
}

Transform* Mining::NearestRefinery(int accepts) const {
  Transform* best = nullptr;
  float bestDistance = 0;
  for (GameObject* go : world().FindGameObjectsWithTag("Refinery")) {
    auto* r = go->GetComponent<Refinery>();
    if (!r || r->Accepts != accepts) continue;
    const float d = Vector3::Distance(go->transform().position(), transform().position());
    if (!best || d < bestDistance) {
      best = &go->transform();
      bestDistance = d;
    }
  }
  return best;
}

void Mining::Refuse(const char* what, int value, const NetMessageInfo& info) {
  // Only the first refusal is logged, so repeated bad calls cannot flood the log; refused_ goes on
  // counting them.
  if (refused_++ == 0)
    Log::Warning("{0}: {1} {2} from actor {3} refused", gameObject().name(), what, value, info.senderActor);
}

Routine Mining::ResetDelivery() {
  co_await WaitForSeconds(kResetDelay);
  refining = false;
  DropMineral();
  // The flight moved the crystal away from its place on the ship, so it returns to its parent's
  // origin, ready for the next load.
  if (crystal) crystal->transform().SetLocalPosition(Vector3::zero());
}

// Clears the load only; the refined stocks and the step count stay as they are.
void Mining::DropMineral() {
  minedtype = 0;
  mined = false;
  SetShown(crystal, false);
  SetShown(ore, false);
}

void Mining::SpendMetal(int metalPrice) {
  // A price above the stock is ignored without telling the caller: 800 metal and a price of 900
  // leave 800. Callers that must know compare with RefinedMetal() first.
  if (metalPrice >= 0 && refinedMetal >= metalPrice) refinedMetal -= metalPrice;
  ShowStocks();
}

void Mining::SpendMineral(int mineralPrice) {
  if (mineralPrice >= 0 && refinedMineral >= mineralPrice) refinedMineral -= mineralPrice;
  ShowStocks();
}

void Mining::StoreMetal(int amount) {
  if (amount > 0) refinedMetal = AddToStock(refinedMetal, amount);
  ShowStocks();
}

void Mining::StoreMineral(int amount) {
  if (amount > 0) refinedMineral = AddToStock(refinedMineral, amount);
  ShowStocks();
}

// ---------------------------------------------------------------- Mineral

namespace {
// The tagged collider sits on a child object, and Mining is looked up on its direct parent only.
// Null means the contact is not a miner's.
Mining* MinerOf(Collider& other) {
  if (!other.gameObject().CompareTag("Miner")) return nullptr;
  Transform* parent = other.transform().parent();
  return parent ? parent->gameObject().GetComponent<Mining>() : nullptr;
}
}  // namespace

void Mineral::OnTriggerEnter(Collider& other) {
  if (!gameObject().CompareTag("Mineral")) return;
  Mining* miner = MinerOf(other);
  if (!miner) return;
  SetShown(particle, true);
  miner->StartMining();
}

void Mineral::OnTriggerExit(Collider& other) {
  Mining* miner = MinerOf(other);
  if (!miner) return;
  SetShown(particle, false);
  miner->StopMining();
}

}  // namespace zeph
