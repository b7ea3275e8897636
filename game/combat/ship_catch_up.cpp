/*
 * Brings a player's ship back to its real state after a rejoin through a single question and
 * answer. Awake may switch the colliders off, and the first Update decides whether to ask the
 * master or let the ship go on as it is. While waiting, the view's synchronization is off; the
 * answer or the timeout ends in StopWaiting, which restores stocks, colliders and synchronization.
 * The stocks travel separately: OnDestroy leaves them in the World's ReturningShips, and the next
 * copy with the same view id collects them.
 */
#include "game/combat/ship_catch_up.h"

#include <cmath>
#include <string>

#include "game/combat/combat_rules.h"
#include "game/combat/ship_health.h"
#include "game/common/ship_hooks.h"
#include "game/flight/pilot_sticks.h"
#include "game/flight/ship_setup.h"
#include "platform/core/log.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "platform/net/client/player.h"
#include "platform/net/client/rpc.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"

namespace zeph {

ZEPH_REFLECT(ShipCatchUp, Component)

namespace {
const bool kRpcsRegistered = [] {
  using T = ShipCatchUp;
  // Only the ship's owner asks about its ship; only the master, whose copy decides, answers.
  NetRpc<T>::Register("VeskRpcAskShipState", &T::VeskRpcAskShipState, RpcSender::Owner);
  NetRpc<T>::Register("VeskRpcShipState", &T::VeskRpcShipState, RpcSender::Master);
  return true;
}();

bool Finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(Quaternion q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
// A valid rotation has length 1; one near 0 has no direction and cannot be normalized.
float Length(Quaternion q) { return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w); }
}  // namespace

void ShipCatchUp::Awake() {
  view_ = GetComponent<NetView>();
  health_ = GetComponent<ShipHealth>();
  // Our own ship appearing after a rejoin may be the room's old copy at its first spawn point:
  // it touches nothing until the first Update knows.
  NetService* net = world().findCtx<NetService>();
  if (view_ && net && net->InRoom() && view_->IsMine() && !view_->IsRoomView() && net->LocalPlayer().HasRejoined())
    HoldColliders();
}

void ShipCatchUp::HoldColliders() {
  for (Collider* c : gameObject().GetComponentsInChildren<Collider>(true))
    if (c->enabled()) {
      c->SetEnabled(false);
      held_.push_back(c);
    }
}

void ShipCatchUp::ReleaseColliders() {
  for (const Ref<Collider>& c : held_)
    if (c) c->SetEnabled(true);
  held_.clear();
}

void ShipCatchUp::Update() {
  if (!checked_) {
    // Once, after every part of the ship has started.
    checked_ = true;
    NetService* net = world().findCtx<NetService>();
    auto* setup = GetComponent<ShipSetup>();
    ownedHere_ = view_ && net && net->InRoom() && view_->IsMine() && !view_->IsRoomView() && !IsSlotBot(gameObject());
    // Every ship that need not ask leaves here, including the master's own, whose copy is already
    // the deciding one. Its colliders are released in case Awake held them.
    if (!view_ || !net || !net->InRoom() || net->IsMasterClient() || !view_->IsMine() || view_->IsRoomView() ||
        IsSlotBot(gameObject()) || !setup || !setup->cameBackWithRejoin()) {
      // A new ship of ours: stocks kept from an older one are not its own.
      if (ownedHere_)
        if (auto* kept = world().findCtx<ReturningShips>()) kept->stocks.erase(view_->ViewID());
      ReleaseColliders();
      return;
    }
    heldSync_ = static_cast<int>(view_->synchronization);
    // Otherwise the spawn point's pose would be streamed to the clients that still show the ship
    // in its real place. The old mode is kept for StopWaiting.
    view_->synchronization = ViewSynchronization::Off;
    waiting_ = true;
    Log::Info("Ship {0} came back with the room: asking the master for its state", view_->ViewID());
    view_->RPC("VeskRpcAskShipState", NetTarget::MasterClient);
    return;
  }
  if (!waiting_) return;
  // Unscaled time keeps the timeout in real seconds when the game's time is slowed or paused.
  waited_ += world().time().unscaledDeltaTime;
  if (waited_ >= kAnswerWait) {
    Log::Warning("Ship {0}: no state from the master within {1} s, flying on from here", view_->ViewID(),
                 kAnswerWait);
    StopWaiting();
  }
}

void ShipCatchUp::OnDestroy() {
  // Nothing is kept when the whole World is going down, or for ships this client does not own.
  if (world().tearingDown() || !ownedHere_ || !view_) return;
  if (auto* stock = GetComponent<ResourceStockHooks>())
    world().ctx<ReturningShips>().stocks[view_->ViewID()] = {stock->RefinedMineral(), stock->RefinedMetal()};
}

void ShipCatchUp::TakeBackStocks() {
  auto* kept = world().findCtx<ReturningShips>();
  auto* stock = GetComponent<ResourceStockHooks>();
  if (!kept || !stock || !view_) return;
  const auto it = kept->stocks.find(view_->ViewID());
  if (it == kept->stocks.end()) return;
  // Spending all that is there first makes the result exactly the kept amount: a new copy holding
  // 5 with 12 kept ends at 12, not 17.
  stock->SpendMineral(stock->RefinedMineral());
  stock->SpendMetal(stock->RefinedMetal());
  stock->StoreMineral(it->second.first);
  stock->StoreMetal(it->second.second);
  // Removed once handed over, so the same stocks cannot be given out twice.
  kept->stocks.erase(it);
}

void ShipCatchUp::StopWaiting() {
  waiting_ = false;
  TakeBackStocks();
  ReleaseColliders();
  // Synchronization resumes last, when the ship has its place, stocks and colliders again.
  if (view_) view_->synchronization = static_cast<ViewSynchronization>(heldSync_);
}

void ShipCatchUp::VeskRpcAskShipState(const NetMessageInfo&) {
  NetService* net = world().findCtx<NetService>();
  if (!net || !net->IsMasterClient() || !view_ || !health_) return;
  const double now = world().time().realtimeSinceStartup;
  // The initial answeredAt_ lies far in the past, so the first ask is answered at once. An ask 0.4
  // s after an answer is dropped without a reply.
  if (now - answeredAt_ < kAnswerEvery) return;
  answeredAt_ = now;
  ++answered_;
  const ShipHealth& h = *health_;
  view_->RPC("VeskRpcShipState", NetTarget::Others, transform().position(), transform().rotation(), h.currentHealth,
             h.currentArmor, h.currentEnergy, h.isDead, h.RespawnIn());
}

void ShipCatchUp::VeskRpcShipState(Vector3 position, Quaternion rotation, float health, float armor, float energy,
                                   bool dead, float respawnIn, const NetMessageInfo& info) {
  if (!waiting_ || !view_ || !view_->IsMine()) return;  // the other copies hold these already
  // NaN and infinity are ruled out before the values reach the transform or the body. Health has
  // no range check here beyond being finite, while armour may not be negative and the respawn time
  // may not exceed the normal delay.
  const bool sane = Finite(position) && Finite(rotation) && std::isfinite(health) && std::isfinite(armor) &&
                    std::isfinite(energy) && std::isfinite(respawnIn) && Length(rotation) > 0.5f &&
                    respawnIn <= ShipHealth::kRespawnDelay && armor >= 0;
  if (!sane) {
    RefuseInput(world(), "VeskRpcShipState on " + gameObject().name(), "values out of range", info.senderActor);
    return;
  }
  transform().SetPositionAndRotation(position, rotation.normalized());
  // The body holds its own pose and velocity, so it is set along with the transform and brought to
  // rest.
  if (auto* body = GetComponent<Rigidbody>()) {
    body->SetPosition(position);
    body->SetRotation(rotation.normalized());
    body->SetVelocity(Vector3::zero());
    body->SetAngularVelocity(Vector3::zero());
  }
  ReleaseColliders();  // before the death's own hiding, which switches the hit box off again
  if (health_) health_->TakeOverState(health, armor, energy, dead, respawnIn);
  ++caughtUp_;
  Log::Info("Ship {0} took the master's state: hull {1}{2}", view_->ViewID(), health, dead ? ", dead" : "");
  // The colliders were released above and the held list is empty, so this second release cannot
  // switch a dead ship's hit box back on.
  StopWaiting();
}

}  // namespace zeph
