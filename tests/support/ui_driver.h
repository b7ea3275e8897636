// Driving the UI from tests (and bots) by object path, through the real event system: every
// press is a pointer event at a point of the widget where it is the top-most hit, so a widget
// covered by another panel, hidden, or behind a blocking canvas group cannot be pressed.
//
//   EXPECT_TRUE(ui::Click(world, "Canvas/StartMenu/PlayButton"));
//   EXPECT_TRUE(ui::TypeInto(world, "Canvas/Chat/Input", "hello", /*submit=*/true));
//   EXPECT_TRUE(ui::Drag(world, "Inventory/Slot3", "Equipment/WeaponL"));
//   EXPECT_EQ(ui::LabelText(world, "Canvas/HUD/Gold"), "100 G");
//   EXPECT_TRUE(ui::MoveJoystick(world, "Canvas/Controls/LeftJoystick", {0, 1}));
//   EXPECT_TRUE(ui::Hold(world, "Canvas/Controls/Afterburner", 1.5f));
//   EXPECT_TRUE(ui::IsPressable(world, "Canvas/Lobby/StartButton"));
//   std::cout << ui::Describe(world, "Canvas/Lobby");  // the subtree, when a test fails
//
// Paths: "Root/Child/Leaf" from a root object, or starting at any active object named like the
// first part ("Inventory/Slot3"). Each action queues its input and runs one frame (1/60 s), in
// which the event system processes it. Header-only; link zeph_ui.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/world.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "platform/ui/joystick.h"
#include "platform/ui/selectable.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

namespace zeph::test::ui {

inline EventSystem& System(World& world) { return world.ctx<EventSystem>(); }

inline void SetScreen(World& world, float width, float height) {
  System(world).SetScreenSize({width, height});
}

// One frame of the virtual clock, in which queued input is processed.
inline void Frame(World& world) { world.Run(1); }

inline GameObject* Find(World& world, std::string_view path) {
  if (GameObject* g = world.Find(path)) return g;
  const size_t slash = path.find('/');
  if (slash == std::string_view::npos) return nullptr;
  const std::string first(path.substr(0, slash));
  const std::string rest(path.substr(slash + 1));
  GameObject* found = nullptr;
  world.ForEachObject(
      [&](GameObject& g) {
        if (found || g.name() != first) return;
        Transform* t = g.transform().Find(rest);
        if (t && t->gameObject().activeInHierarchy()) found = &t->gameObject();
      },
      false);
  return found;
}

// A screen point inside the object's rect where the object (or one of its children) is the
// top-most hit: the centre if possible, else the first of a 5 x 5 grid.
inline ::testing::AssertionResult VisiblePoint(World& world, std::string_view path, Vector2& out) {
  GameObject* go = Find(world, path);
  if (!go) return ::testing::AssertionFailure() << "no active object at \"" << path << "\"";
  EventSystem& es = System(world);
  es.UpdateLayout();
  const RectTransform* rt = RectTransformOf(*go);
  if (!rt || !rt->laidOutByLastPass())
    return ::testing::AssertionFailure() << "\"" << path << "\" is not laid out in an enabled canvas";
  const Rect r = rt->worldRect();
  std::string coverer;
  auto tryPoint = [&](Vector2 p) {
    const auto hits = es.RaycastAll(p);
    if (hits.empty()) return false;
    GameObject* top = hits.front().gameObject.get();
    if (top && top->transform().IsChildOf(go->transform())) return true;
    if (coverer.empty() && top) coverer = ObjectPath(*top);
    return false;
  };
  if (tryPoint(r.center())) {
    out = r.center();
    return ::testing::AssertionSuccess();
  }
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 5; ++i) {
      const Vector2 p{r.x + r.width * (0.1f + 0.2f * i), r.y + r.height * (0.1f + 0.2f * j)};
      if (tryPoint(p)) {
        out = p;
        return ::testing::AssertionSuccess();
      }
    }
  auto f = ::testing::AssertionFailure() << "\"" << path << "\" takes no pointer hits";
  if (!coverer.empty()) f << " (covered by '" << coverer << "')";
  return f;
}

// Pointer down on the object and hold (a hold button, the start of a drag).
inline ::testing::AssertionResult Press(World& world, std::string_view path, int pointerId = 0) {
  Vector2 p;
  if (auto r = VisiblePoint(world, path, p); !r) return r;
  System(world).PointerDown(pointerId, p);
  Frame(world);
  return ::testing::AssertionSuccess();
}

inline void MoveTo(World& world, Vector2 screen, int pointerId = 0) {
  System(world).PointerMove(pointerId, screen);
  Frame(world);
}

// Lifts the pointer where it is.
inline void Release(World& world, int pointerId = 0) {
  EventSystem& es = System(world);
  const PointerEventData* p = es.pointer(pointerId);
  es.PointerUp(pointerId, p ? p->position : Vector2{});
  Frame(world);
}

inline ::testing::AssertionResult Click(World& world, std::string_view path, int pointerId = 0) {
  Vector2 p;
  if (auto r = VisiblePoint(world, path, p); !r) return r;
  EventSystem& es = System(world);
  es.PointerDown(pointerId, p);
  es.PointerUp(pointerId, p);
  Frame(world);
  return ::testing::AssertionSuccess();
}

// Clicks the field (selecting it), types text, and presses Return when submit is set.
inline ::testing::AssertionResult TypeInto(World& world, std::string_view path, const std::string& text,
                                           bool submit = false) {
  if (auto r = Click(world, path); !r) return r;
  EventSystem& es = System(world);
  GameObject* go = Find(world, path);
  if (!go || !ExecuteEvents::CanHandle<ITextInputHandler>(*go))
    return ::testing::AssertionFailure() << "\"" << path << "\" has no enabled text field";
  if (es.currentSelectedGameObject() != go)
    return ::testing::AssertionFailure() << "\"" << path << "\" did not take the selection";
  es.TypeText(text);
  if (submit) es.Key(UiKey::Return);
  Frame(world);
  return ::testing::AssertionSuccess();
}

// Presses on from, moves in steps to to, releases there; succeeds when a drop handler on to
// (or one of its children) took the drop.
inline ::testing::AssertionResult Drag(World& world, std::string_view from, std::string_view to,
                                       int pointerId = 0, int steps = 5) {
  Vector2 a, b;
  if (auto r = VisiblePoint(world, from, a); !r) return r;
  if (auto r = VisiblePoint(world, to, b); !r) return r;
  GameObject* target = Find(world, to);
  EventSystem& es = System(world);
  es.PointerDown(pointerId, a);
  Frame(world);
  const PointerEventData* p = es.pointer(pointerId);
  if (!p || !p->pointerDrag) {
    es.PointerUp(pointerId, a);
    Frame(world);
    return ::testing::AssertionFailure() << "nothing under \"" << from << "\" can be dragged";
  }
  steps = steps < 1 ? 1 : steps;
  for (int i = 1; i <= steps; ++i) MoveTo(world, Vector2::Lerp(a, b, static_cast<float>(i) / steps), pointerId);
  es.PointerUp(pointerId, b);
  Frame(world);
  GameObject* dropped = es.lastDropTarget();
  if (!dropped) return ::testing::AssertionFailure() << "no drop handler took the drop on \"" << to << "\"";
  if (!target || !dropped->transform().IsChildOf(target->transform()))
    return ::testing::AssertionFailure() << "the drop went to '" << ObjectPath(*dropped) << "', not \"" << to << "\"";
  return ::testing::AssertionSuccess();
}

// The label on the object, or the first label below it; null with a test failure when there is
// none.
inline Text* LabelAt(World& world, std::string_view path) {
  GameObject* go = Find(world, path);
  Text* t = go ? go->GetComponent<Text>() : nullptr;
  if (go && !t) t = go->GetComponentInChildren<Text>();
  if (!t) ADD_FAILURE() << "no label at \"" << path << "\"";
  return t;
}

// The text of that label; "" with a test failure when there is none.
inline std::string LabelText(World& world, std::string_view path) {
  const Text* t = LabelAt(world, path);
  return t ? t->text : std::string();
}

// The same without markup.
inline std::string VisibleText(World& world, std::string_view path) {
  const Text* t = LabelAt(world, path);
  return t ? t->plainText() : std::string();
}

// Holds the joystick with pointerId at the deflection that reads axis (each -1..1, length at
// most 1). The first call presses the knob's centre, later calls with the same pointer move it.
inline ::testing::AssertionResult MoveJoystick(World& world, std::string_view path, Vector2 axis,
                                               int pointerId = 0) {
  GameObject* go = Find(world, path);
  Joystick* j = go ? go->GetComponent<Joystick>() : nullptr;
  if (!j) return ::testing::AssertionFailure() << "no joystick at \"" << path << "\"";
  EventSystem& es = System(world);
  if (!j->isPressed()) {
    Vector2 c;
    if (auto r = VisiblePoint(world, path, c); !r) return r;
    const Rect wr = RectTransformOf(*go)->worldRect();
    es.PointerDown(pointerId, wr.center());
    Frame(world);
    if (j->pointerId() != pointerId)
      return ::testing::AssertionFailure() << "the press on \"" << path << "\" did not reach its joystick";
  } else if (j->pointerId() != pointerId) {
    return ::testing::AssertionFailure() << "\"" << path << "\" is held by pointer " << j->pointerId();
  }
  const Rect wr = RectTransformOf(*go)->worldRect();
  const float radius = std::min(wr.width, wr.height) * 0.5f;
  const float m = std::min(1.0f, axis.magnitude());
  const float dz = std::clamp(j->deadZone, 0.0f, 0.999f);
  Vector2 offset;
  if (m > 0) offset = axis / axis.magnitude() * (dz + m * (1 - dz));
  MoveTo(world, wr.center() + offset * radius, pointerId);
  const Vector2 got = j->Direction();
  if (std::fabs(got.x - axis.x * (m > 0 ? m / axis.magnitude() : 0)) > 0.02f ||
      std::fabs(got.y - axis.y * (m > 0 ? m / axis.magnitude() : 0)) > 0.02f)
    return ::testing::AssertionFailure() << "\"" << path << "\" reads (" << got.x << ", " << got.y << ")";
  return ::testing::AssertionSuccess();
}

inline void Navigate(World& world, MoveDirection dir) {
  System(world).Navigate(dir);
  Frame(world);
}

inline void Submit(World& world) {
  System(world).Submit();
  Frame(world);
}

inline void Cancel(World& world) {
  System(world).Cancel();
  Frame(world);
}

// Whether the object is shown and some point of it takes pointer hits (what Click needs).
inline ::testing::AssertionResult IsPressable(World& world, std::string_view path) {
  Vector2 p;
  return VisiblePoint(world, path, p);
}

// Taps a screen point (pixels, origin bottom-left) in one frame.
inline void Tap(World& world, Vector2 screen, int pointerId = 0) {
  EventSystem& es = System(world);
  es.PointerDown(pointerId, screen);
  es.PointerUp(pointerId, screen);
  Frame(world);
}

// Presses the object, keeps it held for `seconds` of frames (1/60 s each), then releases it
// where it was pressed. Hold buttons read as pressed for the frames in between.
inline ::testing::AssertionResult Hold(World& world, std::string_view path, float seconds,
                                       int pointerId = 0) {
  if (auto r = Press(world, path, pointerId); !r) return r;
  const int frames = std::max(0, static_cast<int>(std::lround(seconds * 60.0f)) - 1);
  if (frames > 0) world.Run(frames);
  Release(world, pointerId);
  return ::testing::AssertionSuccess();
}

// Turns the mouse wheel over the object (positive steps scroll a list's content down, to show
// what is above).
inline ::testing::AssertionResult ScrollOver(World& world, std::string_view path, float steps) {
  Vector2 p;
  if (auto r = VisiblePoint(world, path, p); !r) return r;
  System(world).Scroll(p, {0, steps});
  Frame(world);
  return ::testing::AssertionSuccess();
}

// Name of the selected object ("" when none): what the lobby's slot picker reads.
inline std::string SelectedName(World& world) {
  GameObject* go = System(world).currentSelectedGameObject();
  return go ? go->name() : std::string();
}

// Texts of every active label under the object (itself first), in hierarchy order.
inline std::vector<std::string> Labels(World& world, std::string_view path) {
  std::vector<std::string> out;
  GameObject* go = Find(world, path);
  if (!go) {
    ADD_FAILURE() << "no active object at \"" << path << "\"";
    return out;
  }
  for (Text* t : go->GetComponentsInChildren<Text>())
    if (t->isActiveAndEnabled()) out.push_back(t->text);
  return out;
}

// One line per object of the subtree: name, inactive mark, screen rect, widgets, label text.
inline std::string Describe(World& world, std::string_view path) {
  GameObject* root = Find(world, path);
  if (!root) return "no active object at \"" + std::string(path) + "\"\n";
  System(world).UpdateLayout();
  std::string out;
  auto line = [&](auto&& self, GameObject& go, int depth) -> void {
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + go.name();
    if (!go.activeSelf()) out += " (inactive)";
    if (const RectTransform* rt = RectTransformOf(go); rt && rt->laidOutByLastPass()) {
      const Rect r = rt->worldRect();
      char buf[96];
      std::snprintf(buf, sizeof buf, " [%.0f,%.0f %.0fx%.0f]", r.x, r.y, r.width, r.height);
      out += buf;
    }
    for (const auto& c : go.components()) {
      if (auto* t = dynamic_cast<Text*>(c.get())) {
        std::string shown = t->text.substr(0, 60);
        out += " Text \"" + shown + (t->text.size() > 60 ? "...\"" : "\"");
      } else if (auto* s = dynamic_cast<Selectable*>(c.get())) {
        out += s->IsInteractable() ? " Selectable" : " Selectable (not interactable)";
      } else if (auto* g = dynamic_cast<Graphic*>(c.get()); g && !g->raycastTarget) {
        out += " Graphic (no hits)";
      }
    }
    out += "\n";
    for (Transform* t : go.transform().children()) self(self, t->gameObject(), depth + 1);
  };
  line(line, *root, 0);
  return out;
}

}  // namespace zeph::test::ui
