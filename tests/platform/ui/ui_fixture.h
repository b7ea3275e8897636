// A fresh World with a 1920 x 1080 screen and helpers to build UI trees in code.
#pragma once

#include <string>

#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "support/test_world.h"

namespace zeph::test {

class UiTest : public WorldTest {
 protected:
  EventSystem& es() { return world.ctx<EventSystem>(); }
  void Layout() { es().UpdateLayout(); }

  GameObject* MakeCanvas(const std::string& name, int sortOrder = 0) {
    GameObject* go = CreateUiObject(world, name);
    auto* c = go->AddComponent<Canvas>();
    c->sortOrder = sortOrder;
    return go;
  }

  // A rect child with explicit anchors, position, size and pivot.
  GameObject* Node(const std::string& name, GameObject* parent, Vector2 anchorMin, Vector2 anchorMax,
                   Vector2 anchoredPosition, Vector2 sizeDelta, Vector2 pivot = {0.5f, 0.5f}) {
    GameObject* go = CreateUiObject(world, name, parent ? &parent->transform() : nullptr);
    RectTransform* rt = RectTransformOf(*go);
    rt->anchorMin = anchorMin;
    rt->anchorMax = anchorMax;
    rt->anchoredPosition = anchoredPosition;
    rt->sizeDelta = sizeDelta;
    rt->pivot = pivot;
    return go;
  }

  // A centred box with an Image, at pos from the parent's centre.
  GameObject* Box(const std::string& name, GameObject* parent, Vector2 pos, Vector2 size) {
    GameObject* go = Node(name, parent, {0.5f, 0.5f}, {0.5f, 0.5f}, pos, size);
    go->AddComponent<Image>();
    return go;
  }

  Button* MakeButton(const std::string& name, GameObject* parent, Vector2 pos, Vector2 size) {
    return Box(name, parent, pos, size)->AddComponent<Button>();
  }

  // Pointer down and up at a screen point, processed in one frame.
  void Tap(Vector2 p, int id = 0) {
    es().PointerDown(id, p);
    es().PointerUp(id, p);
    Frames(1);
  }

  static RectTransform& Rt(GameObject* go) { return *RectTransformOf(*go); }
};

}  // namespace zeph::test
