/*
 * Keeps the local pose as the stored truth and derives the world matrix, position and rotation
 * when they are read. Local setters write their fields and mark the subtree dirty; a read climbs
 * through dirty ancestors and refills the caches on the way back. World-space setters first
 * convert through the parent, so they end in the same local fields. The hierarchy functions change
 * parent_ and children_ as a pair, and SetParent also tells the World, which keeps root lists,
 * scenes and active states in step.
 */
#include "platform/engine/transform.h"

#include <algorithm>

#include "platform/core/log.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"

namespace zeph {

void Transform::Invalidate() {
  hasChanged = true;
  if (dirty_) {
    // Descendants were already invalidated when this one was, unless they recomputed since.
    for (Transform* c : children_)
      if (!c->dirty_) c->Invalidate();
    for (Transform* c : children_) c->hasChanged = true;
    return;
  }
  dirty_ = true;
  for (Transform* c : children_) c->Invalidate();
}

// Asking the parent for its matrix refreshes the parent first, so the recursion stops at the
// nearest clean ancestor. The method is const because it changes nothing but the mutable cache.
void Transform::UpdateCache() const {
  if (!dirty_) return;
  const glm::mat4 local = TRS(localPosition_, localRotation_, localScale_);
  if (parent_) {
    world_ = parent_->localToWorldMatrix() * local;
    // Composed from quaternions rather than read back from the matrix, where scale is mixed into
    // the axes.
    worldRotation_ = (parent_->rotation() * localRotation_).normalized();
  } else {
    world_ = local;
    worldRotation_ = localRotation_;
  }
  // glm matrices are column-major, so column 3 holds the translation.
  worldPosition_ = {world_[3][0], world_[3][1], world_[3][2]};
  dirty_ = false;
}

void Transform::SetLocalPosition(Vector3 p) {
  localPosition_ = p;
  Invalidate();
}
void Transform::SetLocalRotation(Quaternion q) {
  // Repeated turns multiply into this value; normalising each time keeps rounding errors from
  // building up.
  localRotation_ = q.normalized();
  Invalidate();
}
void Transform::SetLocalScale(Vector3 s) {
  localScale_ = s;
  Invalidate();
}
void Transform::SetLocalPositionAndRotation(Vector3 p, Quaternion q) {
  localPosition_ = p;
  localRotation_ = q.normalized();
  Invalidate();
}

Vector3 Transform::position() const {
  UpdateCache();
  return worldPosition_;
}
Quaternion Transform::rotation() const {
  UpdateCache();
  return worldRotation_;
}
// Multiplies the local scales up the chain and ignores rotation, so it is exact only while the
// axes line up. A child turned 90 degrees about z under a parent scaled (2,1,1) reports (2,1,1),
// although its own y axis is the stretched one.
Vector3 Transform::lossyScale() const {
  Vector3 s = localScale_;
  for (const Transform* p = parent_; p; p = p->parent_) s = Vector3::Scale(s, p->localScale_);
  return s;
}

void Transform::SetPosition(Vector3 p) {
  // The parent's inverse matrix removes its scale too: under a parent at x = 10 with scale 2,
  // world x = 14 becomes local x = 2.
  localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
  Invalidate();
}
void Transform::SetRotation(Quaternion q) {
  // World rotation is parent * local, so local is inverse(parent) * world.
  localRotation_ = (parent_ ? Quaternion::Inverse(parent_->rotation()) * q : q).normalized();
  Invalidate();
}
void Transform::SetPositionAndRotation(Vector3 p, Quaternion q) {
  localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
  localRotation_ = (parent_ ? Quaternion::Inverse(parent_->rotation()) * q : q).normalized();
  Invalidate();
}

const glm::mat4& Transform::localToWorldMatrix() const {
  UpdateCache();
  return world_;
}
glm::mat4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

Vector3 Transform::TransformPoint(Vector3 p) const {
  // w = 1 lets the translation column count; the vector versions below pass 0 to leave it out.
  glm::vec4 r = localToWorldMatrix() * glm::vec4(p.x, p.y, p.z, 1.0f);
  return {r.x, r.y, r.z};
}
Vector3 Transform::InverseTransformPoint(Vector3 p) const {
  glm::vec4 r = worldToLocalMatrix() * glm::vec4(p.x, p.y, p.z, 1.0f);
  return {r.x, r.y, r.z};
}
Vector3 Transform::TransformDirection(Vector3 d) const { return rotation() * d; }
Vector3 Transform::InverseTransformDirection(Vector3 d) const {
  return Quaternion::Inverse(rotation()) * d;
}
Vector3 Transform::TransformVector(Vector3 v) const {
  glm::vec4 r = localToWorldMatrix() * glm::vec4(v.x, v.y, v.z, 0.0f);
  return {r.x, r.y, r.z};
}
Vector3 Transform::InverseTransformVector(Vector3 v) const {
  glm::vec4 r = worldToLocalMatrix() * glm::vec4(v.x, v.y, v.z, 0.0f);
  return {r.x, r.y, r.z};
}

void Transform::Translate(Vector3 t, Space relativeTo) {
  // The step is rotated but not scaled, so (0,0,1) in Self space moves one world unit even on an
  // object scaled by 5.
  SetPosition(position() + (relativeTo == Space::Self ? TransformDirection(t) : t));
}

// Multiplying on the right turns about the object's own axes, on the left about the world's.
void Transform::Rotate(Vector3 euler, Space relativeTo) {
  Quaternion q = Quaternion::Euler(euler);
  if (relativeTo == Space::Self)
    SetLocalRotation(localRotation_ * q);
  else
    SetRotation(q * rotation());
}

void Transform::Rotate(Vector3 axis, float angle, Space relativeTo) {
  if (relativeTo == Space::Self)
    SetLocalRotation(localRotation_ * Quaternion::AngleAxis(angle, axis));
  else
    SetRotation(Quaternion::AngleAxis(angle, axis) * rotation());
}

void Transform::RotateAround(Vector3 point, Vector3 axis, float angle) {
  Quaternion q = Quaternion::AngleAxis(angle, axis);
  // The offset from the pivot and the orientation get the same turn: 180 degrees about y around
  // the origin takes (3,0,0) to (-3,0,0).
  SetPositionAndRotation(point + q * (position() - point), q * rotation());
}

void Transform::LookAt(Vector3 target, Vector3 worldUp) {
  Vector3 d = target - position();
  // Closer than about 1e-6 units there is no usable direction, so the rotation stays as it is.
  if (d.sqrMagnitude() < 1e-12f) return;
  SetRotation(Quaternion::LookRotation(d, worldUp));
}

Transform& Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return *t;
}

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= childCount()) {
    Log::Warning("Transform child index {0} out of range on '{1}'", index, gameObject().name());
    return nullptr;
  }
  return children_[index];
}

int Transform::GetSiblingIndex() const {
  if (!parent_) {
    if (Scene* s = gameObject().scene()) {
      auto& roots = s->rootObjects();
      auto it = std::find(roots.begin(), roots.end(), &gameObject());
      return it == roots.end() ? 0 : static_cast<int>(it - roots.begin());
    }
    return 0;
  }
  auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
  return static_cast<int>(it - parent_->children_.begin());
}

void Transform::SetSiblingIndex(int index) {
  // Root order belongs to the scene, so a root is left where it is.
  if (!parent_) return;
  auto& v = parent_->children_;
  v.erase(std::find(v.begin(), v.end(), this));
  // Clamped after the removal, so the index counts places among the remaining siblings: with four
  // children, 3 or more means last.
  index = std::clamp(index, 0, static_cast<int>(v.size()));
  v.insert(v.begin() + index, this);
}

void Transform::SetAsLastSibling() {
  if (parent_) SetSiblingIndex(static_cast<int>(parent_->children_.size()));
}

bool Transform::IsChildOf(const Transform& ancestor) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &ancestor) return true;
  return false;
}

// Takes the first matching child at each step and does not go back to try a sibling of the same
// name. An empty path gives this transform.
Transform* Transform::Find(std::string_view path) const {
  const Transform* cur = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* c : cur->children_)
      if (c->gameObject().name() == part && !c->gameObject().destroyRequested()) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    cur = next;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return const_cast<Transform*>(cur);
}

Transform* Transform::FindDeep(std::string_view name) const {
  for (Transform* c : children_) {
    if (c->gameObject().name() == name && !c->gameObject().destroyRequested()) return c;
    if (Transform* t = c->FindDeep(name)) return t;
  }
  return nullptr;
}

// Only unlinks: the caller must invalidate the caches and register or free the object.
void Transform::DetachFromParent() {
  if (!parent_) return;
  auto& v = parent_->children_;
  v.erase(std::find(v.begin(), v.end(), this));
  parent_ = nullptr;
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  if (newParent == parent_) return;
  // A loop in the hierarchy would make root() and IsChildOf run forever.
  if (newParent && newParent->IsChildOf(*this)) {
    Log::Warning("Cannot parent '{0}' under its own descendant '{1}'", gameObject().name(),
                 newParent->gameObject().name());
    return;
  }
  if (newParent && &newParent->gameObject().world() != &gameObject().world()) {
    Log::Warning("Cannot parent '{0}' under an object of another World", gameObject().name());
    return;
  }
  // Read while the old parent is still linked, since these values are derived through it.
  const Vector3 wp = position();
  const Quaternion wr = rotation();
  const Vector3 ws = lossyScale();
  World& world = gameObject().world();
  Transform* oldParent = parent_;
  // Must come before the new link is set: RemoveRoot ignores an object that has a parent.
  if (!parent_) world.RemoveRoot(gameObject());
  DetachFromParent();
  parent_ = newParent;
  if (newParent) newParent->children_.push_back(this);
  if (worldPositionStays) {
    localPosition_ = newParent ? newParent->InverseTransformPoint(wp) : wp;
    localRotation_ = (newParent ? Quaternion::Inverse(newParent->rotation()) * wr : wr).normalized();
    // Divides out the new parent's scale: world scale 3 under a parent of scale 2 gives 1.5. An
    // axis where the parent's scale is zero keeps the world value instead of dividing.
    Vector3 ps = newParent ? newParent->lossyScale() : Vector3::one();
    localScale_ = {ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                   ps.z != 0 ? ws.z / ps.z : ws.z};
  }
  Invalidate();
  // Last, because it can run component hooks, and those should see the final links and pose.
  world.OnReparented(gameObject(), oldParent);
}

}  // namespace zeph
