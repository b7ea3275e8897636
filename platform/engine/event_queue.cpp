#include "platform/engine/event_queue.h"

#include <algorithm>
#include <exception>

#include "platform/core/log.h"

namespace zeph {

int EventQueue::NextTypeId() {
  static int next = 1;
  return next++;
}

bool EventQueue::Unsubscribe(SubscriptionId id) {
  if (id == 0) return false;
  for (auto& [type, list] : subscribers_) {
    for (auto it = list.begin(); it != list.end(); ++it) {
      if ((*it)->id != id) continue;
      (*it)->removed = true;
      // During a drain the list may be walked right now: the flag stops it, the prune removes it.
      if (!draining_) list.erase(it);
      return true;
    }
  }
  return false;
}

void EventQueue::Prune(std::vector<std::shared_ptr<Subscription>>& list) {
  list.erase(std::remove_if(list.begin(), list.end(),
                            [](const std::shared_ptr<Subscription>& s) { return !s->alive(); }),
             list.end());
}

void EventQueue::Deliver(const BoxBase& event) {
  auto it = subscribers_.find(event.type);
  if (it == subscribers_.end()) return;
  // A snapshot: listeners may subscribe and unsubscribe while it is walked.
  const std::vector<std::shared_ptr<Subscription>> snapshot = it->second;
  for (const auto& s : snapshot) {
    if (!s->alive() || s->since == drains_) continue;
    ++delivered_;
    try {
      s->fn(event.get());
    } catch (const std::exception& e) {
      Log::Error("An event listener threw: {0}", e.what());
    } catch (...) {
      Log::Error("An event listener threw: {0}", "unknown exception");
    }
  }
}

void EventQueue::Drain() {
  if (draining_) return;  // a listener draining again would deliver out of order
  draining_ = true;
  size_t count = 0;
  while (!pending_.empty()) {
    if (count == kMaxPerDrain) {
      Log::Warning("Event queue: {0} events in one frame; {1} more wait for the next frame",
                   kMaxPerDrain, pending_.size());
      break;
    }
    std::unique_ptr<BoxBase> event = std::move(pending_.front());
    pending_.pop_front();
    ++count;
    Deliver(*event);
  }
  for (auto& [type, list] : subscribers_) Prune(list);
  draining_ = false;
  ++drains_;
}

}  // namespace zeph
