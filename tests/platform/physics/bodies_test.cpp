// Bodies: velocities set by the game, forces, gravity and drag, kinematic moves, transforms
// and bodies agreeing, run-time size changes.
#include <cmath>
#include <cstring>
#include <functional>

#include "physics_fixture.h"
#include "platform/engine/templates.h"

namespace zeph::test {
namespace {

// Compares bits, not rotations: a change in the last digit fails, and so does 0 against -0. It
// serves tests where a rotation must not have been touched at all.
bool Same(Quaternion a, Quaternion b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

class BodiesTest : public PhysicsTest {};

// Sets its body's velocity every fixed step, as the game's flight and AI code does.
class VelocityDriver : public Component {
 public:
  Vector3 v;
  void FixedUpdate() override { GetComponent<Rigidbody>()->SetVelocity(v); }
};

TEST_F(BodiesTest, VelocitySetDirectlyMovesExactlyPerStep) {
  struct Case {
    const char* name;
    Vector3 v;
    bool everyStep;
    bool withColliders;
  };
  const Case cases[] = {
      {"set once", {1, 0, 0}, false, false},
      {"set every step", {0, -3.5f, 2}, true, false},
      {"fast, with a hit box and a hull", {123.25f, 0.5f, -7}, true, true},
      {"default drag, set once", {0, 0, 30}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Vector3 start{1, 2, 3};
    const Quaternion turn = Quaternion::Euler(10, 20, 30);
    GameObject* ship = Make("Ship", start);
    ship->transform().SetRotation(turn);
    // Read back from the transform, so rounding done by SetRotation itself is not counted as
    // drift.
    const Quaternion rot0 = ship->transform().rotation();
    Rigidbody* rb = AddBody(ship);
    if (c.withColliders) {
      AddBox(ship, {1, 1, 3});
      AddSphere(Make("HitBox", start, 0, &ship->transform()), 2, true);
    }
    if (c.everyStep)
      ship->AddComponent<VelocityDriver>()->v = c.v;
    else
      rb->SetVelocity(c.v);
    const int n = 50;
    Steps(n);
    const float dt = world.time().fixedDeltaTime;
    const Vector3 expected = start + c.v * (dt * n);
    const Vector3 p = ship->transform().position();
    // Rounding over fifty additions grows with the size of the coordinates, so the tolerance does
    // too. The fast row ends at x = 1 + 123.25 = 124.25 after one second and is allowed about
    // 0.00125.
    const float tol = 1e-5f * (1 + expected.magnitude());
    EXPECT_NEAR(p.x, expected.x, tol);
    EXPECT_NEAR(p.y, expected.y, tol);
    EXPECT_NEAR(p.z, expected.z, tol);
    EXPECT_TRUE(rb->velocity() == c.v);
    EXPECT_TRUE(Same(ship->transform().rotation(), rot0)) << "frozen rotation drifted";
    EXPECT_TRUE(rb->position() == p);
    world.DestroyImmediate(ship);
  }
}

TEST_F(BodiesTest, ForceModesChangeVelocityAtTheNextStep) {
  struct Case {
    ForceMode mode;
    float expected;  // velocity after one step, for 10 units on a 2 kg body
  };
  // Impulse and velocity change ignore the step length, and the mass counts in two of the four:
  // force gives 10 / 2 * 0.02 = 0.1, acceleration 0.2, impulse 5 and velocity change 10.
  const Case cases[] = {{ForceMode::Force, 10.0f / 2 * 0.02f},
                        {ForceMode::Acceleration, 10.0f * 0.02f},
                        {ForceMode::Impulse, 10.0f / 2},
                        {ForceMode::VelocityChange, 10.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    GameObject* go = Make("Body", {0, 0, 0});
    Rigidbody* rb = AddBody(go);
    rb->mass = 2;
    Steps(1);
    rb->AddForce({10, 0, 0}, c.mode);
    EXPECT_EQ(rb->velocity().x, 0);  // not before the step
    Steps(1);
    EXPECT_NEAR(rb->velocity().x, c.expected, 1e-5f);
    Steps(1);  // forces do not carry over
    EXPECT_NEAR(rb->velocity().x, c.expected, 1e-5f);
    world.DestroyImmediate(go);
  }
}

TEST_F(BodiesTest, GravityDragAndFrozenAxes) {
  GameObject* faller = Make("Faller", {0, 100, 0});
  auto* fall = faller->AddComponent<Rigidbody>();
  GameObject* dragged = Make("Dragged", {50, 0, 0});
  Rigidbody* drag = AddBody(dragged);
  drag->drag = 1;
  drag->SetVelocity({10, 0, 0});
  GameObject* rail = Make("Rail", {-50, 0, 0});
  Rigidbody* railed = AddBody(rail);
  railed->freezePositionY = true;
  railed->SetVelocity({1, 1, 0});
  Steps(1);
  // Drag divides by 1 + drag * dt: 10 / 1.02 = 9.8039. Multiplying by 1 - 0.02 would give 9.8,
  // which this tolerance rejects.
  EXPECT_NEAR(drag->velocity().x, 10 / (1 + 0.02f), 1e-4f);
  // Makes fifty steps of 0.02, one second in all, so the speed gained equals gravity itself and
  // the rail body moves its 1 unit along x.
  Steps(49);
  EXPECT_NEAR(fall->velocity().y, -9.81f, 1e-3f);
  EXPECT_NEAR(rail->transform().position().y, 0, 1e-6f);
  EXPECT_NEAR(rail->transform().position().x, -49, 1e-4f);
  physics().SetGravity({0, 0, -2});
  fall->SetVelocity({0, 0, 0});
  Steps(50);
  EXPECT_NEAR(fall->velocity().z, -2, 1e-3f);
  EXPECT_NEAR(fall->velocity().y, 0, 1e-6f);
  fall->useGravity = false;
  const Vector3 v = fall->velocity();
  Steps(5);
  EXPECT_TRUE(fall->velocity() == v);
}

TEST_F(BodiesTest, RotationFrozenPerAxis) {
  struct Case {
    const char* name;
    bool x, y, z;
    Vector3 expected;  // of a set angular velocity (1, 2, 3)
  };
  const Case cases[] = {
      {"free", false, false, false, {1, 2, 3}},
      {"Y frozen", false, true, false, {1, 0, 3}},
      {"X and Z frozen", true, false, true, {0, 2, 0}},
      {"all three", true, true, true, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* go = Make("Spinner", {0, 0, 0});
    // A sphere has the same inertia about every axis, so a free spin keeps its direction; with a
    // long shape the unfrozen row could wander from (1, 2, 3) by itself.
    AddSphere(go, 0.5f);
    auto* rb = go->AddComponent<Rigidbody>();
    rb->useGravity = false;
    rb->angularDrag = 0;
    rb->freezeRotationX = c.x;
    rb->freezeRotationY = c.y;
    rb->freezeRotationZ = c.z;
    rb->SetAngularVelocity({1, 2, 3});
    Steps(1);
    const Vector3 w = rb->angularVelocity();
    EXPECT_NEAR(w.x, c.expected.x, 1e-5f);
    EXPECT_NEAR(w.y, c.expected.y, 1e-5f);
    EXPECT_NEAR(w.z, c.expected.z, 1e-5f);
    const Quaternion q0 = go->transform().rotation();
    Steps(5);
    if (c.x && c.y && c.z) {
      EXPECT_TRUE(Same(go->transform().rotation(), q0));
    }
    world.DestroyImmediate(go);
  }
}

TEST_F(BodiesTest, NoStepsWhileTimeIsStopped) {
  GameObject* zone = Make("Zone", {0, 0, 0});
  AddSphere(zone, 1, true);
  auto* log = zone->AddComponent<ContactRecorder>();
  GameObject* ship = Make("Ship", {-2, 0, 0});
  AddSphere(ship, 0.5f);
  Rigidbody* rb = AddBody(ship);
  rb->SetVelocity({10, 0, 0});
  world.time().timeScale = 0;
  const uint64_t steps = physics().stepCount();
  Steps(20);
  // Steps goes through the world's clock: with a time scale of 0 no fixed step comes due, however
  // many are asked for.
  EXPECT_EQ(physics().stepCount(), steps);
  EXPECT_TRUE(ship->transform().position() == Vector3(-2, 0, 0));
  EXPECT_TRUE(log->log.empty());
  // Queries still answer, against the world as it stands.
  EXPECT_TRUE(Physics::Raycast({-2, 5, 0}, {0, -1, 0}, 10));
  world.time().timeScale = 1;
  Steps(10);  // 2 units: through the zone
  EXPECT_EQ(physics().stepCount(), steps + 10);
  EXPECT_NEAR(ship->transform().position().x, 0, 1e-4f);
  ASSERT_FALSE(log->log.empty());
  // Touching needs a distance of 1.5. At 0.2 per step the ship is 1.6 away after two steps and 1.4
  // after three, so the enter comes partway.
  EXPECT_EQ(log->log.front().what, "TriggerEnter Ship");
}

TEST_F(BodiesTest, AngularVelocityFollowsTheEngineConvention) {
  GameObject* top = Make("Top", {0, 0, 0});
  auto* rb = top->AddComponent<Rigidbody>();
  rb->useGravity = false;
  rb->angularDrag = 0;
  rb->SetAngularVelocity({0, Scalar::PI / 2, 0});  // a quarter turn per second about up
  Steps(50);
  // One second at this rate carries forward from +z to +x. The opposite sign convention would give
  // x = -1.
  const Vector3 f = top->transform().forward();
  EXPECT_NEAR(f.x, 1, 1e-3f);  // forward turned to the right, as Quaternion::Euler(0, 90, 0)
  EXPECT_NEAR(f.z, 0, 1e-3f);
  EXPECT_NEAR(rb->angularVelocity().y, Scalar::PI / 2, 1e-5f);
}

TEST_F(BodiesTest, KinematicAndStaticMovesByTransformAndMovePosition) {
  GameObject* gate = Make("Gate", {0, 0, 0});
  AddBox(gate, {1, 1, 1});
  GameObject* lift = Make("Lift", {10, 0, 0});
  AddSphere(lift, 0.5f);
  Rigidbody* rb = AddBody(lift, true);
  Steps(1);

  // A static collider moved by its transform is found at the new place after the step.
  gate->transform().SetPosition({0, 5, 0});
  RaycastHit hit;
  // Still hit at the old place: writing the transform does not reach the collider until a step or
  // SyncTransforms.
  EXPECT_TRUE(Physics::Raycast({0, 0, -5}, {0, 0, 1}, hit, 10));
  Physics::SyncTransforms();  // or at once, on request
  EXPECT_FALSE(Physics::Raycast({0, 0, -5}, {0, 0, 1}, hit, 10));
  EXPECT_TRUE(Physics::Raycast({0, 5, -5}, {0, 0, 1}, hit, 10));

  // MovePosition: there after the step, transform and body agreeing.
  rb->MovePosition({10, 3, 0});
  // MovePosition stores a target and the step carries it out, so the body has not moved here.
  EXPECT_TRUE(rb->position() == Vector3(10, 0, 0));
  Steps(1);
  EXPECT_TRUE(lift->transform().position() == Vector3(10, 3, 0));
  EXPECT_TRUE(rb->position() == Vector3(10, 3, 0));
  EXPECT_TRUE(Physics::Raycast({10, 3, -5}, {0, 0, 1}, hit, 10));

  // Moving the kinematic body's transform moves it too.
  lift->transform().SetPosition({-10, 0, 0});
  Steps(1);
  EXPECT_TRUE(rb->position() == Vector3(-10, 0, 0));
  EXPECT_TRUE(Physics::Raycast({-10, 0, -5}, {0, 0, 1}, hit, 10));

  // Teleports through the body take effect at once.
  rb->SetPosition({-20, 0, 0});
  EXPECT_TRUE(lift->transform().position() == Vector3(-20, 0, 0));
  // No step and no SyncTransforms since SetPosition: the query must already see the new place.
  EXPECT_TRUE(Physics::Raycast({-20, 0, -5}, {0, 0, 1}, hit, 10));
}

TEST_F(BodiesTest, DynamicMovePositionAndMoveRotationReachTheTransform) {
  struct Case {
    const char* name;
    Vector3 velocity;
    bool frozen;
    bool turn;
  };
  const Case cases[] = {
      {"at rest", {}, true, false},
      {"at rest, turned with rotation frozen", {}, true, true},
      {"at rest, turned, rotation free", {}, false, true},
      {"moving: velocity kept", {0, 0, 5}, true, false},
      {"moving and turned, rotation frozen (the planet's upright turn)", {0, 0, 5}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* go = Make("Ship", {0, 0, 0});
    AddSphere(go, 0.5f);
    Rigidbody* rb = AddBody(go);
    rb->freezeRotation = c.frozen;
    rb->angularDrag = 0;
    rb->SetVelocity(c.velocity);
    Steps(1);
    const Vector3 target{3, 4, 5};
    const Quaternion turn = Quaternion::Euler(0, 90, 0);
    rb->MovePosition(target);
    if (c.turn) rb->MoveRotation(turn);
    Steps(1);
    // The move is applied and the velocity still integrated in the same step. For the moving rows
    // that is 5 + 5 * 0.02 = 5.1 along z. Were the move turned into a velocity, the check below
    // that velocity is unchanged would fail.
    const Vector3 expected = target + c.velocity * world.time().fixedDeltaTime;
    EXPECT_TRUE(rb->position() == expected);
    EXPECT_TRUE(go->transform().position() == expected);
    EXPECT_TRUE(rb->velocity() == c.velocity);
    if (c.turn) {
      // Freezing holds back rotation from physics, not a turn asked for with MoveRotation.
      EXPECT_TRUE(rb->rotation() == turn);
      EXPECT_TRUE(go->transform().rotation() == turn);
    }
    RaycastHit hit;
    EXPECT_TRUE(Physics::Raycast(expected + Vector3(0, 5, 0), {0, -1, 0}, hit, 10));
    Steps(3);  // and stays there, transform and body agreeing
    EXPECT_TRUE(go->transform().position() == rb->position());
    world.DestroyImmediate(go);
  }
}

// Game code in one LateUpdate moves the transform; a later one in the same frame teleports the
// body through SetRotation or SetPosition (the planet's upright turn after a roll's slide).
class LateMove : public Component {
 public:
  // Empty or null means do nothing; the test clears it to stop the writes after one frame.
  std::function<void()> act;
  void LateUpdate() override {
    if (act) act();
  }
};
// A second component type gives the frame two LateUpdate calls. The test adds it after LateMove
// and relies on it running later.
class LateTeleport : public Component {
 public:
  std::function<void()> act;
  void LateUpdate() override {
    if (act) act();
  }
};

TEST_F(BodiesTest, TransformMoveInLateUpdateSurvivesALaterTeleportOfTheOtherHalf) {
  const Quaternion turn = Quaternion::Euler(0, 0, 30);
  const Vector3 slide{-0.3f, 0, 0};
  struct Case {
    const char* name;
    bool moveByTransform;  // else the transform is turned
    bool teleportRotation;  // else SetPosition
  };
  // The first two rows write different halves of the pose, and both writes must survive; the last
  // two write the same half twice, and the later write counts.
  const Case cases[] = {
      {"transform slid, then SetRotation", true, true},
      {"transform turned, then SetPosition", false, false},
      {"transform slid, then SetPosition: the teleport wins", true, false},
      {"transform turned, then SetRotation: the teleport wins", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* go = Make("Ship", {0, 79, 0});
    AddSphere(go, 0.5f);
    Rigidbody* rb = AddBody(go);
    rb->drag = 0;
    const Vector3 v{0, 0, 5};
    rb->SetVelocity(v);
    auto* mover = go->AddComponent<LateMove>();
    auto* teleporter = go->AddComponent<LateTeleport>();
    Steps(1);
    const Vector3 start = rb->position();
    const Quaternion startRot = rb->rotation();
    const Vector3 placed{0, 80, 0};
    mover->act = [&] {
      if (c.moveByTransform)
        go->transform().Translate(slide);
      else
        go->transform().SetRotation(turn);
    };
    teleporter->act = [&] {
      // Sets the rotation the body already has, so in the slide row the one visible effect it
      // could have is losing the slide.
      if (c.teleportRotation)
        rb->SetRotation(startRot);
      else
        rb->SetPosition(placed);
    };
    Steps(1);
    mover->act = nullptr;
    teleporter->act = nullptr;
    Steps(1);  // the step that follows the frame's LateUpdate
    // Each frame's step comes before its LateUpdate: the frame of the writes steps once from
    // the start, the next frame steps once from where the writes left the body.
    const Vector3 step = v * world.time().fixedDeltaTime;
    Vector3 wantPos = start + step;
    if (c.moveByTransform) wantPos += slide;
    // A position teleport replaces the frame's step and slide together. The slid row with
    // SetRotation ends at (-0.3, 79, 0.3): 0.1 along z from each of three steps. With SetPosition
    // it ends at (0, 80, 0.1).
    if (!c.teleportRotation) wantPos = placed;
    wantPos += step;
    // The turn survives in one row alone: turned by the transform, with a teleport that wrote just
    // the position.
    const Quaternion wantRot = (c.moveByTransform || c.teleportRotation) ? startRot : turn;
    EXPECT_LT(Vector3::Distance(rb->position(), wantPos), 1e-4f)
        << rb->position().x << " " << rb->position().y << " " << rb->position().z;
    EXPECT_LT(Quaternion::Angle(rb->rotation(), wantRot), 0.01f);
    EXPECT_TRUE(go->transform().position() == rb->position());
    EXPECT_LT(Vector3::Distance(rb->velocity(), v), 1e-4f) << "velocity kept";
    world.DestroyImmediate(go);
  }
}

TEST_F(BodiesTest, KinematicMovePositionPushesADynamicBody) {
  GameObject* pusher = Make("Pusher", {0, 0, 0});
  AddBox(pusher, {1, 1, 1});
  Rigidbody* k = AddBody(pusher, true);
  // The faces start 0.2 apart (0.5 and 0.7), so the first two moves may close the gap without
  // pushing.
  GameObject* crate = Make("Crate", {1.2f, 0, 0});
  AddBox(crate, {1, 1, 1});
  AddBody(crate);
  for (int i = 0; i < 20; ++i) {
    // Each target builds on the position the last step reached, so the pusher gets to x = 2 after
    // twenty steps only if every move was carried out.
    k->MovePosition(k->position() + Vector3(0.1f, 0, 0));
    Steps(1);
  }
  // The pusher's face ends at 2.5, so a pushed crate has its centre near 3 or beyond; left alone
  // it would still be at 1.2.
  EXPECT_GT(crate->transform().position().x, 2.5f);
}

TEST_F(BodiesTest, RadiusChangesTakeEffectAtTheNextStep) {
  GameObject* pulse = Make("Pulse", {0, 0, 0});
  SphereCollider* s = AddSphere(pulse, 1, true);
  AddBody(pulse, true);
  auto* log = pulse->AddComponent<ContactRecorder>();
  GameObject* ship = Make("Ship", {0, 0, 3});
  AddSphere(ship, 0.5f);
  Steps(2);
  EXPECT_TRUE(log->log.empty());
  // Radii 1.5, 2, 2.5 and 3 fall on steps 3 to 6, after the two above. These values and the 0.5
  // are exact in binary, so the loop does reach 3.0.
  for (float r = 1.5f; r <= 3.0f; r += 0.5f) {  // grows every frame, as the pulse skill does
    s->radius = r;
    Steps(1);
  }
  ASSERT_FALSE(log->log.empty());
  EXPECT_EQ(log->log.front().what, "TriggerEnter Ship");
  EXPECT_EQ(log->log.front().step, 5u);  // at radius 2.5 it touches the ship (2.5 away)
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 0, -10}, {0, 0, 1}, hit, 20));
  EXPECT_NEAR(hit.distance, 7, 1e-5f);  // radius 3 now
  // Boxes and capsules change size too.
  BoxCollider* b = AddBox(Make("Crate", {10, 0, 0}), {1, 1, 1});
  Steps(1);
  b->size = {4, 4, 4};
  // At height 1.5 the ray clears a box of size 1, whose top is at 0.5, and meets one of size 4,
  // whose top is at 2. The miss shows the new size waits for the step.
  EXPECT_FALSE(Physics::Raycast({10, 1.5f, -10}, {0, 0, 1}, hit, 20));
  Steps(1);
  ASSERT_TRUE(Physics::Raycast({10, 1.5f, -10}, {0, 0, 1}, hit, 20));
  EXPECT_NEAR(hit.distance, 8, 1e-5f);
}

TEST_F(BodiesTest, BodiesAddedAndRemovedAroundColliders) {
  GameObject* go = Make("Thing", {0, 0, 0});
  AddSphere(go, 0.5f);
  Steps(1);
  EXPECT_EQ(go->GetComponent<Collider>()->attachedRigidbody(), nullptr);
  Rigidbody* rb = AddBody(go);
  rb->SetVelocity({0, 10, 0});
  EXPECT_EQ(go->GetComponent<Collider>()->attachedRigidbody(), rb);
  Steps(10);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 2, -5}, {0, 0, 1}, hit, 10));
  EXPECT_EQ(hit.rigidbody.get(), rb);
  // Ten steps at speed 10 took it to y = 2. Without the body the collider must stay there, neither
  // moving on nor going back to where it was made.
  world.DestroyImmediate(rb);
  Steps(10);  // static again: it stays
  ASSERT_TRUE(Physics::Raycast({0, 2, -5}, {0, 0, 1}, hit, 10));
  EXPECT_FALSE(hit.rigidbody);
  EXPECT_EQ(physics().bodyCount(), 0);
  EXPECT_EQ(physics().colliderCount(), 1);
}

TEST_F(BodiesTest, TemplatesSetBodiesAndCollidersByField) {
  nlohmann::json doc = {
      {"name", "Mine"},
      {"layer", 9},
      {"components",
       {{{"type", "Rigidbody"}, {"mass", 3}, {"useGravity", false}, {"isKinematic", true}, {"freezeRotation", true}},
        {{"type", "SphereCollider"}, {"radius", 3}, {"isTrigger", true}, {"center", {0, 1, 0}}},
        {{"type", "CapsuleCollider"}, {"radius", 0.5}, {"height", 3}, {"direction", "Z"}},
        {{"type", "BoxCollider"}, {"size", {1, 2, 3}}, {"enabled", false}}}}};
  // Returns a message on failure; the assert prints it and stops before Instantiate would use a
  // template that was not added.
  const std::string error = world.templates().Add("Mine", doc, "mine.json");
  ASSERT_TRUE(error.empty()) << error;
  GameObject* mine = world.Instantiate("Mine", {0, 0, 0}, Quaternion::identity());
  ASSERT_NE(mine, nullptr);
  auto* rb = mine->GetComponent<Rigidbody>();
  ASSERT_NE(rb, nullptr);
  EXPECT_EQ(rb->mass, 3);
  EXPECT_TRUE(rb->isKinematic);
  EXPECT_EQ(mine->GetComponent<CapsuleCollider>()->direction, CapsuleDirection::Z);
  Steps(1);
  EXPECT_EQ(physics().colliderCount(), 2);  // the disabled box is not in
  RaycastHit hit;
  // At y = 1 the ray runs through the centre of the sphere, offset by its center field: 10 - 3 =
  // 7. The capsule lies along z at y = 0 with radius 0.5, so it is not in the way. The mask lets
  // through layer 9 alone, so a hit also shows the layer was set.
  ASSERT_TRUE(Physics::Raycast({0, 1, -10}, {0, 0, 1}, hit, 20, 1u << 9));
  EXPECT_NEAR(hit.distance, 7, 1e-5f);
  EXPECT_TRUE(hit.collider->isTrigger);
}

}  // namespace
}  // namespace zeph::test
