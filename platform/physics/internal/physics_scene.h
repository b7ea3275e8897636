// Internal: the Bullet world behind PhysicsWorld, and the records tying it to components.
//
// Bullet objects: a body's solid colliders form one btRigidBody (a compound when there are
// several or one is offset); every trigger and every static solid collider has an object of
// its own (a trigger on a body follows the body). Contacts: solid pairs are found by Bullet's
// step at the start-of-step poses; trigger pairs by a second pass over the pairs after the
// poses moved, so triggers report where things are when the step ends.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "platform/physics/internal/geometry.h"
#include "platform/physics/internal/records.h"
#include "platform/physics/physics_types.h"

namespace zeph {
class World;
class PhysicsWorld;
class Collider;
class Rigidbody;
class Component;
}  // namespace zeph

namespace zeph::detail {

class SceneDispatcher;
class SceneWorld;
class PairFilter;

class PhysicsScene {
 public:
  PhysicsScene(World& world, PhysicsWorld& owner);
  ~PhysicsScene();
  PhysicsScene(const PhysicsScene&) = delete;
  PhysicsScene& operator=(const PhysicsScene&) = delete;

  // ---- registration (component OnEnable / OnDisable)
  void AddCollider(Collider& c);
  void RemoveCollider(Collider& c);
  void AddBody(Rigidbody& rb);
  void RemoveBody(Rigidbody& rb);

  // ---- stepping
  void Step(float dt);
  void SyncTransforms();
  // Builds what was registered since the last step, so queries see it.
  void Flush();

  // ---- bodies (Rigidbody API)
  void Teleport(BodyRec& b, Vector3 p, Quaternion q);
  // A transform move made by game code since the last step goes into the body now, so a teleport
  // of one half (position or rotation) does not undo a move of the other.
  void TakeTransformMove(BodyRec& b);

  // ---- settings
  Vector3 gravity() const { return gravity_; }
  void SetGravity(Vector3 g);

  // ---- queries (direction unit length, distance finite and clamped by the caller)
  struct Filter {
    uint32_t mask;
    bool triggers;
  };
  struct Found {
    CastHit hit;
    ColliderRec* rec;
  };
  bool CastClosest(Vector3 origin, Vector3 dir, float maxT, float radius, Filter f, Found& out);
  void CastAll(Vector3 origin, Vector3 dir, float maxT, float radius, Filter f,
               std::vector<Found>& out);
  void Overlap(Vector3 center, float radius, Filter f, std::vector<ColliderRec*>& out,
               bool firstOnly);

  int bodyCount() const { return static_cast<int>(bodies_.size()); }
  int colliderCount() const { return static_cast<int>(colliders_.size()); }
  uint64_t stepCount() const { return step_; }

  // The body a collider belongs to (simulated or not).
  static Rigidbody* BodyOf(const Collider& c);

 private:
  friend class SceneDispatcher;
  friend class PairFilter;

  // ---- records (scene_registry.cpp)
  void Home(ColliderRec& r);
  void Unhome(ColliderRec& r);
  void Rehome(ColliderRec& r);
  BodyRec* FindOwner(const ColliderRec& r) const;
  void CreateBody(BodyRec& b);
  void AdoptColliders(BodyRec& b);
  void MarkBodyDirty(BodyRec& b);
  void RebuildBody(BodyRec& b);
  void RebuildDirtyBodies();
  void CreateSingle(ColliderRec& r);
  void DestroySingle(ColliderRec& r);
  void UpdateShape(ColliderRec& r, const ShapeDesc& d);
  bool BuildShape(ColliderRec& r, const ShapeDesc& d);
  void PoseSingle(ColliderRec& r);
  void RefreshTag(ColliderRec& r);
  void RefreshBodyTag(BodyRec& b);
  void UpdateMass(BodyRec& b);
  void ApplyGravity(BodyRec& b);
  void Readd(btCollisionObject* o);
  void RefilterAll();
  void PlaceMembers(BodyRec& b, bool updateBounds);
  bool ComputeLocal(const ColliderRec& r, Vector3& p, Quaternion& q) const;
  void ApplyLocal(ColliderRec& r);

  // ---- step (scene_step.cpp)
  void CheckColliders();
  void UpdateStatic(ColliderRec& r);
  void ApplySettings(BodyRec& b, float dt);
  void PushBodies(float dt, bool withForces);
  void PullBodies();
  void PullBody(BodyRec& b);
  bool FollowTransform(BodyRec& b);
  void StepFreeBodies(float dt);

  // ---- contacts (scene_contacts.cpp)
  struct PairKey {
    uint64_t a, b;
    bool operator==(const PairKey& o) const { return a == o.a && b == o.b; }
    bool operator<(const PairKey& o) const { return a != o.a ? a < o.a : b < o.b; }
  };
  struct PairKeyHash {
    size_t operator()(const PairKey& k) const {
      return static_cast<size_t>(k.a * 0x9E3779B97F4A7C15ull ^ (k.b + 0x632BE59BD9B4E019ull));
    }
  };
  struct PairState {
    Ref<Collider> a, b;  // a has the lower id
    bool trigger = false;
    uint64_t seen = 0;
    uint64_t gen = 0;
  };
  struct Sample {
    Vector3 point;
    Vector3 normal;  // from b towards a
    float separation;
    float impulse;
  };
  struct Current {
    PairKey key{};
    ColliderRec* a = nullptr;
    ColliderRec* b = nullptr;
    bool trigger = false;
    int first = 0, count = 0;  // samples
    Vector3 velA, velB;
  };
  enum class EventKind : uint8_t { Exit, Enter, Stay };
  struct Event {
    EventKind kind = EventKind::Stay;
    bool trigger = false;
    PairKey key{};
    uint64_t gen = 0;
    Ref<Collider> a, b;  // exits only (the pair is gone from the table)
    int first = 0, count = 0;
    Vector3 velA, velB;
  };

  static void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& d,
                           const btDispatcherInfo& info);
  static bool PairAllowed(const ObjectTag& a, const ObjectTag& b);
  bool CollidersAllowed(const ColliderRec& a, const ColliderRec& b) const;
  ColliderRec* ColliderOf(const btCollisionObject* o, int index) const;
  void TriggerPass();
  void CollectSolids();
  void ReadTriggerManifolds(btBroadphasePair& pair);
  void PruneChildPairs(btBroadphasePair& pair);
  void DiffAndDispatch();
  std::vector<Event> ExtractPairsOf(uint64_t id);
  void Dispatch(const std::vector<Event>& events, const std::vector<Sample>& samples);
  void DispatchOne(const Event& e, const std::vector<Sample>& samples);
  void Deliver(Collider& self, Collider& other, const Event& e,
               const std::vector<Sample>& samples, bool selfIsA);

  // ---- state
  World& world_;
  PhysicsWorld& owner_;
  std::vector<std::unique_ptr<ColliderRec>> colliders_;
  std::vector<std::unique_ptr<BodyRec>> bodies_;
  std::vector<ColliderRec*> unhomed_;
  std::vector<BodyRec*> unbuilt_;
  std::vector<BodyRec*> dirtyBodies_;
  std::vector<std::pair<int, BodyRec*>> pullOrder_;  // (hierarchy depth, body)
  bool pending_ = false;
  bool stepping_ = false;
  Vector3 gravity_{0, -9.81f, 0};
  uint64_t matrixVersion_ = 0;
  uint64_t step_ = 0;
  enum class Phase : uint8_t { Idle, Solid, Trigger };
  Phase phase_ = Phase::Idle;

  std::unordered_map<PairKey, PairState, PairKeyHash> pairs_;
  uint64_t pairGen_ = 0;
  std::vector<Current> current_;
  std::vector<Sample> samples_;
  std::vector<std::pair<ColliderRec*, ColliderRec*>> triggerHits_;
  btManifoldArray scratch_;
  std::vector<const btDbvtNode*> queryStack_;

  // Bullet (declared last: destroyed first, while the objects above still exist)
  btEmptyShape emptyShape_;
  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<SceneDispatcher> dispatcher_;
  std::unique_ptr<PairFilter> filter_;
  std::unique_ptr<btDbvtBroadphase> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<SceneWorld> dynamics_;
};

// Limits on input.
inline constexpr float kMaxCoordinate = 1e7f;
inline constexpr float kMaxSize = 1e6f;
inline constexpr float kMaxForce = 1e20f;
inline constexpr float kMinMass = 1e-4f;
inline constexpr float kMaxRayDistance = 1e6f;
inline constexpr float kContactOffset = 0.01f;

}  // namespace zeph::detail
