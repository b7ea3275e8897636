// NetView: a networked object's identity — its view id, owner, whether this client owns it —
// and the sending of remote calls by method name on it. Views come from networked instantiation
// (NetService::Instantiate) or are placed in a scene document with a fixed viewID.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/net/client/net_types.h"
#include "platform/net/client/value.h"

namespace zeph {

class NetService;
class Player;
class GameObject;
class RpcMethod;

// How the view's state stream travels.
enum class ViewSynchronization {
  Off,                 // no stream
  Reliable,            // every send tick, reliable
  Unreliable,          // every send tick, unreliable
  UnreliableOnChange,  // unreliable, only when the written values changed
};

class NetView : public Component {
 public:
  // ---- reflected (set in documents) ----
  // Fixed id of a view placed in a scene (1..499 by convention); instantiated views get theirs
  // from the service and ignore this.
  int viewID = 0;
  ViewSynchronization synchronization = ViewSynchronization::UnreliableOnChange;
  // Components that write and read the state stream, in order; empty: every NetObservable on
  // this object, in component order.
  std::vector<Ref<Component>> observed;

  // ---- identity ----
  int ViewID() const { return viewID; }
  // 0 for room objects and scene views.
  int OwnerActorNr() const { return owner_; }
  int CreatorActorNr() const { return creator_; }
  // The owning player; the master client for room objects and scene views; null outside a room.
  Player* Owner() const;
  // This client decides for the object: it owns it, or it is the master client and the object
  // belongs to the room.
  bool IsMine() const;
  bool IsRoomView() const { return owner_ == 0; }
  bool IsSceneView() const { return !instantiated_; }
  // Removed through the service, or its object is being destroyed.
  bool IsDestroyed() const;
  const std::string& TemplateName() const { return template_; }
  const std::vector<NetValue>& InstantiationData() const { return data_; }

  // ---- remote calls ----
  // Sends methodName with the arguments to target (see NetTarget); false when refused (warned).
  template <class... A>
  bool RPC(std::string_view methodName, NetTarget target, A&&... args) {
    if constexpr (sizeof...(A) == 0) {
      return RpcWithArgs(methodName, target, {});
    } else {
      const NetValue argv[] = {NetValue(std::forward<A>(args))...};
      return RpcWithArgs(methodName, target, argv);
    }
  }
  bool RpcWithArgs(std::string_view methodName, NetTarget target, std::span<const NetValue> args);

  // ---- look-ups ----
  // The view with that id in the World running on this thread, or null.
  static NetView* Find(int viewId);
  // The view of this object or its nearest ancestor, or null.
  static NetView* Get(const GameObject& object);
  static NetView* Get(const Component& component);

  void Awake() override;
  void OnDestroy() override;

 private:
  friend class NetService;
  // Resolved once per method name: the components of this object that have it.
  struct RpcTarget {
    Component* component;
    void* self;
    const RpcMethod* method;
  };
  struct RpcCacheEntry {
    const void* group;
    uint64_t signature;
    std::vector<RpcTarget> targets;
  };
  const std::vector<RpcTarget>& RpcTargetsFor(const void* group, std::span<const std::unique_ptr<RpcMethod>> methods);
  uint64_t ComponentSignature() const;

  NetService* service_ = nullptr;
  int owner_ = 0;
  int creator_ = 0;
  bool instantiated_ = false;
  bool registered_ = false;
  bool netDestroyed_ = false;
  std::string template_;
  std::vector<NetValue> data_;
  std::deque<RpcCacheEntry> rpcCache_;  // deque: entries stay put while a handler adds one
  std::vector<NetValue> lastSent_;  // last stream written, for UnreliableOnChange
  bool sentOnce_ = false;
};

}  // namespace zeph
