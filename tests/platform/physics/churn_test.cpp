// Churn: seeded random game code hammering one World for a few hundred steps — objects made,
// destroyed, disabled, re-parented, re-layered, resized (sometimes to nonsense), bodies switched
// between kinematic and dynamic, and callbacks that destroy, disable and query in the middle of
// the dispatch. After every step the physics must agree with the scene.
#include <cmath>
#include <limits>
#include <random>

#include "physics_fixture.h"
#include "platform/core/log.h"

namespace zeph::test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Does something rude to the scene from inside contact callbacks, chosen by the churn's dice.
class Meddler : public Component {
 public:
  std::mt19937* dice = nullptr;
  int* calls = nullptr;  // shared by all, so destroyed meddlers still count
  void OnTriggerEnter(Collider& o) override { Meddle(&o, false); }
  void OnTriggerStay(Collider& o) override { Meddle(&o, false); }
  void OnTriggerExit(Collider& o) override { Meddle(&o, true); }
  void OnCollisionEnter(const Collision& c) override { Meddle(c.collider.get(), false); }
  void OnCollisionStay(const Collision& c) override { Meddle(c.collider.get(), false); }
  void OnCollisionExit(const Collision& c) override { Meddle(c.collider.get(), true); }

 private:
  // An exit may come from inside the departing collider's own OnDisable, where the engine
  // allows no immediate destruction: there the dice skip the DestroyImmediate cases.
  void Meddle(Collider* other, bool exit) {
    if (calls) ++*calls;
    if (!dice) return;
    const unsigned roll = (*dice)() % 16;
    if (exit && (roll == 3 || roll == 8)) return;
    switch (roll) {
      case 0:  // objects only deferred from a contact callback; components may go at once
        if (other) world().Destroy(&other->gameObject());
        break;
      case 8:
        if (other) world().DestroyImmediate(other);
        break;
      case 1:
        if (other) other->SetEnabled(false);
        break;
      case 2:
        world().Destroy(&gameObject());
        break;
      case 3:
        if (auto* rb = GetComponent<Rigidbody>()) world().DestroyImmediate(rb);
        break;
      case 4:
        if (auto* c = GetComponent<Collider>()) c->SetEnabled(!c->enabled());
        break;
      case 5:
        gameObject().SetLayer(8 + static_cast<int>((*dice)() % 4));
        break;
      case 6: {
        for (auto& c : Physics::OverlapSphere(transform().position(), 3))
          if (c) (void)c->attachedRigidbody();
        RaycastHit hit;
        if (Physics::Raycast(transform().position(), {0, 0, 1}, hit, 20) && hit.transform)
          (void)hit.transform->position();
        break;
      }
      case 7:
        if (other) other->gameObject().SetActive(false);
        break;
      default:
        break;
    }
  }
};

class ChurnTest : public PhysicsTest {
 protected:
  std::mt19937 dice{20261223};
  std::vector<Ref<GameObject>> objects;
  int meddles = 0;
  int brokenParents = 0;

  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(dice); }
  int Pick(int n) { return static_cast<int>(dice() % static_cast<unsigned>(n)); }
  GameObject* Any() {
    std::erase_if(objects, [](const Ref<GameObject>& g) { return !g; });
    return objects.empty() ? nullptr : objects[Pick(static_cast<int>(objects.size()))].get();
  }
  Vector3 Somewhere() { return {Uniform(-6, 6), Uniform(-6, 6), Uniform(-6, 6)}; }

  void Create() {
    GameObject* parent = Pick(4) == 0 ? Any() : nullptr;
    GameObject* g = Make("Thing", Somewhere(), 8 + Pick(4), parent ? &parent->transform() : nullptr);
    const bool trigger = Pick(3) == 0;
    switch (Pick(3)) {
      case 0: AddSphere(g, Uniform(0.2f, 2), trigger); break;
      case 1: AddBox(g, {Uniform(0.1f, 3), Uniform(0.1f, 3), Uniform(0.05f, 3)}, trigger); break;
      default:
        AddCapsule(g, Uniform(0.2f, 1), Uniform(0, 4), static_cast<CapsuleDirection>(Pick(3)), trigger);
    }
    if (Pick(2) == 0) {
      Rigidbody* rb = AddBody(g, Pick(3) == 0);
      rb->useGravity = Pick(4) == 0;
      rb->freezeRotation = Pick(2) == 0;
      rb->SetVelocity(Somewhere());
    }
    if (Pick(3) == 0) {
      auto* m = g->AddComponent<Meddler>();
      m->dice = &dice;
      m->calls = &meddles;
    }
    objects.emplace_back(g);
  }

  void Act() {
    GameObject* g = Any();
    const int op = Pick(14);
    if (op <= 1 || !g) {
      Create();
      return;
    }
    Collider* c = g->GetComponent<Collider>();
    Rigidbody* rb = g->GetComponent<Rigidbody>();
    switch (op) {
      case 2: world.DestroyImmediate(g); break;
      case 3: world.Destroy(g); break;
      case 4: if (c) c->SetEnabled(!c->enabled()); break;
      case 5: g->SetLayer(8 + Pick(4)); break;
      case 6: {
        GameObject* p = Any();
        g->transform().SetParent(p && p != g && Pick(2) ? &p->transform() : nullptr, Pick(2) == 0);
        break;
      }
      case 7:
        if (auto* s = dynamic_cast<SphereCollider*>(c)) s->radius = Pick(5) == 0 ? (Pick(2) ? -1 : kNaN) : Uniform(0.1f, 3);
        if (auto* b = dynamic_cast<BoxCollider*>(c)) b->size = {Uniform(-0.5f, 3), Uniform(0.1f, 3), Uniform(0.1f, 3)};
        break;
      case 8: if (c) c->isTrigger = !c->isTrigger; break;
      case 9: if (rb) rb->isKinematic = !rb->isKinematic; break;
      case 10:
        if (rb) rb->SetVelocity(Pick(6) == 0 ? Vector3(kNaN, 0, 0) : Somewhere() * 5);
        if (rb && Pick(4) == 0) rb->AddForce({Uniform(-1e30f, 1e30f), 0, 0}, ForceMode::Impulse);
        if (rb && Pick(4) == 0) rb->MovePosition(Somewhere());
        break;
      case 11: g->SetActive(!g->activeSelf()); break;
      case 12:
        if (rb) world.DestroyImmediate(rb);
        else AddBody(g, Pick(2) == 0);
        break;
      default:
        physics().IgnoreLayerCollision(8 + Pick(4), 8 + Pick(4), Pick(2) == 0);
        g->transform().SetPosition(Pick(8) == 0 ? Vector3(0, kNaN, 0) : Somewhere());
        break;
    }
  }

  void Query() {
    RaycastHit hit;
    const Vector3 from = Somewhere() * 2;
    const Vector3 to = Somewhere();
    if (Physics::Linecast(from, to, hit)) {
      ASSERT_TRUE(hit.collider);
      ASSERT_TRUE(hit.transform);
      EXPECT_TRUE(hit.collider->isActiveAndEnabled());
      EXPECT_TRUE(std::isfinite(hit.distance));
      EXPECT_LE(hit.distance, (to - from).magnitude() + 1e-3f);
    }
    for (const RaycastHit& h : Physics::RaycastAll(from, to - from, 30)) ASSERT_TRUE(h.collider);
    for (const Ref<Collider>& c : Physics::OverlapSphere(Somewhere(), Uniform(0, 4))) {
      ASSERT_TRUE(c);
      EXPECT_TRUE(c->isActiveAndEnabled());
    }
    (void)Physics::SphereCast(from, Uniform(0, 1), to - from, hit, 30);
  }

  void CheckAgreement() {
    // The physics mirrors the components' enable/disable calls, wherever they sit.
    int colliders = 0, bodies = 0;
    for (Collider* c : world.FindObjectsOfType<Collider>(true))
      if (c->isActiveAndEnabled()) ++colliders;
    for (Rigidbody* rb : world.FindObjectsOfType<Rigidbody>(true)) {
      if (!rb->isActiveAndEnabled()) continue;
      ++bodies;
      ASSERT_TRUE(rb->position().isFinite()) << rb->gameObject().name();
      ASSERT_TRUE(rb->velocity().isFinite());
      // Transform and body agree after the step (up to what the transform's own math rounds),
      // unless game code broke a plain parent's transform, which physics cannot mend.
      if (!rb->transform().position().isFinite()) {
        ++brokenParents;
        continue;
      }
      // Under a parent far away the transform's world-local-world round trip costs float bits.
      float reach = 1 + rb->position().magnitude();
      for (Transform* t = rb->transform().parent(); t; t = t->parent()) reach += t->position().magnitude();
      EXPECT_LT((rb->position() - rb->transform().position()).magnitude(), 1e-5f * reach + 1e-4f)
          << rb->gameObject().name() << (rb->transform().parent() ? " (child)" : " (root)");
    }
    EXPECT_EQ(physics().colliderCount(), colliders);
    EXPECT_EQ(physics().bodyCount(), bodies);
  }
};

class ChurnSeeds : public ChurnTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(ChurnSeeds, RandomGameCodeNeverBreaksThePhysics) {
  dice.seed(GetParam());
  Log::SetConsole(false);
  for (int i = 0; i < 40; ++i) Create();
  for (int step = 0; step < 400 && !HasFatalFailure(); ++step) {
    SCOPED_TRACE(step);
    for (int k = 0; k < 3; ++k) Act();
    Query();
    Steps(1);
    CheckAgreement();
    // Keep the scene populated so that contacts keep happening.
    std::erase_if(objects, [](const Ref<GameObject>& g) { return !g; });
    while (objects.size() < 25) Create();
  }
  EXPECT_GT(meddles, 20);  // the callbacks really ran
  Log::SetConsole(true);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ChurnSeeds, ::testing::Values(20261223u, 7u, 1234567u));

}  // namespace
}  // namespace zeph::test
