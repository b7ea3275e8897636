// Shared set-up for the physics suites: a World stepped one fixed step per frame, object
// builders, and a component that records every contact callback it gets.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"
#include "support/test_world.h"

namespace zeph::test {

// "TriggerEnter Other", "CollisionStay Other", ... in arrival order, with the step they came in.
class ContactRecorder : public Component {
 public:
  // The step number tells callbacks of one fixed step from those of the next, which the text alone
  // can't do.
  struct Entry {
    uint64_t step;
    std::string what;
  };
  std::vector<Entry> log;
  std::vector<Collision> collisions;  // Enter and Stay records
  // Enter, Stay and Exit each append here, so an object that stays in contact shows up many times.
  // Entries keep the order of the trigger lines in log.
  std::vector<Ref<Collider>> triggerOthers;

  // Drops the step numbers, so a test can compare the plain order of events with a list of
  // strings.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (auto& e : log) out.push_back(e.what);
    return out;
  }
  void OnTriggerEnter(Collider& o) override { Add("TriggerEnter", o); }
  void OnTriggerStay(Collider& o) override { Add("TriggerStay", o); }
  void OnTriggerExit(Collider& o) override { Add("TriggerExit", o); }
  void OnCollisionEnter(const Collision& c) override {
    AddC("CollisionEnter", c);
    collisions.push_back(c);
  }
  void OnCollisionStay(const Collision& c) override {
    AddC("CollisionStay", c);
    collisions.push_back(c);
  }
  // An exit is logged but not copied into collisions, so that list can be shorter than the
  // collision lines in log.
  void OnCollisionExit(const Collision& c) override { AddC("CollisionExit", c); }

 private:
  uint64_t Step() const { return world().ctx<PhysicsWorld>().stepCount(); }
  void Add(const char* what, Collider& o) {
    log.push_back({Step(), std::string(what) + " " + o.gameObject().name()});
    triggerOthers.emplace_back(&o);
  }
  void AddC(const char* what, const Collision& c) {
    // The other object may be null here, and the entry then ends in "?" instead of a name.
    log.push_back({Step(), std::string(what) + " " + (c.gameObject ? c.gameObject->name() : "?")});
  }
};

class PhysicsTest : public WorldTest {
 protected:
  PhysicsWorld& physics() { return world.ctx<PhysicsWorld>(); }
  // One fixed step per frame.
  void Steps(int n) { world.Run(n, world.time().fixedDeltaTime); }

  // The parent is attached before SetPosition, so pos is a world position even for a child. A
  // child at z 11 under a body at z 12 really stands at 11.
  GameObject* Make(const std::string& name, Vector3 pos, int layer = 0,
                   Transform* parent = nullptr) {
    GameObject* go = world.CreateGameObject(name);
    if (parent) go->transform().SetParent(parent, false);
    go->transform().SetPosition(pos);
    go->SetLayer(layer);
    return go;
  }
  SphereCollider* AddSphere(GameObject* go, float radius, bool trigger = false) {
    auto* s = go->AddComponent<SphereCollider>();
    s->radius = radius;
    s->isTrigger = trigger;
    return s;
  }
  BoxCollider* AddBox(GameObject* go, Vector3 size, bool trigger = false) {
    auto* b = go->AddComponent<BoxCollider>();
    b->size = size;
    b->isTrigger = trigger;
    return b;
  }
  // The height includes both round ends: a height of 4 reaches 2 from the centre, whatever the
  // radius.
  CapsuleCollider* AddCapsule(GameObject* go, float radius, float height,
                              CapsuleDirection dir = CapsuleDirection::Y, bool trigger = false) {
    auto* c = go->AddComponent<CapsuleCollider>();
    c->radius = radius;
    c->height = height;
    c->direction = dir;
    c->isTrigger = trigger;
    return c;
  }
  // A game-style body: no gravity, no rotation.
  Rigidbody* AddBody(GameObject* go, bool kinematic = false) {
    // With gravity off, a velocity set by a test isn't changed by falling, so positions can be
    // worked out by hand.
    auto* rb = go->AddComponent<Rigidbody>();
    rb->useGravity = false;
    rb->freezeRotation = true;
    rb->isKinematic = kinematic;
    return rb;
  }
};

}  // namespace zeph::test
