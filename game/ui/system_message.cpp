#include "game/ui/system_message.h"

#include "platform/core/math.h"
#include "platform/engine/world.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

namespace zeph {

ZEPH_REFLECT(SystemMessage, Component, systemText, bgPanel, lastUpdate, count, boxWidth, boxHeight)

SystemMessage* SystemMessage::Instance() {
  World* world = World::Current();
  if (!world) return nullptr;
  return world->instance<SystemMessage>().get();
}

void SystemMessage::Awake() { world().instance<SystemMessage>() = this; }

void SystemMessage::OnDestroy() {
  Ref<SystemMessage>& slot = world().instance<SystemMessage>();
  if (slot.get() == this) slot.reset();
}

namespace {

// The size of the rectangle the box is anchored in: from the last layout pass, else from the
// parent's own rectangle (a hidden box is not laid out, its parent is); zero when unknown.
Vector2 ParentSize(const RectTransform& rt) {
  if (rt.laidOut()) return rt.parentSize();
  if (const Transform* p = rt.parent()) {
    if (const auto* prt = dynamic_cast<const RectTransform*>(p); prt && prt->laidOut()) return prt->rect().size();
  }
  return {0, 0};
}

Vector2 AnchorSpan(const RectTransform& rt) { return rt.anchorMax - rt.anchorMin; }

}  // namespace

bool SystemMessage::CaptureBoxSize() {
  if (sizeKnown_) return true;
  if (!bgPanel) return false;
  RectTransform* rt = RectTransformOf(*bgPanel);
  if (!rt) return false;
  const Vector2 span = AnchorSpan(*rt);
  const bool stretched = span.x != 0 || span.y != 0;
  const Vector2 parent = ParentSize(*rt);
  // A stretched box has no size of its own until its parent's rectangle is known.
  if (stretched && parent.x == 0 && parent.y == 0) return false;
  boxWidth = span.x * parent.x + rt->sizeDelta.x;
  boxHeight = span.y * parent.y + rt->sizeDelta.y;
  sizeKnown_ = true;
  return true;
}

void SystemMessage::SetBoxSize(int axis, float size) {
  if (!sizeKnown_ || !bgPanel) return;
  if (RectTransform* rt = RectTransformOf(*bgPanel))
    rt->sizeDelta[axis] = size - ParentSize(*rt)[axis] * AnchorSpan(*rt)[axis];
}

void SystemMessage::Start() { CaptureBoxSize(); }

void SystemMessage::Update() {
  CaptureBoxSize();
  const float now = world().time().realtimeSinceStartup;
  if (now - lastUpdate > kClearAfterSeconds && bgPanel && bgPanel->activeSelf()) ClearBox();
}

void SystemMessage::UpdateText(const std::string& text) {
  lastUpdate = world().time().realtimeSinceStartup;
  if (systemText) systemText->text = systemText->text + (count >= 2 ? "\n" : "") + text;
  const int a = Scalar::Clamp(count, 1, 4);
  // 2.5 times the normal height at the third line, 3 times from the fourth on.
  if (a > 2 && CaptureBoxSize()) SetBoxSize(1, boxHeight + boxHeight * 0.5f * a);
  if (bgPanel) bgPanel->SetActive(true);
  // Update clears the box by real time anyway; this also covers a box whose Update is not
  // running while the game stands still.
  if (world().time().timeScale == 0) (void)StartCoroutine(ClearWhenPaused());
  ++count;
}

void SystemMessage::ClearBox() {
  if (systemText) systemText->text.clear();
  SetBoxSize(0, boxWidth);
  SetBoxSize(1, boxHeight);
  if (bgPanel) bgPanel->SetActive(false);
  count = 1;
}

Routine SystemMessage::ClearWhenPaused() {
  co_await WaitForSecondsRealtime(kPausedCheckSeconds);
  if (world().time().realtimeSinceStartup - lastUpdate > kClearAfterSeconds) ClearBox();
}

}  // namespace zeph
