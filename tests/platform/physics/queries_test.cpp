// Queries: what a ray, a line, a swept sphere and an overlap sphere report, with masks and
// triggers, exactly at the edges.
#include <cmath>
#include <functional>
#include <thread>

#include "physics_fixture.h"

namespace zeph::test {
namespace {

// These are layer indices, not masks. Shift 1u by them to get the bit that a query mask needs.
constexpr int kTeam1Target = 8;
constexpr int kTeam2Target = 9;

// The tolerance applies to each axis on its own, not to the distance between the two points.
void ExpectNear(Vector3 a, Vector3 b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

class QueriesTest : public PhysicsTest {};

// The gate is 0.2 thick around z 5, so its front face is at 4.9, ahead of the wall's front at 9.
// Which of the two is reported shows whether the trigger counted.
TEST_F(QueriesTest, RayThatOnlyATriggerStops) {
  GameObject* gate = Make("Gate", {0, 0, 5}, kTeam1Target);
  AddBox(gate, {2, 2, 0.2f}, true);
  GameObject* wall = Make("Wall", {0, 0, 10}, kTeam1Target);
  AddSphere(wall, 1);
  const uint32_t mask = 1u << kTeam1Target;

  RaycastHit hit;
  // The direction has length 3, yet the distance below is 4.9 in world units. The query must
  // normalise the direction, otherwise the result would be a third of that.
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 3}, hit, 100, mask));
  EXPECT_EQ(hit.collider.get(), gate->GetComponent<Collider>());
  EXPECT_EQ(hit.transform.get(), &gate->transform());
  // The gate has no body, so the hit's rigidbody is empty and its transform is that of the
  // collider's own object.
  EXPECT_FALSE(hit.rigidbody);
  EXPECT_NEAR(hit.distance, 4.9f, 1e-5f);
  ExpectNear(hit.point, {0, 0, 4.9f});
  ExpectNear(hit.normal, {0, 0, -1});

  // The same ray told to ignore triggers goes through to the solid wall.
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100, mask, QueryTriggerInteraction::Ignore));
  EXPECT_EQ(hit.transform.get(), &wall->transform());
  EXPECT_NEAR(hit.distance, 9.0f, 1e-5f);

  // Short of the trigger, or beside it, nothing.
  EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 4.8f, mask));
  // The gate reaches 1 to each side, so a ray at x 1.5 passes it.
  EXPECT_FALSE(Physics::Raycast({1.5f, 0, 0}, {0, 0, 1}, hit, 8.0f, mask));
  // The global switch.
  physics().queriesHitTriggers = false;
  // Without an explicit trigger argument the query follows the switch just cleared and reaches the
  // wall. The explicit Collide below overrides the switch and finds the gate again.
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100, mask));
  EXPECT_EQ(hit.transform.get(), &wall->transform());
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100, mask, QueryTriggerInteraction::Collide));
  EXPECT_EQ(hit.transform.get(), &gate->transform());
}

TEST_F(QueriesTest, MasksExcludeFriendlyLayers) {
  // Two ships with trigger hit boxes on children; the hit reports the ship, not the box.
  auto ship = [&](const char* name, float z, int layer) {
    GameObject* root = Make(name, {0, 0, z});
    // The body sits on the root, and hit.transform is the transform of the body a collider belongs
    // to. That is how a hit on the child box leads to the ship.
    AddBody(root, true);
    // Only the box gets the team layer and the root stays on layer 0, so the mask is tested
    // against the layer of the collider's object.
    GameObject* box = Make(std::string(name) + "HitBox", {0, 0, z}, layer, &root->transform());
    AddBox(box, {2, 2, 2}, true);
    return root;
  };
  GameObject* friendly = ship("Team2Ship", 4, kTeam2Target);
  GameObject* enemy = ship("Team1Ship", 10, kTeam1Target);
  Steps(1);

  struct Case {
    const char* name;
    uint32_t mask;
    GameObject* expected;
  };
  // The line runs from z -5 to 20 and crosses both boxes, at 3 to 5 and at 9 to 11. The mask alone
  // therefore decides the result, and with both layers set the box at 3 comes first.
  const Case cases[] = {
      {"team-2 shot sees only team 1", 1u << kTeam1Target, enemy},
      {"team-1 shot sees only team 2", 1u << kTeam2Target, friendly},
      {"both layers: nearest", (1u << kTeam1Target) | (1u << kTeam2Target), friendly},
      {"no layer", 0, nullptr},
      {"other layers only", ~((1u << kTeam1Target) | (1u << kTeam2Target)), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RaycastHit hit;
    const bool got = Physics::Linecast({0, 0, -5}, {0, 0, 20}, hit, c.mask);
    ASSERT_EQ(got, c.expected != nullptr);
    // The remaining checks read the hit, which has no meaning when nothing was expected and
    // nothing found.
    if (!got) continue;
    EXPECT_EQ(hit.transform.get(), &c.expected->transform());
    EXPECT_EQ(hit.rigidbody.get(), c.expected->GetComponent<Rigidbody>());
    EXPECT_TRUE(hit.collider->isTrigger);
    EXPECT_EQ(hit.collider->gameObject().name(), c.expected->name() + "HitBox");
  }
}

TEST_F(QueriesTest, RaycastAllIsSortedAndSeesEachColliderOnce) {
  // The spheres are created out of order, so a result in creation order would fail the distance
  // check.
  const float zs[] = {9, 3, 6};
  for (float z : zs) AddSphere(Make("S" + std::to_string(int(z)), {0, 0, z}), 0.5f);
  // A body with two solids on the line: both are reported, with the body's transform.
  GameObject* body = Make("Body", {0, 0, 12});
  AddBody(body);
  AddSphere(Make("Front", {0, 0, 11}, 0, &body->transform()), 0.5f);
  AddSphere(Make("Back", {0, 0, 13}, 0, &body->transform()), 0.5f);

  std::vector<RaycastHit> hits = Physics::RaycastAll({0, 0, 0}, {0, 0, 1}, 50);
  ASSERT_EQ(hits.size(), 5u);
  // Each distance is the centre less the radius of 0.5: 3, 6 and 9 give 2.5, 5.5 and 8.5, and the
  // body's children at 11 and 13 give 10.5 and 12.5.
  const float expected[] = {2.5f, 5.5f, 8.5f, 10.5f, 12.5f};
  for (size_t i = 0; i < hits.size(); ++i) EXPECT_NEAR(hits[i].distance, expected[i], 1e-4f) << i;
  EXPECT_EQ(hits[3].collider->gameObject().name(), "Front");
  EXPECT_EQ(hits[4].collider->gameObject().name(), "Back");
  EXPECT_EQ(hits[3].transform.get(), &body->transform());
  EXPECT_EQ(hits[4].transform.get(), &body->transform());
}

TEST_F(QueriesTest, OverlapSphereAtExactRadii) {
  struct Case {
    const char* name;
    std::function<void(GameObject*)> add;
    Vector3 position;
    Vector3 euler;
    float touching;  // query radius at which the shape is just touched
  };
  // The touching radius is the distance from the origin to the nearest surface. The scaled sphere
  // has radius 0.5 * 2 = 1, so 4 - 1 = 3. The capsule below ends 2 above its centre, so 6 - 2 = 4.
  // The turned box has its side of 4 along X, so 5 - 2 = 3. The offset box is centred at 3 + 2 =
  // 5, so 5 - 1 = 4.
  const Case cases[] = {
      {"sphere", [&](GameObject* g) { AddSphere(g, 1); }, {3, 0, 0}, {}, 2},
      {"scaled sphere", [&](GameObject* g) { AddSphere(g, 0.5f); g->transform().SetLocalScale({2, 2, 2}); },
       {0, 0, -4}, {}, 3},
      {"upright capsule beside", [&](GameObject* g) { AddCapsule(g, 0.5f, 4); }, {0, 0, 4}, {}, 3.5f},
      {"upright capsule below", [&](GameObject* g) { AddCapsule(g, 0.5f, 4); }, {0, -6, 0}, {}, 4},
      {"capsule along X", [&](GameObject* g) { AddCapsule(g, 1, 6, CapsuleDirection::X); }, {-8, 0, 0}, {}, 5},
      {"box face", [&](GameObject* g) { AddBox(g, {2, 4, 2}); }, {0, 5, 0}, {}, 3},
      {"box turned 90", [&](GameObject* g) { AddBox(g, {2, 4, 2}); }, {5, 0, 0}, {0, 0, 90}, 3},
      {"box with centre offset", [&](GameObject* g) { AddBox(g, {2, 2, 2})->center = {0, 0, 2}; },
       {0, 0, 3}, {}, 4},
      {"trigger box", [&](GameObject* g) { AddBox(g, {1, 1, 1}, true); }, {0, 0, -2.5f}, {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* g = Make(c.name, c.position);
    g->transform().SetEulerAngles(c.euler);
    c.add(g);
    Steps(1);
    // Looks for this one object among the results, so the answer depends on the radius alone.
    auto found = [&](float r) {
      for (auto& col : Physics::OverlapSphere({0, 0, 0}, r))
        if (&col->gameObject() == g) return true;
      return false;
    };
    // Contact is inclusive: a query that exactly touches the surface counts, and one 0.001 shorter
    // does not.
    EXPECT_TRUE(found(c.touching));
    EXPECT_TRUE(found(c.touching + 0.001f));
    EXPECT_FALSE(found(c.touching - 0.001f));
    EXPECT_EQ(Physics::CheckSphere({0, 0, 0}, c.touching, LayerMasks::All), true);
    // CheckSphere answers for any collider in range, so a shape left behind could make a later
    // case pass.
    world.DestroyImmediate(g);
  }
}

// The surfaces are 1, 2.5 and 3 away and the centres 2, 3 and 4, so both measures give the order
// Near, Mid, Far. The objects are created in a different order.
TEST_F(QueriesTest, OverlapSphereFiltersAndOrdersNearestFirst) {
  GameObject* far = Make("Far", {0, 0, 4});
  AddSphere(far, 1);
  GameObject* near = Make("Near", {0, 2, 0}, kTeam1Target);
  AddSphere(near, 1, true);
  GameObject* mid = Make("Mid", {3, 0, 0}, kTeam1Target);
  AddBox(mid, {1, 1, 1});
  auto names = [](const std::vector<Ref<Collider>>& v) {
    std::vector<std::string> n;
    for (auto& c : v) n.push_back(c->gameObject().name());
    return n;
  };
  EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 0}, 5)), (std::vector<std::string>{"Near", "Mid", "Far"}));
  // Far is on the default layer 0, so the mask drops it.
  EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 0}, 5, 1u << kTeam1Target)),
            (std::vector<std::string>{"Near", "Mid"}));
  // Near is the one trigger here, so Ignore removes it although it is the closest.
  EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 0}, 5, LayerMasks::All, QueryTriggerInteraction::Ignore)),
            (std::vector<std::string>{"Mid", "Far"}));
}

// The shot of the game: each fixed step it moves, then tests the segment since its last position.
class SegmentShot : public Component {
 public:
  float speed = 0;
  uint32_t mask = LayerMasks::All;
  std::vector<std::string> hits;
  std::vector<Vector3> positions;
  // Moves first, then casts from the previous end point to the new one, so consecutive segments
  // join without a gap. The end point is saved after the cast, since saving it earlier would leave
  // a segment of no length.
  void FixedUpdate() override {
    Transform& t = transform();
    t.SetPosition(t.position() + t.forward() * speed * world().time().fixedDeltaTime);
    RaycastHit hit;
    // The first step has no previous position and is not tested. The cast gives one hit, so a
    // solid in front of a trigger within the mask means nothing is recorded for that step.
    if (has2pos_ && Physics::Linecast(lastpos_, t.position(), hit, mask) && hit.collider->isTrigger)
      hits.push_back(hit.transform->gameObject().name());
    lastpos_ = t.position();
    has2pos_ = true;
    positions.push_back(lastpos_);
  }

 private:
  Vector3 lastpos_;
  // Stays false until the first step has stored a position in lastpos_.
  bool has2pos_ = false;
};

TEST_F(QueriesTest, LineCastFromThePreviousPositionFindsAThinTrigger) {
  struct Case {
    const char* name;
    float speed;      // units per second (0.02 s per step)
    float thickness;  // of the target's hit box along the flight
    float targetSpeed;
  };
  // At 0.02 s per step the shots advance 1.5, 10 and 3 units, far more than the boxes are thick.
  // Around the target at 20.37 they stop at 19.5 and 21, at 20 and 30, and at 18 and 21. The
  // moving target drifts 0.06 a step, about 0.42 by the seventh, still within the box's half width
  // of 1.
  const Case cases[] = {
      {"fast shot, thin box", 75, 0.1f, 0},
      {"very fast shot, very thin box", 500, 0.01f, 0},
      {"target crossing the line", 150, 0.05f, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* ship = Make("Target", {0, 0, 20.37f});
    Rigidbody* rb = AddBody(ship);
    rb->SetVelocity({c.targetSpeed, 0, 0});
    GameObject* box = Make("HitBox", {0, 0, 20.37f}, kTeam1Target, &ship->transform());
    AddBox(box, {2, 2, c.thickness}, true);
    GameObject* shotGo = Make("Shot", {0, 0, 0});
    auto* shot = shotGo->AddComponent<SegmentShot>();
    shot->speed = c.speed;
    shot->mask = 1u << kTeam1Target;
    // Enough steps to fly about 40 units, well past the target. At speed 75 that is 26 + 2 = 28,
    // where the extra steps make up for the fraction cut off by the cast.
    const int steps = static_cast<int>(40 / (c.speed * 0.02f)) + 2;
    Steps(steps);
    // Exactly one entry: the segments after the crossing start behind the box and must not report
    // it again.
    EXPECT_EQ(shot->hits, (std::vector<std::string>{"Target"}));
    // No step ever ended inside the box: only the segment test can find it.
    const float z = box->transform().position().z;
    for (Vector3 p : shot->positions) EXPECT_GT(std::fabs(p.z - z), c.thickness / 2);
    world.DestroyImmediate(ship);
    world.DestroyImmediate(shotGo);
  }
}

TEST_F(QueriesTest, SphereCastAgainstFacesEdgesAndCurves) {
  struct Case {
    const char* name;
    std::function<void(GameObject*)> add;
    Vector3 origin;
    float distance;
    Vector3 point;
    Vector3 normal;
  };
  const float h = std::sqrt(0.25f - 0.0625f);  // 0.5 radius meeting an edge 0.25 off its path
  // The distance is how far the sphere's centre travels, so the plain sphere gives 10 - 1 - 0.5 =
  // 8.5. In the edge case the centre passes 0.25 outside the edge at x 1 and stops h = 0.433
  // before the face at 9, about 8.567. The normal points from the edge to the centre: (0.25, 0,
  // -0.433) / 0.5.
  const Case cases[] = {
      {"sphere", [&](GameObject* g) { AddSphere(g, 1); }, {0, 0, 0}, 8.5f, {0, 0, 9}, {0, 0, -1}},
      {"box face", [&](GameObject* g) { AddBox(g, {2, 2, 2}); }, {0.5f, 0, 0}, 8.5f, {0.5f, 0, 9}, {0, 0, -1}},
      {"box edge", [&](GameObject* g) { AddBox(g, {2, 2, 2}); }, {1.25f, 0, 0}, 9 - h, {1, 0, 9},
       {0.5f, 0, -h / 0.5f}},
      {"capsule side", [&](GameObject* g) { AddCapsule(g, 1, 4); }, {0, 0.5f, 0}, 8.5f, {0, 0.5f, 9},
       {0, 0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* g = Make(c.name, {0, 0, 10});
    c.add(g);
    RaycastHit hit;
    ASSERT_TRUE(Physics::SphereCast(c.origin, 0.5f, {0, 0, 1}, hit, 50));
    EXPECT_EQ(hit.transform.get(), &g->transform());
    EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
    ExpectNear(hit.point, c.point);
    ExpectNear(hit.normal, c.normal);
    // A sphere that starts overlapping the shape does not report it.
    EXPECT_FALSE(Physics::SphereCast({c.origin.x, c.origin.y, 9.5f}, 0.5f, {0, 0, 1}, hit, 50));
    // Nor one that passes beside it.
    EXPECT_FALSE(Physics::SphereCast(c.origin + Vector3(3.1f, 0, 0), 0.5f, {0, 0, 1}, hit, 50));
    world.DestroyImmediate(g);
  }
}

// B is created first but lies farther away. A's box begins at x 0.3, so a thin ray along the axis
// would miss it, while the 0.5 sphere catches its edge after about 3.1 units. B follows at 8 - 1 -
// 0.5 = 6.5.
TEST_F(QueriesTest, SphereCastAllIsSorted) {
  AddSphere(Make("B", {0, 0, 8}), 1);
  AddBox(Make("A", {0.8f, 0, 4}), {1, 1, 1});
  auto hits = Physics::SphereCastAll({0, 0, 0}, 0.5f, {0, 0, 1}, 20);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].transform->gameObject().name(), "A");
  EXPECT_EQ(hits[1].transform->gameObject().name(), "B");
  EXPECT_LT(hits[0].distance, hits[1].distance);
}

// The origin is at the centre of Around, whose far side is not reported either. The ray goes on to
// Ahead, whose front is at 6 - 1 = 5.
TEST_F(QueriesTest, RayStartingInsideReportsNothingFromThatCollider) {
  AddSphere(Make("Around", {0, 0, 0}), 2);
  AddSphere(Make("Ahead", {0, 0, 6}), 1);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 20));
  EXPECT_EQ(hit.transform->gameObject().name(), "Ahead");
  EXPECT_NEAR(hit.distance, 5, 1e-5f);
}

TEST_F(QueriesTest, DegenerateCastsFindNothing) {
  AddSphere(Make("Ball", {0, 0, 3}), 1);
  RaycastHit hit;
  // A zero direction cannot be normalised, so the query has to return false instead of working
  // with it.
  EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 0}, hit));  // no direction
  EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 0));
  EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, -5));
  EXPECT_FALSE(Physics::Linecast({0, 0, 0}, {0, 0, 0}, hit));
  EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));  // infinite distance
  EXPECT_TRUE(Physics::SphereCast({0, 0, -3}, 0, {0, 0, 1}, hit, 10));  // radius 0: a ray
  // From z -3 to the ball's front at 2 is 5 units.
  EXPECT_NEAR(hit.distance, 5, 1e-5f);
}

TEST_F(QueriesTest, OutsideAWorldFindsNothing) {
  AddSphere(Make("Ball", {0, 0, 3}), 1);
  // Starts as true, so the false checked below can only come from the query on the other thread.
  bool hitOutside = true;
  std::thread([&] {  // World::Current() is per thread
    RaycastHit hit;
    hitOutside = Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit);
  }).join();
  EXPECT_FALSE(hitOutside);
  // The same ray hits on the test's own thread, which shows the ball was there to be found.
  EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}));
}

}  // namespace
}  // namespace zeph::test
