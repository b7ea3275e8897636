// Contacts: enter/stay/exit order, layers and the matrix, compound bodies, exits of colliders
// that go away, and the collision record.
#include <cmath>
#include <functional>

#include "physics_fixture.h"

namespace zeph::test {
namespace {

// The contact tests set the matrix entries of these layers themselves, so a test's result depends
// only on the pairs it names.
constexpr int kShips = 10, kStealth = 11, kSensor = 12;

using Log = std::vector<std::string>;

// The entries of a recorder between two steps (inclusive), as "step what".
Log Between(const ContactRecorder& r, uint64_t from, uint64_t to) {
  // The step number in front of each entry makes a comparison check timing as well as order: the
  // right callback one step late gives a different string.
  Log out;
  for (auto& e : r.log)
    if (e.step >= from && e.step <= to) out.push_back(std::to_string(e.step) + " " + e.what);
  return out;
}

// Builds the unbroken run of one contact: a single enter, a stay for each step strictly between, a
// single exit. Expected(4, 7, "Ship") gives enter at 4, stays at 5 and 6, exit at 7. With exit =
// enter + 1 there are no stays.
Log Expected(uint64_t enter, uint64_t exit, const std::string& other, const char* kind = "Trigger") {
  Log out{std::to_string(enter) + " " + kind + "Enter " + other};
  for (uint64_t s = enter + 1; s < exit; ++s) out.push_back(std::to_string(s) + " " + kind + "Stay " + other);
  out.push_back(std::to_string(exit) + " " + kind + "Exit " + other);
  return out;
}

class ContactsTest : public PhysicsTest {};

// The reach of 0.75 is the box's half width of 0.5 plus the sphere's radius of 0.25. One step
// outside the run the ship is at x = -0.8 (step 11) or 0.8 (step 19), so the exit comes in the
// first step that finds the pair apart.
TEST_F(ContactsTest, EnterStayExitInOrderAsABodyFliesThrough) {
  GameObject* zone = Make("Zone", {0, 0, 0});
  AddBox(zone, {1, 1, 1}, true);
  auto* zoneLog = zone->AddComponent<ContactRecorder>();
  GameObject* ship = Make("Ship", {-3, 0, 0});
  AddSphere(ship, 0.25f);
  AddBody(ship)->SetVelocity({10, 0, 0});  // 0.2 per step
  auto* shipLog = ship->AddComponent<ContactRecorder>();
  // Runs six steps past the exit, so an extra callback after step 19 would also fail the
  // comparisons.
  Steps(25);
  // Overlapping while x is within 0.75 of the centre: after steps 12 (x = -0.6) to 18 (x = 0.6).
  EXPECT_EQ(Between(*zoneLog, 0, 100), Expected(12, 19, "Ship"));
  // Both sides of the pair must hear the same steps, though only the ship has a body.
  EXPECT_EQ(Between(*shipLog, 0, 100), Expected(12, 19, "Zone"));
}

// Checks the order of callbacks within one step: exits first, then enters, then stays, whatever
// the order in which the objects were made.
TEST_F(ContactsTest, ExitsThenEntersThenStaysWithinAStep) {
  GameObject* zone = Make("Zone", {0, 0, 0});
  AddSphere(zone, 2, true);
  auto* zoneLog = zone->AddComponent<ContactRecorder>();
  // Created in this order so that pair order alone would put the stay first and the exit last.
  GameObject* stayer = Make("Stayer", {0, 0, 0});
  AddSphere(stayer, 0.5f);
  // The three visitors are kinematic, so they stay exactly where the test puts them and have no
  // solid contacts with each other.
  AddBody(stayer, true);
  GameObject* comer = Make("Comer", {10, 0, 0});
  AddSphere(comer, 0.5f);
  AddBody(comer, true);
  GameObject* leaver = Make("Leaver", {0, 1, 0});
  AddSphere(leaver, 0.5f);
  AddBody(leaver, true);
  Steps(1);
  // Comer is 10 away, beyond the combined radii of 2.5, so the first step enters the other two, in
  // creation order.
  EXPECT_EQ(Between(*zoneLog, 1, 1), (Log{"1 TriggerEnter Stayer", "1 TriggerEnter Leaver"}));
  // Both moves happen before the same step, so one dispatch holds all three kinds: Comer is now 1
  // from the centre and inside, Leaver 10 away and outside, and Stayer has not moved.
  comer->transform().SetPosition({1, 0, 0});
  leaver->transform().SetPosition({0, 10, 0});
  Steps(1);
  EXPECT_EQ(Between(*zoneLog, 2, 2),
            (Log{"2 TriggerExit Leaver", "2 TriggerEnter Comer", "2 TriggerStay Stayer"}));
}

// The same pair must be able to start a second contact after its first has ended. The ship is
// inside after steps 2 to 8 and again after steps 12 to 18. It leaves upwards at step 19, when y =
// 0.8 passes the reach of 0.75.
TEST_F(ContactsTest, ABodyFlyingInOutAndBackIn) {
  GameObject* zone = Make("Zone", {0, 0, 0});
  AddBox(zone, {1, 1, 1}, true);
  auto* zoneLog = zone->AddComponent<ContactRecorder>();
  GameObject* ship = Make("Ship", {-1, 0, 0});
  AddSphere(ship, 0.25f);
  Rigidbody* rb = AddBody(ship);
  rb->SetVelocity({10, 0, 0});  // 0.2 per step
  Steps(10);                    // x = 1: out on the far side since step 9 (x = 0.8)
  rb->SetVelocity({-10, 0, 0});
  Steps(5);  // back to x = 0: in again from step 12 (x = 0.6)
  rb->SetVelocity({0, 10, 0});
  Steps(10);  // up and out
  // Repeats in a row are folded into one entry, so this list checks the sequence of phases and not
  // how many stays each one had.
  Log names;
  for (auto& e : zoneLog->log)
    if (names.empty() || names.back() != e.what) names.push_back(e.what);
  EXPECT_EQ(names, (Log{"TriggerEnter Ship", "TriggerStay Ship", "TriggerExit Ship",
                        "TriggerEnter Ship", "TriggerStay Ship", "TriggerExit Ship"}));
  // Every enter has its exit, and nothing is heard while it is outside.
  int inside = 0;
  // The counter is 1 between an enter and its exit. The post-increment and post-decrement compare
  // the value before the event and then update it, so a second enter in a row or an exit without
  // an enter fails at that entry.
  for (auto& e : zoneLog->log) {
    if (e.what == "TriggerEnter Ship") {
      EXPECT_EQ(inside++, 0);
    } else if (e.what == "TriggerStay Ship") {
      EXPECT_EQ(inside, 1);
    } else if (e.what == "TriggerExit Ship") {
      EXPECT_EQ(inside--, 1);
    }
  }
  EXPECT_EQ(inside, 0);
}

// A resting contact must end when the layers stop colliding, even though neither object has been
// moved by the test.
TEST_F(ContactsTest, ATouchingBodyChangingLayerLetsGo) {
  struct Case {
    const char* name;
    std::function<void(PhysicsWorld&, GameObject* ball)> act;
  };
  // The first case moves the ball into a pair that is already ignored; the second leaves the
  // ball's layer alone and ignores the pair it is using.
  const Case cases[] = {
      {"ball moved to a layer that ignores the ground",
       [](PhysicsWorld&, GameObject* ball) { ball->SetLayer(kStealth); }},
      {"matrix changed at run time",
       [](PhysicsWorld& p, GameObject*) { p.IgnoreLayerCollision(kShips, kSensor); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again for each case because the second case's action writes to the same matrix. The
    // first pair must be ignored before the ball moves to it, the second must collide so that the
    // ball can come to rest.
    physics().IgnoreLayerCollision(kStealth, kSensor);
    physics().IgnoreLayerCollision(kShips, kSensor, false);
    GameObject* ground = Make("Ground", {0, -0.5f, 0}, kSensor);
    AddBox(ground, {20, 1, 20});
    // The ground's top is at y = 0 and the ball's radius is 0.5, so the ball starts just touching
    // it and has no fall to recover from.
    GameObject* ball = Make("Ball", {0, 0.5f, 0}, kShips);
    AddSphere(ball, 0.5f);
    ball->AddComponent<Rigidbody>();  // gravity on: it rests on the ground
    auto* ballLog = ball->AddComponent<ContactRecorder>();
    Steps(20);
    ASSERT_FALSE(ballLog->log.empty());
    EXPECT_EQ(ballLog->log.back().what, "CollisionStay Ground");
    EXPECT_NEAR(ball->transform().position().y, 0.5f, 0.05f);
    // Taken before the change, because the step counter runs on across the cases and the expected
    // step numbers have to be relative to it.
    const uint64_t changed = physics().stepCount();
    c.act(physics(), ball);
    Steps(1);
    // The whole log of that step is compared, so a stay next to the exit would fail too.
    EXPECT_EQ(Between(*ballLog, changed + 1, changed + 1), (Log{std::to_string(changed + 1) + " CollisionExit Ground"}));
    Steps(40);
    EXPECT_TRUE(Between(*ballLog, changed + 2, changed + 50).empty());
    EXPECT_LT(ball->transform().position().y, -1);  // fell through
    // The next case builds its ground and ball in the same places, so these must be gone at once
    // and not at the end of a frame.
    world.DestroyImmediate(ground);
    world.DestroyImmediate(ball);
  }
}

// Checks that a collider's world position and size come from the full chain of parents up to the
// body, including a plain object in between.
TEST_F(ContactsTest, CompoundChildrenUnderRotatedScaledAndNestedParents) {
  struct Case {
    const char* name;
    Vector3 bodyEuler;
    Vector3 bodyScale;
    Vector3 midLocal;   // a plain object between body and collider
    Vector3 leafLocal;  // the collider's object, under mid
    float radius;
    Vector3 expectedCentre;
    float expectedRadius;
  };
  // Expected centres are relative to the body. In the last case mid and leaf add up to (0, 1, 1),
  // the scale makes that (0, 2, 2), and the quarter turn about y carries z onto x, giving (2, 2,
  // 0). The radius 0.25 doubles to 0.5.
  const Case cases[] = {
      {"plain child", {}, {1, 1, 1}, {}, {0, 0, 2}, 0.5f, {0, 0, 2}, 0.5f},
      {"body turned right", {0, 90, 0}, {1, 1, 1}, {}, {0, 0, 2}, 0.5f, {2, 0, 0}, 0.5f},
      {"body scaled", {}, {2, 2, 2}, {}, {0, 0, 2}, 0.5f, {0, 0, 4}, 1},
      {"grandchild", {}, {1, 1, 1}, {0, 3, 0}, {0, 0, 1}, 0.5f, {0, 3, 1}, 0.5f},
      {"grandchild of a turned, scaled body", {0, 90, 0}, {2, 2, 2}, {0, 1, 0}, {0, 0, 1}, 0.25f,
       {2, 2, 0}, 0.5f},
  };
  const Vector3 bodyPos{10, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* body = Make("Body", bodyPos);
    body->transform().SetEulerAngles(c.bodyEuler);
    body->transform().SetLocalScale(c.bodyScale);
    Rigidbody* rb = AddBody(body, true);
    GameObject* mid = world.CreateGameObject("Mid");
    // With false the child keeps its local values instead of its world pose, so it takes on the
    // body's turn and scale. Keeping the world pose would cancel the very transforms under test.
    mid->transform().SetParent(&body->transform(), false);
    mid->transform().SetLocalPosition(c.midLocal);
    GameObject* leaf = world.CreateGameObject("Leaf");
    leaf->transform().SetParent(&mid->transform(), false);
    leaf->transform().SetLocalPosition(c.leafLocal);
    AddSphere(leaf, c.radius);
    Steps(1);
    const Vector3 centre = bodyPos + c.expectedCentre;
    // From above: the hit is the sphere's top at the expected centre and size.
    RaycastHit hit;
    // The ray starts 10 above the centre, so a sphere of radius 1 is hit at 9. A wrong height or
    // radius shifts the distance; a wrong sideways position shifts or loses the hit.
    ASSERT_TRUE(Physics::Raycast(centre + Vector3(0, 10, 0), {0, -1, 0}, hit, 20));
    EXPECT_EQ(hit.collider->gameObject().name(), "Leaf");
    EXPECT_EQ(hit.rigidbody.get(), rb);
    EXPECT_EQ(hit.transform.get(), &body->transform());
    EXPECT_NEAR(hit.distance, 10 - c.expectedRadius, 1e-4f);
    // And at the edge of the expected size.
    const auto touching = [&](float r) { return Physics::CheckSphere(centre + Vector3(0, 0, c.expectedRadius + 1), r); };
    // The probe's centre is 1 beyond the expected surface along z, so its own radius must exceed 1
    // to touch. The two radii pin the surface to within 0.001 from both sides.
    EXPECT_TRUE(touching(1.001f));
    EXPECT_FALSE(touching(0.999f));
    // Moving the body carries the child along.
    rb->MovePosition(bodyPos + Vector3(0, 0, 5));
    // MovePosition on the kinematic body is carried out by the step, so the ray has to wait for
    // it.
    Steps(1);
    ASSERT_TRUE(Physics::Raycast(centre + Vector3(0, 10, 5), {0, -1, 0}, hit, 20));
    EXPECT_NEAR(hit.distance, 10 - c.expectedRadius, 1e-4f);
    world.DestroyImmediate(body);
  }
}

// A jump in or out by setting the transform must give the same enter, stays and exit as a flight.
// The ship is placed inside after step 3 and outside after step 6.
TEST_F(ContactsTest, TeleportingInAndOutOfATrigger) {
  GameObject* zone = Make("Zone", {0, 0, 0});
  AddSphere(zone, 2, true);
  auto* zoneLog = zone->AddComponent<ContactRecorder>();
  GameObject* ship = Make("Ship", {10, 0, 0});
  AddCapsule(ship, 0.5f, 2);
  AddBody(ship, true);
  Steps(3);
  ship->transform().SetPosition({0, 1, 0});
  Steps(3);
  ship->transform().SetPosition({0, 10, 0});
  Steps(2);
  EXPECT_EQ(Between(*zoneLog, 0, 100), Expected(4, 7, "Ship"));
  // Static triggers do not report static colliders: it takes a body on one side.
  GameObject* rock = Make("Rock", {0, 0, 0});
  AddSphere(rock, 1);
  Steps(2);
  // The four entries are the ship's enter, two stays and exit. The rock lies wholly inside the
  // zone and has added none.
  EXPECT_EQ(zoneLog->log.size(), 4u);
}

TEST_F(ContactsTest, LayerChangesTakeEffectAtTheNextStep) {
  // Switches off trigger reports for this one pair, so the cloaked ship can stay inside the sensor
  // unheard.
  physics().layerMatrix().SetReportsTriggers(kStealth, kSensor, false);
  GameObject* sensor = Make("Sensor", {0, 0, 0}, kSensor);
  AddSphere(sensor, 5, true);
  auto* sensorLog = sensor->AddComponent<ContactRecorder>();
  GameObject* ship = Make("Ship", {1, 0, 0}, kShips);
  AddSphere(ship, 1, true);
  AddBody(ship);
  Steps(2);
  EXPECT_EQ(Between(*sensorLog, 0, 2), (Log{"1 TriggerEnter Ship", "2 TriggerStay Ship"}));

  ship->SetLayer(kStealth);  // cloak
  // Until the step, queries still see the ship where it was filed.
  EXPECT_TRUE(Physics::Raycast({1, 0, -5}, {0, 0, 1}, 10, 1u << kShips));
  // The ship has not moved, so this exit comes from the layer change alone.
  Steps(1);
  EXPECT_EQ(Between(*sensorLog, 3, 3), (Log{"3 TriggerExit Ship"}));
  // The sensor's sphere lies on this ray too, but its layer is not in the mask, so the answer
  // depends only on where the ship is filed.
  EXPECT_FALSE(Physics::Raycast({1, 0, -5}, {0, 0, 1}, 10, 1u << kShips));
  EXPECT_TRUE(Physics::Raycast({1, 0, -5}, {0, 0, 1}, 10, 1u << kStealth));
  Steps(2);
  EXPECT_TRUE(Between(*sensorLog, 4, 5).empty());

  ship->SetLayer(kShips);  // uncloak
  Steps(1);
  // After the silent steps the pair starts afresh with an enter, not a stay.
  EXPECT_EQ(Between(*sensorLog, 6, 6), (Log{"6 TriggerEnter Ship"}));
}

TEST_F(ContactsTest, MatrixDecidesWhichLayersCollide) {
  struct Case {
    const char* name;
    bool collide;
  };
  for (const Case& c : {Case{"colliding layers", true}, Case{"ignored layers", false}}) {
    SCOPED_TRACE(c.name);
    // Written in both cases, so neither depends on what the one before left in the matrix.
    physics().IgnoreLayerCollision(kShips, kStealth, !c.collide);
    GameObject* a = Make("A", {-2, 0, 0}, kShips);
    GameObject* b = Make("B", {2, 0, 0}, kStealth);
    AddSphere(a, 0.5f);
    AddSphere(b, 0.5f);
    Rigidbody* ra = AddBody(a);
    Rigidbody* rb = AddBody(b);
    ra->SetVelocity({5, 0, 0});
    rb->SetVelocity({-5, 0, 0});
    auto* logA = a->AddComponent<ContactRecorder>();
    // The spheres' surfaces are 3 apart and close at 10 per second, hence 0.3 s. At 0.02 s a step,
    // 40 steps are 0.8 s, which leaves plenty of time to separate again.
    Steps(40);  // they meet after about 0.3 s
    if (c.collide) {
      EXPECT_LT(a->transform().position().x, 0);  // bounced back
      ASSERT_FALSE(logA->log.empty());
      EXPECT_EQ(logA->log.front().what, "CollisionEnter B");
    } else {
      // Undisturbed flight for 0.8 s at 5 per second ends at x = 2; a contact on the way would
      // have changed the speed and missed this value.
      EXPECT_NEAR(a->transform().position().x, -2 + 5 * 0.8f, 1e-3f);  // flew through
      EXPECT_TRUE(logA->log.empty());
    }
    world.DestroyImmediate(a);
    world.DestroyImmediate(b);
  }
}

// One body with a solid hull in front and a trigger behind, each on its own child. The recorders
// on the body and on both children show who hears which contact.
TEST_F(ContactsTest, CompoundCollidersOnChildren) {
  GameObject* ship = Make("Ship", {0, 0, 0});
  Rigidbody* rb = AddBody(ship);
  auto* shipLog = ship->AddComponent<ContactRecorder>();
  GameObject* hull = Make("Hull", {0, 0, 1}, 0, &ship->transform());
  AddBox(hull, {1, 1, 2});
  auto* hullLog = hull->AddComponent<ContactRecorder>();
  GameObject* hitBox = Make("HitBox", {0, 0, -1}, 0, &ship->transform());
  AddSphere(hitBox, 0.5f, true);
  auto* hitLog = hitBox->AddComponent<ContactRecorder>();

  // The child colliders are the body's: a ray names the child collider and the body's transform.
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 5, 1}, {0, -1, 0}, hit, 10));
  EXPECT_EQ(hit.collider->gameObject().name(), "Hull");
  EXPECT_EQ(hit.transform.get(), &ship->transform());
  EXPECT_EQ(hit.rigidbody.get(), rb);
  EXPECT_EQ(hull->GetComponent<Collider>()->attachedRigidbody(), rb);

  // They move with it.
  rb->SetVelocity({0, 0, 5});
  Steps(10);  // 1 unit
  // The hull spans z = 0 to 2 at first and 1 to 3 after the move, so z = 2.9 is hit only if the
  // collider came along.
  ASSERT_TRUE(Physics::Raycast({0, 5, 2.9f}, {0, -1, 0}, hit, 10));
  EXPECT_EQ(hit.collider->gameObject().name(), "Hull");
  // The moved hit box spans z = -0.5 to 0.5 and lies under this ray, so triggers must be ignored
  // to show that the solid hull is no longer there.
  EXPECT_FALSE(Physics::Raycast({0, 5, -0.1f}, {0, -1, 0}, hit, 10, LayerMasks::All,
                                QueryTriggerInteraction::Ignore));

  // A trigger zone ahead: both children pass it; each child and the body's object hear it.
  GameObject* zone = Make("Zone", {0, 0, 8});
  AddBox(zone, {4, 4, 1}, true);
  // A wall further on: the hull hits it; collisions go to the body's object and the hull's.
  GameObject* wall = Make("Wall", {0, 0, 14});
  AddBox(wall, {4, 4, 1});
  // The hull's front has 10.5 to go from z = 3 to the wall's face at 13.5, about 105 steps at 0.1
  // each. The zone lies on the way, and the trailing hit box has passed it by then.
  Steps(150);
  // Searches the whole log, so these checks say that a callback came at some point, not when or
  // how often.
  auto has = [](const ContactRecorder* r, const std::string& what) {
    for (auto& e : r->log)
      if (e.what == what) return true;
    return false;
  };
  EXPECT_TRUE(has(hitLog, "TriggerEnter Zone"));
  EXPECT_TRUE(has(shipLog, "TriggerEnter Zone"));
  EXPECT_TRUE(has(hullLog, "TriggerEnter Zone"));
  EXPECT_FALSE(has(hullLog, "TriggerEnter HitBox"));  // parts of one body never meet
  EXPECT_TRUE(has(hullLog, "CollisionEnter Wall"));
  EXPECT_TRUE(has(shipLog, "CollisionEnter Wall"));
  // The hit box shares the body but is not the collider that struck, so a sibling's collision does
  // not reach its object.
  EXPECT_FALSE(has(hitLog, "CollisionEnter Wall"));
  // The wall's near face is at 13.5 and the hull reaches 2 ahead of the ship's origin, so the ship
  // can get to 11.5; 0.05 allows for slight penetration.
  EXPECT_LT(ship->transform().position().z, 14 - 0.5f - 2 + 0.05f);  // stopped at the wall
}

// A collider's body follows from its place in the hierarchy, so changing the parent must attach
// and detach it without any change to the collider itself.
TEST_F(ContactsTest, ReparentingAndMovingChildren) {
  GameObject* ship = Make("Ship", {0, 0, 0});
  Rigidbody* rb = AddBody(ship);
  GameObject* pod = Make("Pod", {5, 0, 0});
  AddSphere(pod, 0.5f);
  Steps(1);
  EXPECT_EQ(pod->GetComponent<Collider>()->attachedRigidbody(), nullptr);

  // Keeping the world pose leaves the pod at x = 5, where the ray below looks for it once the ship
  // has risen by 1.
  pod->transform().SetParent(&ship->transform(), true);  // now part of the ship
  Steps(1);
  EXPECT_EQ(pod->GetComponent<Collider>()->attachedRigidbody(), rb);
  rb->SetVelocity({0, 5, 0});
  Steps(10);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({5, 1, -5}, {0, 0, 1}, hit, 10));
  EXPECT_EQ(hit.transform.get(), &ship->transform());

  // Moving a child locally moves its collider at the next step.
  pod->transform().SetLocalPosition({-5, 0, 0});
  // The ship climbs another 0.1 during this step, which is why the rays are now at y = 1.1.
  Steps(1);
  EXPECT_FALSE(Physics::Raycast({5, 1.1f, -5}, {0, 0, 1}, hit, 10));
  EXPECT_TRUE(Physics::Raycast({-5, 1.1f, -5}, {0, 0, 1}, hit, 10));

  // Unparented again: static, and it stays where it is while the ship flies on.
  pod->transform().SetParent(nullptr, true);
  // The ship rises by a further 1 here. A pod still attached would be at y = 2.1, and with its
  // radius of 0.5 the ray at 1.1 would miss it.
  Steps(10);
  EXPECT_EQ(pod->GetComponent<Collider>()->attachedRigidbody(), nullptr);
  EXPECT_TRUE(Physics::Raycast({-5, 1.1f, -5}, {0, 0, 1}, hit, 10));
}

// However a collider or body goes away, the side that remains must hear exactly one exit. What the
// ship hears depends on whether its own recorder is still active.
TEST_F(ContactsTest, ACollidersDepartureProducesItsExits) {
  struct Case {
    const char* name;
    std::function<void(World&, GameObject* zone, GameObject* ship)> act;
    Log zoneHears, shipHears;
  };
  // A deactivated ship takes its recorder with it and hears nothing, while disabling or destroying
  // only the collider leaves the recorder listening.
  const Log exit{"TriggerExit Ship"}, exitZone{"TriggerExit Zone"};
  const Case cases[] = {
      {"ship collider disabled",
       [](World&, GameObject*, GameObject* s) { s->GetComponent<Collider>()->SetEnabled(false); }, exit,
       exitZone},
      {"zone collider disabled",
       [](World&, GameObject* z, GameObject*) { z->GetComponent<Collider>()->SetEnabled(false); }, exit,
       exitZone},
      {"ship deactivated", [](World&, GameObject*, GameObject* s) { s->SetActive(false); }, exit, {}},
      {"ship collider destroyed",
       [](World& w, GameObject*, GameObject* s) { w.DestroyImmediate(s->GetComponent<Collider>()); }, exit,
       exitZone},
      // Deleted at the end of the next frame, after that frame's step.
      {"ship destroyed at frame end", [](World& w, GameObject*, GameObject* s) { w.Destroy(s); },
       {"TriggerStay Ship", "TriggerExit Ship"}, {}},
      // Static against static: no contact any more.
      {"body removed", [](World& w, GameObject*, GameObject* s) { w.DestroyImmediate(s->GetComponent<Rigidbody>()); },
       exit, exitZone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* zone = Make("Zone", {0, 0, 0});
    AddSphere(zone, 3, true);
    auto* zoneLog = zone->AddComponent<ContactRecorder>();
    GameObject* ship = Make("Ship", {1, 0, 0});
    AddSphere(ship, 1);
    AddBody(ship);
    auto* shipLog = ship->AddComponent<ContactRecorder>();
    // The raw pointer cannot tell whether the ship survived the action; this reference tests false
    // once the recorder is destroyed.
    Ref<ContactRecorder> shipRef(shipLog);
    // Two steps give each side one enter and one stay, the two entries that the comparisons below
    // skip.
    Steps(2);
    c.act(world, zone, ship);
    // Three steps leave room for the deferred destruction, whose step still sends a stay, and
    // would show any callback repeated after the exit.
    Steps(3);
    const Log zoneAll = zoneLog->Names();
    EXPECT_EQ(Log(zoneAll.begin() + 2, zoneAll.end()), c.zoneHears);
    // False only for the ship destroyed at frame end, so that case's empty list is not compared.
    // The clean-up below uses the same test to avoid destroying the ship twice.
    if (shipRef) {
      const Log shipAll = shipLog->Names();
      EXPECT_EQ(Log(shipAll.begin() + 2, shipAll.end()), c.shipHears);
    }
    world.DestroyImmediate(zone);
    if (shipRef) world.DestroyImmediate(ship);
  }
}

// The ship stays 1 from the zone's centre throughout, well within reach. Turning the collider off
// must end the contact, and turning it on must begin a new one instead of resuming with a stay.
TEST_F(ContactsTest, ReEnablingEntersAgain) {
  GameObject* zone = Make("Zone", {0, 0, 0});
  AddSphere(zone, 3, true);
  auto* zoneLog = zone->AddComponent<ContactRecorder>();
  GameObject* ship = Make("Ship", {1, 0, 0});
  auto* col = AddSphere(ship, 1);
  AddBody(ship);
  Steps(1);
  col->SetEnabled(false);
  Steps(1);
  col->SetEnabled(true);
  Steps(1);
  EXPECT_EQ(zoneLog->Names(), (Log{"TriggerEnter Ship", "TriggerExit Ship", "TriggerEnter Ship"}));
}

// Each side gets the collision from its own point of view: the other object's references, and a
// normal and relative velocity that are mirrored between the two records.
TEST_F(ContactsTest, CollisionRecordOfABallLandingOnTheGround) {
  GameObject* ground = Make("Ground", {0, -0.5f, 0});
  AddBox(ground, {20, 1, 20});
  auto* groundLog = ground->AddComponent<ContactRecorder>();
  // The underside starts 0.5 above the ground's top at y = 0, so the ball has speed when it lands
  // and the relative velocity has a clear sign.
  GameObject* ball = Make("Ball", {0, 1, 0});
  AddSphere(ball, 0.5f);
  auto* rb = ball->AddComponent<Rigidbody>();  // gravity on
  auto* ballLog = ball->AddComponent<ContactRecorder>();
  Steps(50);
  ASSERT_FALSE(ballLog->log.empty());
  EXPECT_EQ(ballLog->log.front().what, "CollisionEnter Ground");
  EXPECT_EQ(ballLog->log.back().what, "CollisionStay Ground");
  EXPECT_EQ(groundLog->log.front().what, "CollisionEnter Ball");

  const Collision& first = ballLog->collisions.front();
  EXPECT_EQ(first.gameObject.get(), ground);
  EXPECT_EQ(first.collider.get(), ground->GetComponent<Collider>());
  // The ground has a collider but no body, so the reference is empty; the ground's own record
  // names the ball's body.
  EXPECT_FALSE(first.rigidbody);
  EXPECT_EQ(first.transform.get(), &ground->transform());
  // Asserted, not just expected, because the lines below read contact 0.
  ASSERT_GT(first.contactCount(), 0);
  EXPECT_NEAR(first.GetContact(0).normal.y, 1, 1e-3f);  // from the ground towards the ball
  EXPECT_NEAR(first.GetContact(0).point.y, 0, 0.05f);
  EXPECT_EQ(first.GetContact(0).thisCollider.get(), ball->GetComponent<Collider>());
  EXPECT_GT(first.relativeVelocity.y, 2.5f);  // the ground comes up at the falling ball
  const Collision& seenByGround = groundLog->collisions.front();
  EXPECT_EQ(seenByGround.rigidbody.get(), rb);
  EXPECT_NEAR(seenByGround.GetContact(0).normal.y, -1, 1e-3f);
  EXPECT_LT(seenByGround.relativeVelocity.y, -2.5f);
  EXPECT_NEAR(ball->transform().position().y, 0.5f, 0.05f);  // resting on it

  ball->transform().SetPosition({0, 5, 0});  // lifted off
  // At y = 5 the ball is far clear of the ground, so a single step must end the contact.
  Steps(1);
  EXPECT_EQ(ballLog->log.back().what, "CollisionExit Ground");
}

// The sphere overlaps the wall deeply from the start, but neither side can be pushed, so no
// collision is reported. Triggers differ: a kinematic body inside one is reported, as the
// teleporting test shows.
TEST_F(ContactsTest, KinematicAndStaticSolidsDoNotCollide) {
  GameObject* wall = Make("Wall", {0, 0, 0});
  AddBox(wall, {1, 1, 1});
  GameObject* mover = Make("Mover", {0, 0, 0.5f});
  AddSphere(mover, 0.5f);
  AddBody(mover, true);
  auto* log = mover->AddComponent<ContactRecorder>();
  Steps(3);
  EXPECT_TRUE(log->log.empty());
}

}  // namespace
}  // namespace zeph::test
