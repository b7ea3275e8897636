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
  Ref<SystemMessage>& slot = world->instance<SystemMessage>();
  if (!slot) slot = world->FindObjectOfType<SystemMessage>(true);
  return slot.get();
}

void SystemMessage::Awake() { world().instance<SystemMessage>() = this; }

void SystemMessage::OnDestroy() {
  Ref<SystemMessage>& slot = world().instance<SystemMessage>();
  if (slot.get() == this) slot.reset();
}

void SystemMessage::Start() {
  if (!bgPanel) return;
  if (RectTransform* rt = RectTransformOf(*bgPanel)) {
    const Vector2 size = rt->laidOut() ? rt->rect().size() : rt->sizeDelta;
    boxWidth = size.x;
    boxHeight = size.y;
  }
}

void SystemMessage::Update() {
  const float now = world().time().realtimeSinceStartup;
  if (now - lastUpdate > kClearAfterSeconds && bgPanel && bgPanel->activeSelf()) ClearBox();
}

void SystemMessage::UpdateText(const std::string& text) {
  lastUpdate = world().time().realtimeSinceStartup;
  if (systemText) systemText->text = systemText->text + (count >= 2 ? "\n" : "") + text;
  const int a = Mathf::Clamp(count, 1, 4);
  // 2.5 times the normal height at the third line, 3 times from the fourth on.
  if (a > 2) SetBoxHeight(boxHeight + boxHeight * 0.5f * a);
  if (bgPanel) bgPanel->SetActive(true);
  // Update clears the box by real time anyway; this also covers a box whose Update is not
  // running while the game stands still.
  if (world().time().timeScale == 0) (void)StartCoroutine(ClearWhenPaused());
  ++count;
}

void SystemMessage::ClearBox() {
  if (systemText) systemText->text.clear();
  if (bgPanel) {
    if (RectTransform* rt = RectTransformOf(*bgPanel)) {
      rt->SetSizeWithCurrentAnchors(0, boxWidth);
      rt->SetSizeWithCurrentAnchors(1, boxHeight);
    }
    bgPanel->SetActive(false);
  }
  count = 1;
}

Routine SystemMessage::ClearWhenPaused() {
  co_await WaitForSecondsRealtime(kPausedCheckSeconds);
  if (world().time().realtimeSinceStartup - lastUpdate > kClearAfterSeconds) ClearBox();
}

void SystemMessage::SetBoxHeight(float height) {
  if (!bgPanel) return;
  if (RectTransform* rt = RectTransformOf(*bgPanel)) rt->SetSizeWithCurrentAnchors(1, height);
}

}  // namespace zeph
