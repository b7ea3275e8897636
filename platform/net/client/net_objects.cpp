// NetService: networked objects, view ids, remote calls and state streams.
#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/templates.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "platform/net/client/rpc.h"
#include "platform/net/client/stream.h"

namespace zeph {

// ---------------------------------------------------------------- templates

bool NetService::HasTemplate(std::string_view name) const { return world_.templates().Find(name) != nullptr; }

// A name that is already present counts as success and keeps its first template. Otherwise the
// last lookup decides the result, so a refused template ends in a warning and false.
bool NetService::RegisterTemplate(std::string name, const GameObject& object) {
  if (world_.templates().Contains(name)) return true;
  const std::string error = world_.templates().AddFromObject(name, object);
  if (!error.empty()) Log::Warning("Template \"{0}\" not registered: {1}", name, error);
  return world_.templates().Contains(name);
}

// ---------------------------------------------------------------- views

void NetService::RegisterView(NetView& view) {
  if (view.viewID <= 0 || view.registered_) return;
  auto [it, inserted] = views_.emplace(view.viewID, &view);
  if (!inserted && it->second != &view) {
    // The first holder keeps the id. registered_ stays false for the loser, so unregistering it
    // later returns early and cannot take the winner's entry away.
    Log::Warning("View id {0} of '{1}' is already taken by '{2}'; the view stays unregistered",
                 view.viewID, view.gameObject().name(), it->second->gameObject().name());
    return;
  }
  view.registered_ = true;
  view.service_ = this;
}

void NetService::UnregisterView(NetView& view) {
  if (!view.registered_) return;
  auto it = views_.find(view.viewID);
  if (it != views_.end() && it->second == &view) views_.erase(it);
  view.registered_ = false;
}

NetView* NetService::FindView(int viewId) const {
  auto it = views_.find(viewId);
  return it == views_.end() ? nullptr : it->second;
}

// Appends count ids to out. Each actor has a block of its own, so clients pick ids without asking
// the server: were kViewsPerActor 1000, actor 3 would use 3001 to 3999 and start over at 3001,
// while room objects count down from 999 to 1. On false, out may already hold some ids.
bool NetService::AllocateViewIds(int count, bool roomObject, std::vector<int>& out) {
  for (int k = 0; k < count; ++k) {
    bool found = false;
    // A block has kViewsPerActor - 1 usable ids, so this many tries visit each of them before
    // giving up. The cursor moves on with each try, so a released id is normally handed out again
    // late.
    for (int tries = 0; tries < kViewsPerActor && !found; ++tries) {
      int id;
      if (roomObject) {
        id = nextRoomView_;
        if (--nextRoomView_ < 1) nextRoomView_ = kViewsPerActor - 1;
      } else {
        id = local_->actor_ * kViewsPerActor + nextActorView_;
        if (++nextActorView_ >= kViewsPerActor) nextActorView_ = 1;
      }
      // Ids picked earlier in this call are in out but not yet in views_, because Spawn registers
      // them later; both have to be searched.
      if (!views_.count(id) && std::find(out.begin(), out.end(), id) == out.end()) {
        out.push_back(id);
        found = true;
      }
    }
    if (!found) return false;
  }
  return true;
}

// ---------------------------------------------------------------- instantiation

GameObject* NetService::Instantiate(std::string_view templateName, Vector3 position,
                                    Quaternion rotation, std::vector<NetValue> data) {
  return InstantiateAs(templateName, position, rotation, std::move(data), false);
}

GameObject* NetService::InstantiateRoomObject(std::string_view templateName, Vector3 position,
                                              Quaternion rotation, std::vector<NetValue> data) {
  return InstantiateAs(templateName, position, rotation, std::move(data), true);
}

// The checks come before SendInstantiate, so a refused request leaves the other clients untouched.
// The local object is made at once by Spawn, the same path that received instantiations take.
GameObject* NetService::InstantiateAs(std::string_view templateName, Vector3 position,
                                      Quaternion rotation, std::vector<NetValue> data,
                                      bool roomObject) {
  if (!InRoom()) {
    Log::Warning("Cannot instantiate \"{0}\": not in a room (state {1})", templateName,
                 ConnectionStateName());
    return nullptr;
  }
  if (roomObject && !IsMasterClient()) {
    Log::Warning("Cannot instantiate the room object \"{0}\": only the master client may", templateName);
    return nullptr;
  }
  Template* t = world_.templates().Find(templateName);
  if (!t) {
    Log::Warning(world_.templates().Failed(templateName)
                     ? "Cannot instantiate \"{0}\": the template did not load (its error is logged before)"
                     : "Cannot instantiate \"{0}\": no template of that name",
                 templateName);
    return nullptr;
  }
  // Spawn repeats this query on the clone and pairs views with ids by position, so the count has
  // to come from the same call with the same argument.
  const size_t views = t->root().GetComponentsInChildren<NetView>(true).size();
  if (views == 0) {
    Log::Warning("Cannot instantiate \"{0}\": the template has no NetView", templateName);
    return nullptr;
  }
  InstantiateData d;
  d.templateName = std::string(templateName);
  d.position = position;
  d.rotation = rotation;
  // Owner 0 marks a room object. SenderMay then treats the master client as its owner, and
  // DestroyObjectsOf passes it by when the player who made it leaves.
  d.ownerActor = roomObject ? 0 : local_->actor_;
  d.data = std::move(data);
  if (!AllocateViewIds(static_cast<int>(views), roomObject, d.viewIds)) {
    Log::Warning("Cannot instantiate \"{0}\": no free view id", templateName);
    return nullptr;
  }
  // Sent first, so calls made from the new object's Awake reach the others after it.
  transport_->SendInstantiate(d);
  AfterRequest();
  return Spawn(*t, d, local_->actor_);
}

// Builds the object outside the scene, checks the ids, stamps the views and hands the result to
// the world last. Until Adopt takes it, owned holds the clone, so both early returns free it and
// leave views_ as it was.
GameObject* NetService::Spawn(Template& t, const InstantiateData& d, int creator) {
  World::Scope scope(world_);
  std::vector<std::unique_ptr<GameObject>> owned;
  GameObject* root = world_.CloneDetached(t.root(), owned);
  root->transform().SetPositionAndRotation(d.position, d.rotation);
  std::vector<NetView*> views = root->GetComponentsInChildren<NetView>(true);
  // Ids go to views by position, so with 3 ids for 2 views there is no telling which belongs
  // where. Clients whose templates differ end up here.
  if (views.size() != d.viewIds.size()) {
    Log::Warning("Instantiation of \"{0}\" names {1} view ids but the template has {2} views; dropped",
                 d.templateName, d.viewIds.size(), views.size());
    return nullptr;
  }
  for (int id : d.viewIds) {
    if (NetView* other = FindView(id)) {
      Log::Warning("Instantiation of \"{0}\" dropped: view id {1} is taken by '{2}'", d.templateName,
                   id, other->gameObject().name());
      return nullptr;
    }
  }
  // Ids and owner are in place before any Awake, so IsMine is right from the first hook.
  for (size_t i = 0; i < views.size(); ++i) {
    NetView& v = *views[i];
    v.viewID = d.viewIds[i];
    v.owner_ = d.ownerActor;
    v.creator_ = creator;
    v.instantiated_ = true;
    v.template_ = d.templateName;
    v.data_ = d.data;
    RegisterView(v);
  }
  world_.Adopt(world_.scenes().sceneForNewObjects(), {root}, std::move(owned));
  return root;
}

// ---------------------------------------------------------------- destruction

bool NetService::Destroy(GameObject* object) {
  if (!object) {
    Log::Warning("Destroy: no object given");
    return false;
  }
  if (object->destroyRequested()) {
    Log::Warning("Destroy: '{0}' is already destroyed", object->name());
    return false;
  }
  NetView* view = object->GetComponent<NetView>();
  if (!view) {
    Log::Warning("Destroy: '{0}' has no NetView; use the World to destroy local objects", object->name());
    return false;
  }
  return Destroy(view);
}

bool NetService::Destroy(NetView* view) {
  if (!view) {
    Log::Warning("Destroy: no view given");
    return false;
  }
  if (view->IsDestroyed()) {
    Log::Warning("Destroy: view {0} ('{1}') is already destroyed", view->viewID, view->gameObject().name());
    return false;
  }
  if (!InRoom()) {
    DestroyLocally(*view);
    return true;
  }
  // Tested before SendDestroy, so a refusal changes nothing on either side. The master client
  // passes for any view, which lets it remove room objects and those of other players.
  if (!view->IsMine() && !IsMasterClient()) {
    Log::Warning("Destroy of view {0} ('{1}') refused: it belongs to actor {2}", view->viewID,
                 view->gameObject().name(), view->owner_);
    return false;
  }
  if (view->viewID > 0) {
    transport_->SendDestroy(view->viewID);
    AfterRequest();
  }
  DestroyLocally(*view);
  return true;
}

void NetService::DestroyLocally(NetView& view) {
  GameObject& go = view.gameObject();
  for (NetView* v : go.GetComponentsInChildren<NetView>(true)) {
    v->netDestroyed_ = true;
    UnregisterView(*v);
  }
  view.netDestroyed_ = true;
  UnregisterView(view);
  world_.Destroy(&go);
}

void NetService::DestroyObjectsOf(int actorNumber) {
  // Collected first, because DestroyLocally erases from views_ and would invalidate the iterator
  // of a direct walk.
  std::vector<NetView*> doomed;
  for (auto& [id, v] : views_)
    if (v->instantiated_ && v->owner_ == actorNumber) doomed.push_back(v);
  // A view nested in an object destroyed earlier in this loop is already unregistered; the test
  // keeps it from being destroyed twice.
  for (NetView* v : doomed)
    if (v->registered_) DestroyLocally(*v);
}

void NetService::DestroyAllInstantiated() {
  std::vector<NetView*> doomed;
  for (auto& [id, v] : views_)
    if (v->instantiated_) doomed.push_back(v);
  for (NetView* v : doomed)
    if (v->registered_) DestroyLocally(*v);
}

void NetService::HandleInstantiate(const net_event::Instantiate& e) {
  Template* t = world_.templates().Find(e.data.templateName);
  if (!t) {
    Log::Warning("Instantiation of unknown template \"{0}\" from actor {1} dropped", e.data.templateName,
                 e.sender);
    return;
  }
  Spawn(*t, e.data, e.sender);
}

void NetService::HandleDestroy(const net_event::Destroy& e) {
  // Unknown ids are normal here: the object may be gone already (its owner left, or we left).
  if (NetView* v = FindView(e.viewId)) DestroyLocally(*v);
}

// ---------------------------------------------------------------- remote calls

bool NetService::SendRpc(NetView& view, std::string_view method, NetTarget target,
                         std::span<const NetValue> args) {
  // True means that the call was accepted, not that a handler ran. The checks go from the view to
  // the method, its arguments and the sender's right, and nothing is sent when one fails.
  if (view.IsDestroyed()) {
    Log::Warning("Remote call \"{0}\" on the destroyed view {1} ('{2}') dropped", method, view.viewID,
                 view.gameObject().name());
    return false;
  }
  if (!InRoom()) {
    Log::Warning("Remote call \"{0}\" on view {1} dropped: not in a room (state {2})", method,
                 view.viewID, ConnectionStateName());
    return false;
  }
  if (!view.registered_) {
    Log::Warning("Remote call \"{0}\" on '{1}' dropped: the view has no view id", method,
                 view.gameObject().name());
    return false;
  }
  const RpcRegistry::Group* group = RpcRegistry::Get().Find(method);
  if (!group) {
    Log::Warning("Remote call \"{0}\" on view {1} dropped: no method of that name is registered", method,
                 view.viewID);
    return false;
  }
  if (!group->AnyAccepts(args)) {
    Log::Warning("Remote call \"{0}\" on view {1} dropped: arguments {2} fit none of {3}", method,
                 view.viewID, DescribeArgs(args), group->Signatures());
    return false;
  }
  const int me = local_->actor_;
  // Stops a call that each method of this name would refuse. RunLocally applies the rule again per
  // component, where a method may be stricter than the one that let the call through.
  if (std::none_of(group->methods.begin(), group->methods.end(),
                   [&](const auto& m) { return SenderMay(view, m->sender(), me); })) {
    RefuseCall(view, method, me, group->methods.front()->sender());
    return false;
  }
  RpcMessage m{view.viewID, method, args, target, NetDelivery::Others, false};
  bool local = false;
  bool send = true;
  // Settles whether the call runs here, whether it is sent, and to whom. AllBuffered runs here at
  // once and goes to the others buffered. AllBufferedViaServer does not run here: the caller's own
  // copy comes back through HandleRpc, in its place in the server's order.
  switch (target) {
    case NetTarget::All: local = true; break;
    case NetTarget::AllBuffered: local = true; m.buffered = true; break;
    case NetTarget::Others: break;
    case NetTarget::OthersBuffered: m.buffered = true; break;
    case NetTarget::MasterClient:
      if (IsMasterClient()) {
        local = true;
        send = false;
      } else {
        m.delivery = NetDelivery::MasterClient;
      }
      break;
    case NetTarget::AllViaServer: m.delivery = NetDelivery::All; break;
    case NetTarget::AllBufferedViaServer: m.delivery = NetDelivery::All; m.buffered = true; break;
  }
  if (send) {
    transport_->SendRpc(m);
    AfterRequest();
  }
  // Runs after the send, so calls made by the handler reach the transport behind this one.
  if (local) RunLocally(view, method, args, local_->actor_, group);
  return true;
}

// For received calls wasMaster holds the sender's standing as the event reports it, so a master
// switch in between does not turn a rightful call into a refused one. Without it the current
// master counts.
bool NetService::SenderMay(const NetView& view, RpcSender rule, int actor, std::optional<bool> wasMaster) const {
  const bool master = wasMaster ? *wasMaster : room_ && actor == room_->master_;
  // With owner 2 and master 1, actor 1 passes Master and OwnerOrMaster but not Owner. With owner 0
  // the master stands in as owner and passes all three.
  const bool owner = view.owner_ != 0 ? actor == view.owner_ : master;
  switch (rule) {
    case RpcSender::Anyone: return true;
    case RpcSender::Owner: return owner;
    case RpcSender::Master: return master;
    case RpcSender::OwnerOrMaster: return owner || master;
  }
  return false;
}

void NetService::RefuseCall(const NetView& view, std::string_view method, int senderActor, RpcSender rule) {
  ++refusedCalls_;
  // Each refusal is counted, but the log gets one line per pair of actor and method, so a client
  // repeating a call cannot flood it. ClearRoom empties the set.
  if (!refusedLogged_.emplace(senderActor, std::string(method)).second) return;
  Log::Warning("Remote call \"{0}\" from actor {1} on view {2} ('{3}') refused: only {4} may send it", method,
               senderActor, view.viewID, view.gameObject().name(), RpcSenderName(rule));
}

// Runs the call on each component that has the method, lets this sender call it and accepts the
// arguments. One success is enough to keep quiet about components that did not fit.
void NetService::RunLocally(NetView& view, std::string_view method, std::span<const NetValue> args,
                            int senderActor, const void* groupPtr, std::optional<bool> senderWasMaster) {
  const auto* group = static_cast<const RpcRegistry::Group*>(groupPtr);
  const std::vector<NetView::RpcTarget>& targets = view.RpcTargetsFor(group, group->methods);
  if (targets.empty()) {
    Log::Warning("Remote call \"{0}\" dropped: no component of '{1}' (view {2}) has it", method,
                 view.gameObject().name(), view.viewID);
    return;
  }
  NetMessageInfo info{senderActor, FindPlayer(senderActor), &view};
  const RpcMethod* mismatch = nullptr;
  const RpcMethod* forbidden = nullptr;
  bool ran = false;
  // By index: a handler may change the object's components and with them this list.
  for (size_t i = 0; i < targets.size(); ++i) {
    // A copy, not a reference: Invoke may change the list, and a reference into it could then
    // point at freed memory.
    const NetView::RpcTarget t = targets[i];
    if (t.component->destroyRequested()) continue;
    if (!SenderMay(view, t.method->sender(), senderActor, senderWasMaster)) {
      forbidden = t.method;
      continue;
    }
    if (!t.method->Accepts(args)) {
      mismatch = t.method;
      continue;
    }
    t.method->Invoke(t.self, args, info);
    ran = true;
  }
  // A refusal outranks a mismatch: if one component forbids the sender and another rejects the
  // arguments, the call is reported and counted as refused.
  if (!ran && forbidden) RefuseCall(view, method, senderActor, forbidden->sender());
  else if (!ran && mismatch)
    Log::Warning("Remote call \"{0}\" on '{1}' dropped: arguments {2} do not fit {3}", method,
                 view.gameObject().name(), DescribeArgs(args), mismatch->Signature());
}

void NetService::HandleRpc(const net_event::Rpc& e) {
  NetView* view = FindView(e.viewId);
  if (!view || view->IsDestroyed()) {
    Log::Warning("Remote call \"{0}\" from actor {1} for the missing view {2} dropped", e.method, e.sender,
                 e.viewId);
    return;
  }
  const RpcRegistry::Group* group = RpcRegistry::Get().Find(e.method);
  if (!group) {
    Log::Warning("Remote call \"{0}\" from actor {1} dropped: no method of that name is registered",
                 e.method, e.sender);
    return;
  }
  RunLocally(*view, e.method, e.args, e.sender, group, e.senderWasMaster);
}

// ---------------------------------------------------------------- state streams

void NetService::SetSerializationRate(int perSecond) { serializationRate_ = std::max(0, perSecond); }
// Zero means different things for the two rates. A send rate of 0 flushes the waiting calls at
// each SerializeViews, while a serialization rate of 0 stops the streams.
void NetService::SetSendRate(int perSecond) { sendRate_ = std::max(0, perSecond); }

namespace {
// A stream is one flat list of values, and the writer and the reader both walk the components
// through here. Both sides therefore need the same components in the same order. A non-empty
// observed list replaces the search even if its entries are all gone.
template <class Fn>
void ForEachObservable(NetView& view, Fn&& fn) {
  if (!view.observed.empty()) {
    for (const Ref<Component>& r : view.observed)
      if (auto* o = dynamic_cast<NetObservable*>(r.get()); o && !r->destroyRequested()) fn(*o);
    return;
  }
  for (const auto& c : view.gameObject().components())
    if (auto* o = dynamic_cast<NetObservable*>(c.get()); o && !c->destroyRequested()) fn(*o);
}
}  // namespace

void NetService::SerializeViews() {
  // Remote calls leave at the send rate: the calls made since the last send tick travel
  // together (a transport that batches them sends them at Flush); streams are written at the
  // serialization rate and sent at once.
  auto sendCalls = [&] {
    if (!InRoom() || !transport_ || transport_->immediate()) {
      sendClock_ = 0;
      return;
    }
    sendClock_ += world_.time().unscaledDeltaTime;
    if (sendRate_ > 0 && sendClock_ + 1e-9 < 1.0 / sendRate_) return;
    // Keeps the remainder so that the average rate holds: at 20 per second the interval is 0.05,
    // and a clock of 0.07 sends now and starts the next interval at 0.02.
    sendClock_ = sendRate_ > 0 ? std::fmod(sendClock_, 1.0 / sendRate_) : 0;
    transport_->Flush();
  };
  if (!InRoom() || serializationRate_ <= 0 || !transport_) {
    serializeClock_ = 0;
    sendCalls();
    return;
  }
  serializeClock_ += world_.time().unscaledDeltaTime;
  const double interval = 1.0 / serializationRate_;
  if (serializeClock_ + 1e-9 < interval) {
    sendCalls();
    return;
  }
  // The remainder carries over: at 10 per second a clock of 0.13 goes on from 0.03. A clock of
  // 0.35 would leave 0.25, more than one interval, and is set to 0.
  serializeClock_ -= interval;
  if (serializeClock_ > interval) serializeClock_ = 0;  // after a hitch, no burst of catch-up sends

  // Copied out because OnNetSerializeView is component code that may create or destroy views,
  // which would change views_ during the walk. The loop below tests each view again for that
  // reason.
  std::vector<NetView*> mine;
  for (auto& [id, v] : views_)
    if (v->synchronization != ViewSynchronization::Off && v->IsMine()) mine.push_back(v);
  for (NetView* v : mine) {
    if (!v->registered_ || v->IsDestroyed() || !v->gameObject().activeInHierarchy()) continue;
    streamScratch_.clear();
    NetStream stream(streamScratch_);
    NetMessageInfo info{local_->actor_, local_.get(), v};
    ForEachObservable(*v, [&](NetObservable& o) { o.OnNetSerializeView(stream, info); });
    if (streamScratch_.empty()) continue;
    // Unchanged values are left out in this mode alone. ApplyState clears lastSent_ when a player
    // enters; as an empty scratch has been skipped above, the comparison then fails and the values
    // go out again for the newcomer.
    if (v->synchronization == ViewSynchronization::UnreliableOnChange && v->sentOnce_ &&
        v->lastSent_ == streamScratch_)
      continue;
    v->lastSent_ = streamScratch_;
    v->sentOnce_ = true;
    transport_->SendStream(StreamMessage{v->viewID, streamScratch_,
                                         v->synchronization == ViewSynchronization::Reliable});
  }
  if (transport_) {
    transport_->Flush();  // the calls waiting go with the streams
    sendClock_ = 0;
    AfterRequest();
  }
}

void NetService::HandleStream(const net_event::Stream& e) {
  NetView* view = FindView(e.viewId);
  if (!view || view->IsDestroyed() || view->IsMine()) return;  // late or stale updates are normal
  NetStream stream{std::span<const NetValue>(e.values)};
  NetMessageInfo info{e.sender, FindPlayer(e.sender), view};
  ForEachObservable(*view, [&](NetObservable& o) { o.OnNetSerializeView(stream, info); });
}

}  // namespace zeph
