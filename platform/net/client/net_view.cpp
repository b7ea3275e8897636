/*
 * Answers who owns a networked object and hands its outgoing remote calls to NetService. Ownership
 * is worked out afresh on each query from the owner number and the service's current room, so no
 * answer is stored here that could go stale. Awake registers a view that has a fixed id, and
 * OnDestroy withdraws a registered one. RpcTargetsFor pairs components with methods and remembers
 * the result until the component list changes.
 */
#include "platform/net/client/net_view.h"

#include "platform/core/log.h"
#include "platform/engine/reflect.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/rpc.h"

namespace zeph {

ZEPH_ENUM(ViewSynchronization, Off, Reliable, Unreliable, UnreliableOnChange)
ZEPH_REFLECT(NetView, Component, viewID, synchronization, observed)

Player* NetView::Owner() const {
  NetService* s = service_ ? service_ : world().findCtx<NetService>();
  if (!s || !s->InRoom()) return nullptr;
  return owner_ == 0 ? s->MasterClient() : s->FindPlayer(owner_);
}

bool NetView::IsMine() const {
  NetService* s = service_ ? service_ : world().findCtx<NetService>();
  if (!s || !s->InRoom()) return false;
  // Owner 0 stands for the room, so the master client answers true; owner 2 is true only where the
  // local actor number is 2.
  return owner_ == 0 ? s->IsMasterClient() : owner_ == s->LocalPlayer().ActorNumber();
}

bool NetView::IsDestroyed() const {
  if (netDestroyed_ || destroyRequested()) return true;
  // Starts at this object's own transform and climbs, so a view under a parent marked for
  // destruction already counts as destroyed.
  for (const Transform* t = &transform(); t; t = t->parent())
    if (t->gameObject().destroyRequested()) return true;
  return false;
}

bool NetView::RpcWithArgs(std::string_view methodName, NetTarget target, std::span<const NetValue> args) {
  NetService& s = service_ ? *service_ : world().ctx<NetService>();
  return s.SendRpc(*this, methodName, target, args);
}

NetView* NetView::Find(int viewId) {
  World* w = World::Current();
  if (!w) return nullptr;
  NetService* s = w->findCtx<NetService>();
  return s ? s->FindView(viewId) : nullptr;
}

NetView* NetView::Get(const GameObject& object) { return object.GetComponentInParent<NetView>(); }
NetView* NetView::Get(const Component& component) { return Get(component.gameObject()); }

void NetView::Awake() {
  // Views placed in a scene register with their fixed id; instantiated ones already did.
  if (!registered_ && viewID > 0) world().ctx<NetService>().RegisterView(*this);
}

void NetView::OnDestroy() {
  if (registered_ && service_) service_->UnregisterView(*this);
}

uint64_t NetView::ComponentSignature() const {
  const auto& comps = gameObject().components();
  uint64_t h = comps.size();
  // Multiplying before mixing in each id makes the order count. With a single component of id 5, h
  // goes from 1 to 1099511628211 ^ 5 = 1099511628214.
  for (const auto& c : comps) h = (h * 1099511628211ull) ^ c->instanceId();
  return h;
}

const std::vector<NetView::RpcTarget>& NetView::RpcTargetsFor(
    const void* group, std::span<const std::unique_ptr<RpcMethod>> methods) {
  const uint64_t signature = ComponentSignature();
  RpcCacheEntry* entry = nullptr;
  for (RpcCacheEntry& e : rpcCache_)
    if (e.group == group) entry = &e;
  if (entry && entry->signature == signature) return entry->targets;
  if (!entry) entry = &rpcCache_.emplace_back(RpcCacheEntry{group, 0, {}});
  std::vector<RpcTarget> targets;
  // Cast tests with dynamic_cast, so a component also matches methods registered for its base
  // classes and can appear more than once. An empty result is cached like any other.
  for (const auto& c : gameObject().components())
    for (const auto& m : methods)
      if (void* self = m->Cast(*c)) targets.push_back(RpcTarget{c.get(), self, m.get()});
  entry->signature = signature;
  entry->targets = std::move(targets);
  return entry->targets;
}

}  // namespace zeph
