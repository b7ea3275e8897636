/*
 * Turns the viewed object or zooms the camera from pointer movement. Update first has ReadTouches
 * rebuild the touch list, measuring each movement against the positions kept in last_, then acts
 * on exactly one touch or exactly two. ReadTouches must run once a frame, because it overwrites
 * those positions.
 */
#include "game/flight/touch_input.h"

#include <algorithm>

#include "platform/engine/reflect.h"
#include "platform/engine/world.h"
#include "platform/render/components/camera.h"
#include "platform/ui/event_system.h"

namespace zeph {

ZEPH_REFLECT(touchInput, Component, earthGO, perspectiveZoomSpeed, sensitivity)

namespace {
constexpr int kMouse = -1;
constexpr int kMaxTouches = 10;  // finger ids are reused from 0 upwards
}  // namespace

void touchInput::Start() {
  if (Camera* cam = Camera::main(world())) fov0_ = cam->fieldOfView;
}

void touchInput::ReadTouches() {
  touches_.clear();
  const EventSystem* es = world().findCtx<EventSystem>();
  auto add = [&](int id) {
    const PointerEventData* p = es ? es->pointer(id) : nullptr;
    if (!p || !p->pressed) return;
    Touch t;
    t.id = id;
    t.position = p->position;
    auto it = last_.find(id);
    t.deltaPosition = it == last_.end() ? Vector2{} : p->position - it->second;
    touches_.push_back(t);
  };
  for (int id = 0; id < kMaxTouches; ++id) add(id);
  if (touches_.empty()) add(kMouse);
  // Rebuilt from the held touches alone, so a lifted finger whose id comes back starts with zero
  // movement, not a jump from its old place.
  last_.clear();
  for (const Touch& t : touches_) last_[t.id] = t.position;
}

void touchInput::Update() {
  ReadTouches();
  Camera* cam = Camera::main(world());
  if (touches_.size() == 1) {
    const Touch& t = touches_[0];
    if (t.deltaPosition.sqrMagnitude() <= 0 || !earthGO) return;
    const float fov = cam ? cam->fieldOfView : fov0_;
    // Dragging slows as the view narrows: with a start of 60, now 30, and sensitivity 0.5, each
    // pixel counts 0.25.
    const float scale = fov0_ != 0 ? fov / fov0_ * sensitivity : sensitivity;
    Transform& earth = earthGO->transform();
    earth.RotateAround(Vector3::zero(), Vector3::up(), t.deltaPosition.x * scale);
    earth.RotateAround(Vector3::zero(), Vector3::right(), t.deltaPosition.y * scale);
  } else if (touches_.size() == 2 && cam) {
    const Touch& a = touches_[0];
    const Touch& b = touches_[1];
    const float previous = ((a.position - a.deltaPosition) - (b.position - b.deltaPosition)).magnitude();
    const float current = (a.position - b.position).magnitude();
    // Fingers spreading from 100 to 140 pixels at speed 0.5 take 20 off the field of view.
    cam->fieldOfView = std::clamp(cam->fieldOfView + (previous - current) * perspectiveZoomSpeed, 1.0f, 120.0f);
  }
}

}  // namespace zeph
