// Bad input: each row does one bad thing next to a witness body flying at a set velocity.
// Nothing may crash, the row warns when it says so, and the witness moves exactly as before.
#include <cmath>
#include <functional>
#include <limits>

#include "physics_fixture.h"
#include "platform/core/log.h"

namespace zeph::test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Runs a callback once, on the first contact of its object.
class OnFirstContact : public Component {
 public:
  std::function<void(OnFirstContact&, Collider&)> fn;
  int calls = 0;
  void OnTriggerEnter(Collider& o) override { Run(o); }
  void OnCollisionEnter(const Collision& c) override {
    if (c.collider) Run(*c.collider);
  }

 private:
  void Run(Collider& o) {
    ++calls;
    if (calls == 1 && fn) fn(*this, o);
  }
};

class BadInputTest : public PhysicsTest {};

TEST_F(BadInputTest, TableOfBadInput) {
  struct Case {
    const char* name;
    std::function<void()> act;
    bool warns;
  };
  const Case cases[] = {
      {"zero radius",
       [&] { AddSphere(Make("Bad", {0, 0, 0}), 0); }, true},
      {"negative box size",
       [&] { AddBox(Make("Bad", {0, 0, 0}), {1, -2, 1}); }, true},
      {"NaN capsule height",
       [&] { AddCapsule(Make("Bad", {0, 0, 0}), 0.5f, kNaN); }, true},
      {"zero scale",
       [&] {
         GameObject* g = Make("Bad", {0, 0, 0});
         g->transform().SetLocalScale({0, 0, 0});
         AddSphere(g, 1);
       },
       true},
      {"radius turned negative at run time",
       [&] {
         SphereCollider* s = AddSphere(Make("Bad", {0, 0, 0}), 1);
         Steps(1);
         s->radius = -1;
       },
       true},
      {"NaN position of a body",
       [&] {
         GameObject* g = Make("Bad", {0, 0, 0});
         AddSphere(g, 1);
         AddBody(g);
         Steps(1);
         g->transform().SetPosition({kNaN, 0, 0});
       },
       true},
      {"NaN position of a static collider",
       [&] {
         GameObject* g = Make("Bad", {0, 0, 0});
         AddBox(g, {1, 1, 1});
         Steps(1);
         g->transform().SetPosition({0, kInf, 0});
       },
       true},
      {"body created at a NaN position",
       [&] {
         GameObject* g = Make("Bad", {0, kNaN, 0});
         AddSphere(g, 1);
         AddBody(g);
       },
       true},
      {"NaN velocity",
       [&] {
         GameObject* g = Make("Bad", {0, 0, 0});
         AddBody(g)->SetVelocity({kNaN, 1, 1});
       },
       true},
      {"huge force",
       [&] {
         GameObject* g = Make("Bad", {0, 0, 0});
         AddSphere(g, 1);
         AddBody(g)->AddForce({1e30f, 0, 0});
       },
       true},
      {"infinite impulse and torque",
       [&] {
         GameObject* g = Make("Bad", {0, 0, 0});
         Rigidbody* rb = AddBody(g);
         rb->AddForce({kInf, 0, 0}, ForceMode::Impulse);
         rb->AddTorque({0, kNaN, 0});
       },
       true},
      {"zero and NaN mass, negative drag",
       [&] {
         GameObject* g = Make("Bad", {0, 0, 0});
         AddSphere(g, 1);
         Rigidbody* rb = AddBody(g);
         rb->mass = 0;
         rb->drag = -3;
         Steps(1);
         rb->mass = kNaN;
       },
       true},
      {"NaN query",
       [&] {
         RaycastHit hit;
         EXPECT_FALSE(Physics::Raycast({kNaN, 0, 0}, {0, 0, 1}, hit));
         EXPECT_TRUE(Physics::OverlapSphere({0, 0, 0}, kNaN).empty());
         EXPECT_FALSE(Physics::SphereCast({0, 0, 0}, -1, {0, 0, 1}, hit));
       },
       true},
      {"body deactivates itself in its own callback",
       [&] {
         GameObject* zone = Make("Zone", {0, 0, 0});
         AddSphere(zone, 2, true);
         GameObject* g = Make("Bad", {0, 0, 0});
         AddSphere(g, 1);
         AddBody(g);
         g->AddComponent<OnFirstContact>()->fn = [](OnFirstContact& c, Collider&) {
           c.gameObject().SetActive(false);
         };
       },
       false},
      {"body destroys itself in its own callback",
       [&] {
         GameObject* zone = Make("Zone", {0, 0, 0});
         AddSphere(zone, 2, true);
         GameObject* g = Make("Bad", {0, 0, 0});
         AddSphere(g, 1);
         AddBody(g);
         g->AddComponent<OnFirstContact>()->fn = [](OnFirstContact& c, Collider&) {
           c.world().Destroy(&c.gameObject());
           c.world().DestroyImmediate(c.GetComponent<Rigidbody>());
         };
       },
       false},
      {"the other collider destroyed inside a callback",
       [&] {
         GameObject* zone = Make("Zone", {0, 0, 0});
         AddSphere(zone, 2, true);
         zone->AddComponent<ContactRecorder>();
         GameObject* g = Make("Bad", {0, 0, 0});
         AddSphere(g, 1);
         AddBody(g);
         g->AddComponent<ContactRecorder>();
         zone->AddComponent<OnFirstContact>()->fn = [](OnFirstContact& c, Collider& other) {
           c.world().DestroyImmediate(&other);
         };
         g->AddComponent<ContactRecorder>();
       },
       false},
      {"a callback that throws",
       [&] {
         GameObject* zone = Make("Zone", {0, 0, 0});
         AddSphere(zone, 2, true);
         GameObject* g = Make("Bad", {0, 0, 0});
         AddSphere(g, 1);
         AddBody(g);
         g->AddComponent<OnFirstContact>()->fn = [](OnFirstContact&, Collider&) {
           throw std::runtime_error("boom");
         };
       },
       true},
      {"query during a callback, collider added during a callback",
       [&] {
         GameObject* zone = Make("Zone", {0, 0, 0});
         AddSphere(zone, 2, true);
         GameObject* g = Make("Bad", {0, 0, 0});
         AddSphere(g, 1);
         AddBody(g);
         g->AddComponent<OnFirstContact>()->fn = [](OnFirstContact& c, Collider&) {
           GameObject* extra = c.world().CreateGameObject("Extra");
           extra->AddComponent<SphereCollider>()->radius = 3;
           EXPECT_FALSE(Physics::OverlapSphere({0, 0, 0}, 1).empty());
           c.world().ctx<PhysicsWorld>().Step(0.02f);  // refused: inside a step
         };
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The witness: flying at a set velocity past all of it, with a trigger and a solid.
    GameObject* witness = Make("Witness", {0, 50, 0});
    Rigidbody* wrb = AddBody(witness);
    AddSphere(witness, 1);
    AddSphere(Make("WitnessHitBox", {0, 50, 0}, 0, &witness->transform()), 2, true);
    wrb->SetVelocity({0, 0, 5});
    Steps(1);
    const Vector3 start = witness->transform().position();
    const uint64_t step0 = physics().stepCount();
    LogCapture logs;
    c.act();
    Steps(10);
    EXPECT_EQ(logs.Warnings() > 0, c.warns);
    const Vector3 p = witness->transform().position();
    EXPECT_NEAR(p.z, start.z + 5 * 0.02f * (physics().stepCount() - step0), 1e-4f);
    EXPECT_EQ(p.x, start.x);
    EXPECT_EQ(p.y, start.y);
    for (const Vector3& q : {p, wrb->velocity()}) EXPECT_TRUE(q.isFinite());
    RaycastHit hit;
    EXPECT_TRUE(Physics::Raycast({0, 50, p.z - 10}, {0, 0, 1}, hit, 20));
    // Every body still has a finite pose; queries still work.
    for (Rigidbody* rb : world.FindObjectsOfType<Rigidbody>()) {
      EXPECT_TRUE(rb->position().isFinite()) << rb->gameObject().name();
      EXPECT_TRUE(rb->transform().position().isFinite()) << rb->gameObject().name();
    }
    // Clean up for the next row.
    std::vector<GameObject*> all;
    world.ForEachObject([&](GameObject& g) { if (!g.transform().parent()) all.push_back(&g); }, true);
    for (GameObject* g : all) world.DestroyImmediate(g);
    Steps(1);
  }
}

TEST_F(BadInputTest, WarningsAreNotRepeatedEveryStep) {
  LogCapture logs;
  SphereCollider* s = AddSphere(Make("Bad", {0, 0, 0}), -1);
  Steps(20);
  EXPECT_EQ(logs.Warnings(), 1);
  s->radius = 2;  // fixed: it joins the simulation
  Steps(1);
  EXPECT_EQ(logs.Warnings(), 1);
  EXPECT_TRUE(Physics::CheckSphere({0, 0, 0}, 0.1f));
}

}  // namespace
}  // namespace zeph::test
