// The World's event queue: delivery order, the frame phase it runs in, and subscriptions that
// come and go during delivery.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/engine/world.h"

namespace zeph {
namespace {

struct Hit {
  int amount = 0;
};
struct Death {
  std::string who;
};

World::Options Opts() {
  World::Options o;
  o.settingsPath = ":memory:";
  return o;
}

// Records the phase hooks of the frame and posts news from one of them.
class PhaseProbe : public Component {
 public:
  // Set by the test before the first tick, since the hooks use it unchecked.
  std::vector<std::string>* log = nullptr;
  void Update() override {
    log->push_back("Update");
    // Posted before LateUpdate has run, yet the test expects "Hit 1" only after "LateUpdate":
    // posting just queues the event.
    world().events().Post(Hit{1});
  }
  void LateUpdate() override {
    log->push_back("LateUpdate");
    world().events().Post(Hit{2});
  }
};

class RenderProbe : public WorldSystem {
 public:
  std::vector<std::string>* log = nullptr;
  void OnRender(World&) override {
    // The check covers the time before a test has set the pointer, as the system exists from the
    // first ctx<RenderProbe>() call.
    if (log) log->push_back("OnRender");
  }
};

TEST(EventQueue, NewsGoesOutAfterLateUpdateAndBeforeRendering) {
  World w(Opts());
  std::vector<std::string> log;
  // Asking for the system is also what creates it in this World, so it needs no separate
  // registration.
  w.ctx<RenderProbe>().log = &log;
  auto* probe = w.CreateGameObject("Probe")->AddComponent<PhaseProbe>();
  probe->log = &log;
  w.events().Subscribe<Hit>([&](const Hit& h) { log.push_back("Hit " + std::to_string(h.amount)); });
  w.Tick(1.0f / 60);
  const std::vector<std::string> expected = {"Update", "LateUpdate", "Hit 1", "Hit 2", "OnRender"};
  EXPECT_EQ(log, expected);
}

// Two Hit subscribers stand around one for Death. Delivery follows the queue first and the
// subscribers second: Hit 1 goes to a and then b, Death to its one listener, and only then Hit 2
// to a and b.
TEST(EventQueue, EventsOfAllTypesGoOutInPostingOrderEachToItsSubscribersInTurn) {
  World w(Opts());
  std::vector<std::string> got;
  w.events().Subscribe<Hit>([&](const Hit& h) { got.push_back("a:hit" + std::to_string(h.amount)); });
  w.events().Subscribe<Death>([&](const Death& d) { got.push_back("a:death " + d.who); });
  w.events().Subscribe<Hit>([&](const Hit& h) { got.push_back("b:hit" + std::to_string(h.amount)); });
  w.events().Post(Hit{1});
  w.events().Post(Death{"Bob"});
  w.events().Post(Hit{2});
  EXPECT_TRUE(got.empty()) << "nothing runs while posting";
  // Counts events, not calls: three are waiting, though they will lead to five calls.
  EXPECT_EQ(w.events().pendingCount(), 3u);
  w.Tick(1.0f / 60);
  const std::vector<std::string> expected = {"a:hit1", "b:hit1", "a:death Bob", "a:hit2", "b:hit2"};
  EXPECT_EQ(got, expected);
  EXPECT_EQ(w.events().pendingCount(), 0u);
}

TEST(EventQueue, NewsPostedDuringDeliveryFollowsInTheSameDrain) {
  World w(Opts());
  std::vector<std::string> got;
  w.events().Subscribe<Hit>([&](const Hit& h) {
    got.push_back("hit" + std::to_string(h.amount));
    // The new event joins the end of the queue, behind Hit 2, so the order is hit1, hit2, chain.
    // The same tick still delivers it.
    if (h.amount == 1) w.events().Post(Death{"chain"});
  });
  w.events().Subscribe<Death>([&](const Death& d) { got.push_back(d.who); });
  w.events().Post(Hit{1});
  w.events().Post(Hit{2});
  w.Tick(1.0f / 60);
  const std::vector<std::string> expected = {"hit1", "hit2", "chain"};
  EXPECT_EQ(got, expected);
}

TEST(EventQueue, SubscriptionsAddedOrRemovedDuringDeliveryTakeEffectAsDocumented) {
  World w(Opts());
  std::vector<std::string> got;
  // Declared ahead and captured by reference, because the first handler needs an id that exists
  // only after the second Subscribe call.
  SubscriptionId second = 0;
  w.events().Subscribe<Hit>([&](const Hit& h) {
    got.push_back("first" + std::to_string(h.amount));
    // Acts on Hit 1 only, so exactly one "late" subscriber is added, however many events follow.
    if (h.amount == 1) {
      w.events().Unsubscribe(second);
      w.events().Subscribe<Hit>([&](const Hit& x) { got.push_back("late" + std::to_string(x.amount)); });
    }
  });
  second = w.events().Subscribe<Hit>([&](const Hit& h) { got.push_back("second" + std::to_string(h.amount)); });
  w.events().Post(Hit{1});
  w.events().Post(Hit{2});
  w.Tick(1.0f / 60);
  // During Hit 1 the first handler removes "second" before its turn and adds "late". Hit 2 then
  // reaches only "first", although "late" was already subscribed when that delivery began.
  EXPECT_EQ(got, (std::vector<std::string>{"first1", "first2"}))
      << "a removed subscriber gets nothing more; one added gets nothing from this drain";
  got.clear();
  w.events().Post(Hit{3});
  w.Tick(1.0f / 60);
  EXPECT_EQ(got, (std::vector<std::string>{"first3", "late3"}));
  // The id was already removed during delivery, so a second removal reports false.
  EXPECT_FALSE(w.events().Unsubscribe(second));
}

class Listener : public Component {
 public:
  int hits = 0;
  // Passing the component as owner ties the subscription to its life, so no id is kept and no hook
  // has to unsubscribe.
  void Awake() override { world().events().Subscribe<Hit>(this, &Listener::OnHit); }
  void OnHit(const Hit&) { ++hits; }
};

TEST(EventQueue, AnOwnersSubscriptionEndsWithItAndAThrowingListenerIsLogged) {
  World w(Opts());
  GameObject* go = w.CreateGameObject("Listener");
  Listener* l = go->AddComponent<Listener>();
  int after = 0;
  // Subscribed after the Listener and before the counter, so the exception falls in the middle of
  // the delivery.
  w.events().Subscribe<Hit>([&](const Hit&) { throw std::runtime_error("boom"); });
  w.events().Subscribe<Hit>([&](const Hit&) { ++after; });
  w.events().Post(Hit{});
  LogCapture capture;
  w.Tick(1.0f / 60);
  EXPECT_EQ(l->hits, 1);
  EXPECT_EQ(after, 1) << "the listeners after a throwing one still run";
  EXPECT_TRUE(capture.Contains("An event listener threw: boom"));
  // The Listener, the throwing handler and the counter. Throwing does not cost a handler its
  // subscription.
  EXPECT_EQ(w.events().subscriberCount<Hit>(), 3u);
  w.Destroy(go);
  // Destroy() waits for the end of the frame, so this tick must pass before the next event is
  // posted.
  w.Tick(1.0f / 60);
  w.events().Post(Hit{});
  w.Tick(1.0f / 60);  // the destroyed listener's subscription is dropped, not called
  EXPECT_EQ(after, 2);
  // The throwing handler and the counter remain.
  EXPECT_EQ(w.events().subscriberCount<Hit>(), 2u);
}

}  // namespace
}  // namespace zeph
