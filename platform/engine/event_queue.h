// EventQueue: the World's news between objects. A part that has news (a ship was damaged, a
// ship died, an item was equipped, a team has no ships left) posts a value of its own struct
// type; every part that cares subscribes to that type. Nothing is delivered while it is posted:
// the World drains the queue once a frame, after LateUpdate and before rendering (see
// frame_order.h), so the sender never runs a listener in the middle of its own work.
//
// Delivery rules:
//  - events go out in the order they were posted, whatever their types; each to the type's
//    subscribers in the order they subscribed;
//  - an event posted while the queue drains goes out in the same drain, after the ones before it
//    (at most kMaxPerDrain events a frame; the rest wait for the next frame, with one warning);
//  - a subscription with an owner ends by itself when the owner is deleted; one removed during
//    a drain gets nothing more, one added during a drain gets events from the next one on;
//  - a listener that throws is logged; the other listeners and events still run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/engine/object.h"

namespace zeph {

using SubscriptionId = uint64_t;

class EventQueue {
 public:
  static constexpr size_t kMaxPerDrain = 100000;

  EventQueue() = default;
  EventQueue(const EventQueue&) = delete;
  EventQueue& operator=(const EventQueue&) = delete;

  // Queues a copy of event for the next drain.
  template <class E>
  void Post(E event) {
    auto box = std::make_unique<Box<E>>();
    box->type = TypeId<E>();
    box->value = std::move(event);
    pending_.push_back(std::move(box));
    ++posted_;
  }

  // fn runs for every E delivered from the next drain on. With an owner the subscription ends
  // when the owner is deleted. Returns an id for Unsubscribe; never 0.
  template <class E>
  SubscriptionId Subscribe(std::function<void(const E&)> fn, const Object* owner = nullptr) {
    if (!fn) return 0;
    auto s = std::make_shared<Subscription>();
    s->id = nextId_++;
    s->since = draining_ ? drains_ : 0;
    if (owner) {
      s->owned = true;
      s->owner = owner->lifeline();
    }
    s->fn = [f = std::move(fn)](const void* e) { f(*static_cast<const E*>(e)); };
    subscribers_[TypeId<E>()].push_back(s);
    return s->id;
  }
  // A member of a component or other object: self->method(event), ending with self.
  template <class E, class C>
  SubscriptionId Subscribe(C* self, void (C::*method)(const E&)) {
    return Subscribe<E>([self, method](const E& e) { (self->*method)(e); }, self);
  }
  // False when no subscription has that id.
  bool Unsubscribe(SubscriptionId id);

  // Delivers what is queued (the World calls it at its phase of the frame).
  void Drain();
  // Drops everything queued without delivering it.
  void Clear() { pending_.clear(); }

  size_t pendingCount() const { return pending_.size(); }
  uint64_t postedCount() const { return posted_; }
  uint64_t deliveredCount() const { return delivered_; }
  template <class E>
  size_t subscriberCount() const {
    auto it = subscribers_.find(TypeId<E>());
    return it == subscribers_.end() ? 0 : it->second.size();
  }

 private:
  struct BoxBase {
    virtual ~BoxBase() = default;
    int type = 0;
    virtual const void* get() const = 0;
  };
  template <class E>
  struct Box : BoxBase {
    E value{};
    const void* get() const override { return &value; }
  };
  struct Subscription {
    SubscriptionId id = 0;
    uint64_t since = 0;  // the drain it was added during (0: between drains); none from that one
    bool owned = false;
    bool removed = false;
    std::shared_ptr<detail::Lifeline> owner;
    std::function<void(const void*)> fn;
    bool alive() const { return !removed && (!owned || (owner && owner->alive)); }
  };
  static int NextTypeId();
  template <class E>
  static int TypeId() {
    static const int id = NextTypeId();
    return id;
  }
  void Deliver(const BoxBase& event);
  void Prune(std::vector<std::shared_ptr<Subscription>>& list);

  std::deque<std::unique_ptr<BoxBase>> pending_;
  std::unordered_map<int, std::vector<std::shared_ptr<Subscription>>> subscribers_;
  SubscriptionId nextId_ = 1;
  uint64_t drains_ = 1;  // number of the drain running or next to run
  uint64_t posted_ = 0;
  uint64_t delivered_ = 0;
  bool draining_ = false;
};

}  // namespace zeph
