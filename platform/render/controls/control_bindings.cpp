/*
 * Turns the stored input into pointer events on the bound UI objects. Apply, run at each frame
 * start, passes the bindings one by one to Drive, which resolves the target, presses it once and,
 * for an axis, sends a new drag on every pass while the value is non-zero. When the input goes
 * idle, or a binding is replaced or removed, Release sends the matching pointer-up. The holding
 * flag ties these together: it tells whether a press or a release is still due.
 */
#include "platform/render/controls/control_bindings.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/ui/event_system.h"
#include "platform/ui/joystick.h"
#include "platform/ui/rect_transform.h"

namespace zeph {

bool ControlInput::Held(std::string_view action) const {
  auto it = held.find(action);
  return it != held.end() && it->second;
}

Vector2 ControlInput::Axis(std::string_view axis) const {
  if (axis == "Move") return move;
  if (axis == "Aim") return aim;
  return {};
}

ControlBindings::ControlBindings(World& world) : world_(world) {}

ControlBindings::~ControlBindings() = default;

// ---------------------------------------------------------------- binding
ControlBindings::Binding* ControlBindings::Find(std::string_view name) {
  for (Binding& b : bindings_)
    if (b.name == name) return &b;
  return nullptr;
}

const ControlBindings::Binding* ControlBindings::Find(std::string_view name) const {
  for (const Binding& b : bindings_)
    if (b.name == name) return &b;
  return nullptr;
}

ControlBindings::Binding& ControlBindings::Add(std::string name, bool axis) {
  if (Binding* old = Find(name)) {
    // Release first: it needs the old target to send the pointer-up to, and the old axis flag to
    // decide on a click.
    Release(*old);
    old->axis = axis;
    old->path.clear();
    old->target.reset();
    return *old;
  }
  Binding b;
  b.name = std::move(name);
  b.axis = axis;
  // Ids count down from kFirstVirtualPointer: -100, then -101. A name bound again keeps its id,
  // and the id of an unbound one is not handed out again.
  b.pointerId = nextPointer_--;
  bindings_.push_back(std::move(b));
  return bindings_.back();
}

void ControlBindings::BindAxis(std::string axis, std::string path) { Add(std::move(axis), true).path = std::move(path); }
void ControlBindings::BindButton(std::string action, std::string path) {
  Add(std::move(action), false).path = std::move(path);
}
void ControlBindings::BindAxis(std::string axis, GameObject& go) { Add(std::move(axis), true).target = &go; }
void ControlBindings::BindButton(std::string action, GameObject& go) { Add(std::move(action), false).target = &go; }

void ControlBindings::Unbind(std::string_view name) {
  auto it = std::find_if(bindings_.begin(), bindings_.end(), [&](const Binding& b) { return b.name == name; });
  if (it == bindings_.end()) return;
  // Let go before erasing, or the control would stay pressed with no binding left to release it.
  Release(*it);
  bindings_.erase(it);
}

void ControlBindings::Clear() {
  for (Binding& b : bindings_) Release(b);
  bindings_.clear();
}

std::vector<std::string> ControlBindings::bound() const {
  std::vector<std::string> out;
  for (const Binding& b : bindings_) out.push_back(b.name);
  return out;
}

GameObject* ControlBindings::Resolve(Binding& b) {
  // Looks up by path only while there is no target. A binding made from an object has an empty
  // path, so it is not searched for once that object is gone.
  if (!b.target && !b.path.empty()) b.target = world_.Find(b.path);
  return b.target.get();
}

GameObject* ControlBindings::Target(std::string_view name) {
  Binding* b = Find(name);
  return b ? Resolve(*b) : nullptr;
}

bool ControlBindings::IsLive(std::string_view name) {
  GameObject* go = Target(name);
  return go && go->activeInHierarchy() && !go->destroyRequested();
}

bool ControlBindings::IsHolding(std::string_view name) const {
  const Binding* b = Find(name);
  return b && b->holding;
}

// ---------------------------------------------------------------- driving
namespace {
PointerEventData MakeEvent(World& world, int pointerId, Vector2 position, Vector2 pressPosition,
                           GameObject* target) {
  PointerEventData e;
  e.eventSystem = world.findCtx<EventSystem>();
  e.pointerId = pointerId;
  e.position = position;
  e.pressPosition = pressPosition;
  e.pressed = true;
  e.eligibleForClick = true;
  e.useDragThreshold = false;
  e.pointerPress = target;
  e.rawPointerPress = target;
  e.pointerDrag = target;
  e.standIn = true;
  return e;
}
}  // namespace

void ControlBindings::Release(Binding& b) {
  if (!b.holding) return;
  // Cleared before the handlers run, so a handler that leads back here finds nothing left to
  // release.
  b.holding = false;
  GameObject* go = b.target.get();
  if (!go || !go->activeInHierarchy()) return;  // an inactive control has reset itself
  PointerEventData e = MakeEvent(world_, b.pointerId, b.pressPosition, b.pressPosition, go);
  e.pressed = false;
  ExecuteEvents::ExecuteHierarchy<IPointerUpHandler>(go, [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
  // The click follows the pointer-up and goes to buttons only; letting go of an axis just ends the
  // press.
  if (!b.axis)
    ExecuteEvents::ExecuteHierarchy<IPointerClickHandler>(go, [&](IPointerClickHandler& h) { h.OnPointerClick(e); });
}

void ControlBindings::Drive(Binding& b) {
  const Vector2 axis = b.axis ? input_.Axis(b.name) : Vector2();
  // An axis counts as used above a magnitude of 0.0001 (1e-8 squared), so rounding noise does not
  // press the stick.
  const bool want = b.axis ? axis.sqrMagnitude() > 1e-8f : input_.Held(b.name);
  if (!want) return Release(b);

  GameObject* go = Resolve(b);
  if (!go || !go->activeInHierarchy() || go->destroyRequested()) {
    // No pointer-up is sent here. With the flag cleared, the control gets a fresh press if it
    // comes back while the input is still held.
    b.holding = false;  // hidden or gone: nothing is held any more
    return;
  }
  const RectTransform* rt = RectTransformOf(*go);
  if (!rt) return;
  // A control shown since the last layout pass has no rectangle yet: lay out now, so it is
  // driven this frame rather than the next.
  if (!rt->laidOut())
    if (EventSystem* es = world_.findCtx<EventSystem>()) es->UpdateLayout();
  if (!rt->laidOut()) return;
  const Rect r = rt->worldRect();
  const Vector2 centre = r.center();

  Joystick* stick = go->GetComponent<Joystick>();
  // A finger or the mouse holding the control wins over the keys.
  if (stick && stick->isPressed() && stick->pointerId() != b.pointerId) {
    b.holding = false;  // taken over: pressed again once it is let go
    return;
  }

  if (!b.holding) {
    // Pressed once per hold; later passes skip this block until holding is cleared.
    b.holding = true;
    b.pressPosition = centre;
    PointerEventData e = MakeEvent(world_, b.pointerId, centre, centre, go);
    ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(go, [&](IPointerDownHandler& h) { h.OnPointerDown(e); });
  }
  // A button needs nothing more while held; only an axis goes on to send drags.
  if (!b.axis) return;

  // The knob's offset, in radii, that makes the joystick read the axis value.
  float mag = std::min(1.0f, axis.magnitude());
  // A non-finite dead zone counts as none, and the cap of 0.999 keeps some travel beyond it.
  float dz = stick && std::isfinite(stick->deadZone) ? std::clamp(stick->deadZone, 0.0f, 0.999f) : 0.0f;
  // Maps the magnitude onto the travel outside the dead zone. With a dead zone of 0.2, an axis of
  // 0.5 gives 0.2 + 0.5 * 0.8 = 0.6 of the radius.
  Vector2 offset = axis.normalized() * (dz + mag * (1 - dz));
  // Half the shorter side: a 300 by 200 rectangle gives 100, so an offset of 0.6 puts the pointer
  // 60 from the centre.
  float radius = std::min(r.width, r.height) * 0.5f;
  PointerEventData e = MakeEvent(world_, b.pointerId, centre + offset * radius, b.pressPosition, go);
  e.dragging = true;
  ExecuteEvents::ExecuteHierarchy<IDragHandler>(go, [&](IDragHandler& h) { h.OnDrag(e); });
}

void ControlBindings::Apply() {
  for (size_t i = 0; i < bindings_.size(); ++i) Drive(bindings_[i]);
}

void ControlBindings::OnFrameStart(World&) { Apply(); }

}  // namespace zeph
