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
  // Receives the component itself first, so a lambda with no captures can still reach its object
  // and world.
  std::function<void(OnFirstContact&, Collider&)> fn;
  int calls = 0;
  void OnTriggerEnter(Collider& o) override { Run(o); }
  void OnCollisionEnter(const Collision& c) override {
    if (c.collider) Run(*c.collider);
  }

 private:
  void Run(Collider& o) {
    // Counted before fn runs, so a contact raised from inside fn sees 2 and does not run it again.
    ++calls;
    if (calls == 1 && fn) fn(*this, o);
  }
};

class BadInputTest : public PhysicsTest {
 protected:
  // A trigger sphere at the origin for the rows' bodies to touch.
  GameObject* MakeZone() {
    // Radius 2 around the same point as MakeSphereBody's radius 1: the two overlap from the start,
    // so the enter callback needs no movement.
    GameObject* zone = Make("Zone", {0, 0, 0});
    AddSphere(zone, 2, true);
    return zone;
  }
  // The row's bad actor: a unit sphere body at the origin.
  GameObject* MakeSphereBody() {
    GameObject* g = Make("Bad", {0, 0, 0});
    AddSphere(g, 1);
    AddBody(g);
    return g;
  }
};

TEST_F(BadInputTest, TableOfBadInput) {
  struct Case {
    const char* name;
    std::function<void()> act;
    // Checked both ways: a true row needs at least one warning, a false row fails on a single one.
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
         // The radius is a valid 1, but scaled by 0 the sphere has no size left.
         g->transform().SetLocalScale({0, 0, 0});
         AddSphere(g, 1);
       },
       true},
      {"radius turned negative at run time",
       [&] {
         SphereCollider* s = AddSphere(Make("Bad", {0, 0, 0}), 1);
         // One step with the good radius first, so the bad one arrives as a change to a collider
         // already in the simulation. The loop's own steps then run into it.
         Steps(1);
         s->radius = -1;
       },
       true},
      {"NaN position of a body",
       [&] {
         GameObject* g = MakeSphereBody();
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
         // Bad before any component exists, so there is no earlier good pose to return to; the
         // loop still demands a finite position from the body and its transform.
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
         // 1e30 is a finite float, but its square, 1e60, is far above the float maximum of about
         // 3.4e38, so a length computed from squares comes out infinite.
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
         // This step runs with mass 0 and drag -3; the NaN mass set afterwards is met by the
         // loop's steps. Without it the zero would be overwritten unseen.
         Steps(1);
         rb->mass = kNaN;
       },
       true},
      {"NaN query",
       [&] {
         RaycastHit hit;
         // Bad queries answer like a miss, with false or an empty list. Nothing is created here,
         // so the warning must come from the queries themselves.
         EXPECT_FALSE(Physics::Raycast({kNaN, 0, 0}, {0, 0, 1}, hit));
         EXPECT_TRUE(Physics::OverlapSphere({0, 0, 0}, kNaN).empty());
         EXPECT_FALSE(Physics::SphereCast({0, 0, 0}, -1, {0, 0, 1}, hit));
       },
       true},
      {"body deactivates itself in its own callback",
       [&] {
         MakeZone();
         GameObject* g = MakeSphereBody();
         g->AddComponent<OnFirstContact>()->fn = [](OnFirstContact& c, Collider&) {
           c.gameObject().SetActive(false);
         };
       },
       false},
      {"body destroys itself in its own callback",
       [&] {
         MakeZone();
         GameObject* g = MakeSphereBody();
         g->AddComponent<OnFirstContact>()->fn = [](OnFirstContact& c, Collider&) {
           c.world().Destroy(&c.gameObject());
           c.world().DestroyImmediate(c.GetComponent<Rigidbody>());
         };
       },
       false},
      {"the other collider destroyed inside a callback",
       [&] {
         GameObject* zone = MakeZone();
         // Recorders on both objects, added before and after the destroying component, listen to
         // the same contact, so a delivery may still be due when the collider is gone.
         zone->AddComponent<ContactRecorder>();
         GameObject* g = MakeSphereBody();
         g->AddComponent<ContactRecorder>();
         zone->AddComponent<OnFirstContact>()->fn = [](OnFirstContact& c, Collider& other) {
           c.world().DestroyImmediate(&other);
         };
         g->AddComponent<ContactRecorder>();
       },
       false},
      {"a collision callback removes its own body",
       [&] {
         // The box's near face is at 1.2 - 0.1 = 1.1 and the sphere reaches to 1.0. At speed 10 a
         // step covers 0.2, so the first step closes the gap of 0.1.
         GameObject* wall = Make("Wall", {0, 0, 1.2f});
         AddBox(wall, {4, 4, 0.2f});
         wall->AddComponent<ContactRecorder>();
         GameObject* g = Make("Bad", {0, 0, 0});
         AddSphere(g, 1);
         AddBody(g)->SetVelocity({0, 0, 10});
         g->AddComponent<OnFirstContact>()->fn = [](OnFirstContact& c, Collider&) {
           c.world().DestroyImmediate(c.GetComponent<Rigidbody>());
         };
         g->AddComponent<ContactRecorder>();
       },
       false},
      {"colliders destroyed while walking an overlap's results",
       [&] {
         GameObject* ship = Make("Ship", {0, 0, 0});
         AddBody(ship, true);
         for (float z : {1.0f, 2.0f}) AddSphere(Make("Part", {0, 0, z}, 0, &ship->transform()), 0.5f);
         AddSphere(Make("Rock", {0, 0, 3}), 0.5f);
         Steps(1);
         // The ship has no collider of its own, so radius 4 finds three: the parts at 1 and 2 and
         // the rock at 3.
         std::vector<Ref<Collider>> found = Physics::OverlapSphere({0, 0, 0}, 4);
         ASSERT_EQ(found.size(), 3u);
         // The first result's ship goes, taking its other part with it; the rock stays.
         std::vector<std::string> survivors;
         for (const Ref<Collider>& c : found) {
           // A Ref reads as null once its target is destroyed; this skips the part that went with
           // the ship.
           if (!c) continue;
           // Copied before the next line, which may destroy the object c refers to.
           survivors.push_back(c->gameObject().name());
           if (c->attachedRigidbody()) world.DestroyImmediate(&c->attachedRigidbody()->gameObject());
         }
         EXPECT_EQ(survivors, (std::vector<std::string>{"Part", "Rock"}));
         ASSERT_EQ(Physics::OverlapSphere({0, 0, 0}, 4).size(), 1u);
       },
       false},
      {"colliders destroyed while walking a ray's hits",
       [&] {
         for (float z : {2.0f, 4.0f, 6.0f}) AddSphere(Make("Target", {0, 0, z}), 0.5f);
         // No step has run since the spheres were added, so queries must see new colliders
         // straight away.
         std::vector<RaycastHit> hits = Physics::RaycastAll({0, 0, 0}, {0, 0, 1}, 10);
         ASSERT_EQ(hits.size(), 3u);
         // Which target this is does not matter; the checks ask that its own hit goes null while
         // the other two stay valid.
         world.DestroyImmediate(&hits[1].transform->gameObject());
         EXPECT_TRUE(hits[0].collider && hits[2].collider);
         EXPECT_FALSE(hits[1].collider || hits[1].transform);
         EXPECT_EQ(Physics::RaycastAll({0, 0, 0}, {0, 0, 1}, 10).size(), 2u);
       },
       false},
      {"a query from the exit of a collider being destroyed",
       [&] {
         GameObject* zone = MakeZone();
         SphereCollider* gone = MakeSphereBody()->GetComponent<SphereCollider>();
         // The exit needs a contact to end: these steps establish it before the collider is
         // destroyed.
         Steps(2);
         struct Asker : Component {
           int exits = 0;
           std::vector<Ref<Collider>> seen;
           void OnTriggerExit(Collider&) override {
             ++exits;
             seen = Physics::OverlapSphere({0, 0, 0}, 3);
           }
         };
         auto* asker = zone->AddComponent<Asker>();
         world.DestroyImmediate(gone);
         // Checked with no step in between: the exit has to be delivered inside DestroyImmediate.
         EXPECT_EQ(asker->exits, 1);
         ASSERT_EQ(asker->seen.size(), 1u);  // the zone itself, not the collider going away
         EXPECT_EQ(&asker->seen[0]->gameObject(), zone);
       },
       false},
      {"an exit re-enables the collider of an object being destroyed",
       [&] {
         MakeZone();
         GameObject* g = MakeSphereBody();
         struct Stubborn : Component {
           void OnTriggerExit(Collider&) override {
             auto* c = GetComponent<Collider>();
             c->SetEnabled(false);
             c->SetEnabled(true);
             if (auto* rb = GetComponent<Rigidbody>()) rb->SetEnabled(true);
           }
         };
         g->AddComponent<Stubborn>();
         Steps(2);
         // Taken as a difference because the zone and the witness have colliders in the count too.
         const int before = physics().colliderCount();
         world.DestroyImmediate(g);
         // The exit tries to put the collider back while its object is going. Were that accepted,
         // the count would not drop by one.
         EXPECT_EQ(physics().colliderCount(), before - 1);
       },
       false},
      {"a callback that throws",
       [&] {
         MakeZone();
         GameObject* g = MakeSphereBody();
         g->AddComponent<OnFirstContact>()->fn = [](OnFirstContact&, Collider&) {
           // Has to be caught and logged by the time Steps returns, since the witness checks come
           // after it.
           throw std::runtime_error("boom");
         };
       },
       true},
      {"query during a callback, collider added during a callback",
       [&] {
         MakeZone();
         GameObject* g = MakeSphereBody();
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
    // Acts may step the world themselves, so the distance is worked out from steps counted. With
    // none of their own, 10 steps at speed 5 give 1.0; one extra step gives 1.1.
    const uint64_t step0 = physics().stepCount();
    LogCapture logs;
    c.act();
    Steps(10);
    EXPECT_EQ(logs.Warnings() > 0, c.warns);
    const Vector3 p = witness->transform().position();
    EXPECT_NEAR(p.z, start.z + 5 * 0.02f * (physics().stepCount() - step0), 1e-4f);
    // Exact comparison works here: the witness has no velocity along x or y, so a difference means
    // the row leaked into it.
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
    // Roots alone, collected before anything is destroyed: a root takes its children with it, so
    // listed children would be dangling pointers by their turn.
    world.ForEachObject([&](GameObject& g) { if (!g.transform().parent()) all.push_back(&g); }, true);
    for (GameObject* g : all) world.DestroyImmediate(g);
    Steps(1);
  }
}

TEST_F(BadInputTest, HugeForcesAreClampedNotLost) {
  struct Case {
    const char* name;
    float mass;
    std::function<void(Rigidbody*)> push;
    bool spin;  // angular, not linear
  };
  // The impulse on the 1e-4 mass asks for 3e38 / 1e-4 = 3e42, which no float holds; the others
  // start from finite values whose squares overflow.
  const Case cases[] = {
      {"force beyond float squares", 1, [](Rigidbody* rb) { rb->AddForce({1e30f, 0, 0}); }, false},
      {"impulse on a feather", 1e-4f, [](Rigidbody* rb) { rb->AddForce({3e38f, 0, 0}, ForceMode::Impulse); }, false},
      {"velocity change near float max",
       1, [](Rigidbody* rb) { rb->AddForce({3e38f, 0, 0}, ForceMode::VelocityChange); }, false},
      {"huge torque", 1, [](Rigidbody* rb) { rb->AddTorque({1e30f, 0, 0}, ForceMode::Impulse); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* g = Make("Pushed", {0, 0, 0});
    AddSphere(g, 1);
    auto* rb = g->AddComponent<Rigidbody>();
    rb->useGravity = false;
    rb->angularDrag = 0;
    rb->mass = c.mass;
    Steps(1);
    LogCapture logs;
    c.push(rb);
    Steps(1);
    EXPECT_GT(logs.Warnings(), 0);
    // Along the push, at the limit: clamped, neither stopped nor infinite.
    const Vector3 v = c.spin ? rb->angularVelocity() : rb->velocity();
    // Read from the world, so the test follows whatever limits are set there. The tolerance scales
    // with them: a limit of 100 allows 0.01.
    const float limit = c.spin ? physics().maxAngularSpeed : physics().maxLinearSpeed;
    EXPECT_NEAR(v.x, limit, limit * 1e-4f);
    EXPECT_EQ(v.y, 0);
    EXPECT_EQ(v.z, 0);
    EXPECT_TRUE(g->transform().position().isFinite());
    world.DestroyImmediate(g);
  }
}

TEST_F(BadInputTest, WarningsAreNotRepeatedEveryStep) {
  LogCapture logs;
  SphereCollider* s = AddSphere(Make("Bad", {0, 0, 0}), -1);
  Steps(20);
  // Twenty steps with the same bad radius give one warning: it is reported once, not each time the
  // collider is passed over.
  EXPECT_EQ(logs.Warnings(), 1);
  s->radius = 2;  // fixed: it joins the simulation
  Steps(1);
  EXPECT_EQ(logs.Warnings(), 1);
  EXPECT_TRUE(Physics::CheckSphere({0, 0, 0}, 0.1f));
}

}  // namespace
}  // namespace zeph::test
