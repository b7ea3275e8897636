/*
 * Creates UI objects under a parent, attaches graphics and controls to them, and hands back the
 * object or component so that the caller can go on configuring it. Labels, toggles and buttons are
 * placed by one routine that puts anchors and pivot on the same corner; slider parts and the
 * joystick knob get a size but no position. Composite widgets build their child graphics before
 * wiring them into the control. Text, check marks, fills and knobs have raycastTarget switched
 * off, so pointer hits go to the object that holds the control.
 */
#include "platform/render/frontend/ui_build.h"

#include <algorithm>

#include "platform/engine/world.h"
#include "platform/ui/graphic.h"
#include "platform/ui/joystick.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "platform/ui/slider.h"
#include "platform/ui/toggle.h"

namespace zeph::render::ui {

// Anchor space has y up, so (0,1) is the parent's top-left corner, and Corner negates y there.
// That is what lets callers pass y growing downwards.
GameObject* Node(World& w, const std::string& name, GameObject* parent, float x, float y, float width,
                 float height) {
  return Corner(w, name, parent, {0, 1}, x, y, width, height);
}

GameObject* Corner(World& w, const std::string& name, GameObject* parent, Vector2 corner, float x, float y,
                   float width, float height) {
  GameObject* go = CreateUiObject(w, name, parent ? &parent->transform() : nullptr);
  RectTransform* rt = RectTransformOf(*go);
  rt->anchorMin = rt->anchorMax = corner;
  rt->pivot = corner;
  // Offsets count inwards, so the sign flips on the right and top edges: x 10, y 20 becomes (10,
  // -20) at corner (0,1) and (-10, 20) at corner (1,0). A corner value of exactly 0.5 keeps the
  // sign as given.
  rt->anchoredPosition = {corner.x > 0.5f ? -x : x, corner.y > 0.5f ? -y : y};
  rt->sizeDelta = {width, height};
  return go;
}

Image* AddImage(GameObject* go, Color c) {
  Image* img = go->AddComponent<Image>();
  img->color = c;
  return img;
}

Text* AddLabel(World& w, GameObject* parent, const std::string& name, float x, float y, float width,
               float height, const std::string& text, float size, Color c, zeph::TextAnchor align) {
  GameObject* go = Node(w, name, parent, x, y, width, height);
  Text* t = go->AddComponent<Text>();
  t->text = text;
  t->fontSize = size;
  t->color = c;
  t->alignment = align;
  // Text lying over a control must not take the pointer from it; AddButton relies on this, as its
  // label covers the whole button.
  t->raycastTarget = false;
  return t;
}

Toggle* AddToggle(World& w, GameObject* parent, const std::string& name, float x, float y, Color box, Color mark) {
  GameObject* go = Node(w, name, parent, x, y, 44, 44);
  Image* bg = AddImage(go, box);
  // An inset of 8 centres the mark in the box: 8 + 28 + 8 = 44. Change the three numbers together.
  GameObject* markGo = Node(w, "Checkmark", go, 8, 8, 28, 28);
  Image* check = AddImage(markGo, mark);
  check->raycastTarget = false;
  Toggle* t = go->AddComponent<Toggle>();
  t->targetGraphic = bg;
  t->graphic = check;
  return t;
}

Slider* AddSlider(GameObject* track, float lo, float hi, bool whole, Color fill, Color handle) {
  World& w = track->world();
  GameObject* fillGo = CreateUiObject(w, "Fill", &track->transform());
  RectTransform* frt = RectTransformOf(*fillGo);
  frt->sizeDelta = {0, 0};
  AddImage(fillGo, fill)->raycastTarget = false;
  GameObject* handleGo = CreateUiObject(w, "Handle", &track->transform());
  // The track's height is read once, here, so size the track before the call: a height of 16 gives
  // a handle 28 wide and 40 high.
  RectTransformOf(*handleGo)->sizeDelta = {28, RectTransformOf(*track)->sizeDelta.y + 24};
  Image* knob = AddImage(handleGo, handle);
  Slider* s = track->AddComponent<Slider>();
  s->fillRect = frt;
  s->handleRect = RectTransformOf(*handleGo);
  s->targetGraphic = knob;
  s->minValue = lo;
  s->maxValue = hi;
  s->wholeNumbers = whole;
  return s;
}

Button* AddButton(World& w, GameObject* parent, const std::string& name, float x, float y, float width,
                  float height, const std::string& label, Color background, Color text, Text** labelOut) {
  GameObject* go = Node(w, name, parent, x, y, width, height);
  // At rest the button shows background; the pointer over it or the keyboard's selection shows
  // it a third brighter.
  constexpr float kRest = 0.75f;
  // The tint multiplies the image colour, so the colour is stored divided by the resting tint: a
  // red of 0.6 is kept as 0.8, shows as 0.6 at rest and as 0.8 when highlighted. Alpha stays
  // undivided because the tints set here with Color(...) have alpha 1.
  Image* bg = AddImage(go, Color(std::min(1.0f, background.r / kRest), std::min(1.0f, background.g / kRest),
                                 std::min(1.0f, background.b / kRest), background.a));
  Button* b = go->AddComponent<Button>();
  b->targetGraphic = bg;
  b->colors.normalColor = Color(kRest, kRest, kRest, 1);
  b->colors.highlightedColor = b->colors.selectedColor = Color::white();
  // Lower than the resting tint, so a press darkens the button: a stored 0.8 shows as 0.44.
  b->colors.pressedColor = Color(0.55f, 0.55f, 0.55f, 1);
  Text* t = AddLabel(w, go, "Text", 0, 0, width, height, label, 24, text, zeph::TextAnchor::MiddleCenter);
  if (labelOut) *labelOut = t;
  return b;
}

Joystick* AddJoystick(GameObject* go, Color area, Color knob) {
  AddImage(go, area);
  World& w = go->world();
  RectTransform* rt = RectTransformOf(*go);
  // The knob is a square of 45% of the area's shorter side, 72 for an area of 200 by 160. The size
  // is taken at this moment, so go must already have its final one.
  float size = std::min(rt->sizeDelta.x, rt->sizeDelta.y) * 0.45f;
  GameObject* knobGo = CreateUiObject(w, "Knob", &go->transform());
  RectTransformOf(*knobGo)->sizeDelta = {size, size};
  AddImage(knobGo, knob)->raycastTarget = false;
  Joystick* j = go->AddComponent<Joystick>();
  j->handle = RectTransformOf(*knobGo);
  return j;
}

}  // namespace zeph::render::ui
