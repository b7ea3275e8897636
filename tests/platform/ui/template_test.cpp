// Every widget's fields load from a template document, survive a dump and reload, and bound
// calls run by name.
#include <fstream>
#include <memory>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/engine/document.h"
#include "platform/engine/reflect.h"
#include "platform/engine/reflection.h"
#include "platform/engine/templates.h"
#include "platform/ui/draggable.h"
#include "platform/engine/event_codec.h"
#include "platform/ui/input_field.h"
#include "platform/ui/joystick.h"
#include "platform/ui/layout.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/slider.h"
#include "platform/ui/toggle.h"
#include "support/ui_driver.h"
#include "ui_fixture.h"

namespace zeph {

// What a bound call reaches: a game component with bindable methods.
class UiProbe : public Component {
 public:
  // Adds up instead of storing the last argument, so a call that ran twice would show as 6 where 3
  // is expected.
  int hits = 0;
  // Starts at -1, a value the tests never send, so a call that did not arrive cannot look like one
  // that did.
  float lastFloat = -1;
  void Hit(int n) { hits += n; }
  void SetFloat(float v) { lastFloat = v; }
};

// The document names this type and its methods as plain strings. The field list here makes hits
// and lastFloat part of a dump, and the two lines below make Hit and SetFloat callable by name.
ZEPH_REFLECT(UiProbe, Component, hits, lastFloat)
ZEPH_UI_METHOD(UiProbe, Hit)
ZEPH_UI_METHOD(UiProbe, SetFloat)

namespace test {
namespace {

// One document that holds all the widgets and feeds the tests below. References are paths from the
// root, such as "Menu/Volume/Fill", and may point at objects that come later. Enums are written by
// name, and colours as a hex string or as arrays of three or four numbers. Values are picked to
// differ from the defaults, which the coverage test at the end relies on, so changing one to its
// default can break that test.
const char* kMenu = R"json({
  "name": "Menu",
  "components": [
    {"type": "RectTransform", "anchorMin": [0.1, 0.2], "anchorMax": [0.9, 0.8], "pivot": [0.25, 0.75],
     "sizeDelta": [-20, -30], "anchoredPosition": [5, 6]},
    {"type": "Canvas", "sortOrder": 7, "overrideSorting": true, "scaleMode": "ConstantPixelSize",
     "referenceResolution": [1280, 720], "matchWidthOrHeight": 1, "scaleFactor": 2},
    {"type": "CanvasGroup", "alpha": 0.5, "interactable": false, "blocksRaycasts": false, "ignoreParentGroups": true},
    {"type": "ToggleGroup", "allowSwitchOff": true},
    {"type": "RectMask2D"}
  ],
  "children": [
    {"name": "Title", "components": [
      {"type": "RectTransform"},
      {"type": "Text", "text": "<color=red>Zeph</color>", "font": "fonts/title.ttf", "fontSize": 48,
       "fontStyle": "BoldAndItalic", "lineSpacing": 1.5, "richText": false, "alignment": "MiddleCenter",
       "wrap": false, "color": "#FFEE00FF", "raycastTarget": false}]},
    {"name": "Icon", "components": [
      {"type": "RectTransform"},
      {"type": "Image", "sprite": "sprites/none", "imageType": "Filled", "fillMethod": "Radial90",
       "fillOrigin": 2, "fillAmount": 0.25, "fillClockwise": false, "preserveAspect": true, "color": [0, 0.5, 1, 0.75]}]},
    {"name": "Video", "components": [
      {"type": "RectTransform"},
      {"type": "RawImage", "texture": "video/ad.png", "uvRect": {"x": 0.5, "y": 0, "width": 0.5, "height": 1}}]},
    {"name": "Play", "components": [
      {"type": "RectTransform", "sizeDelta": [200, 80]},
      {"type": "Image"},
      {"type": "Button", "interactable": false, "transition": "None",
       "colors": {"normalColor": [1, 0, 0], "highlightedColor": [0, 1, 0], "pressedColor": [0, 0, 1],
                  "selectedColor": [1, 1, 0], "disabledColor": [0, 1, 1, 0.5], "colorMultiplier": 2},
       "navigation": {"mode": "Explicit", "selectOnDown": "Menu/Volume", "selectOnUp": "Menu/Sound",
                      "selectOnLeft": "Menu/Bar", "selectOnRight": "Menu/Name"},
       "targetGraphic": "Menu/Icon",
       "onClick": [{"find": "GameManager", "method": "UiProbe.Hit", "argument": "3"}]}]},
    {"name": "Sound", "components": [
      {"type": "RectTransform"},
      {"type": "Toggle", "isOn": false, "graphic": "Menu/Icon", "group": "Menu",
       "onValueChanged": [{"target": "Menu/Probe", "method": "Hit", "argument": "10"}]}]},
    {"name": "Volume", "components": [
      {"type": "RectTransform"},
      {"type": "Slider", "fillRect": "Menu/Volume/Fill", "handleRect": "Menu/Volume/Handle",
       "direction": "TopToBottom", "minValue": 1, "maxValue": 11, "wholeNumbers": true, "value": 5,
       "onValueChanged": [{"target": "Menu/Probe", "method": "SetFloat"}]}],
     "children": [{"name": "Fill", "components": [{"type": "RectTransform"}]},
                  {"name": "Handle", "components": [{"type": "RectTransform"}]}]},
    {"name": "Bar", "components": [
      {"type": "RectTransform"},
      {"type": "Scrollbar", "handleRect": "Menu/Bar/Handle", "direction": "BottomToTop", "value": 0.25,
       "size": 0.5, "numberOfSteps": 5, "onValueChanged": [{"target": "Menu/Probe", "method": "SetFloat"}]}],
     "children": [{"name": "Handle", "components": [{"type": "RectTransform"}]}]},
    {"name": "HBar", "components": [{"type": "RectTransform"}, {"type": "Scrollbar"}]},
    {"name": "Strip", "components": [{"type": "RectTransform"}, {"type": "ScrollRect", "vertical": false}]},
    {"name": "List", "components": [
      {"type": "RectTransform"},
      {"type": "ScrollRect", "content": "Menu/List/Content", "viewport": "Menu/List", "horizontal": false,
       "vertical": true, "movementType": "Clamped", "scrollSensitivity": 3, "verticalScrollbar": "Menu/Bar",
       "horizontalScrollbar": "Menu/HBar", "onValueChanged": [{"find": "GameManager", "method": "Hit"}]}],
     "children": [{"name": "Content", "components": [
       {"type": "RectTransform"},
       {"type": "VerticalLayoutGroup", "padding": {"left": 1, "right": 2, "top": 3, "bottom": 4},
        "childAlignment": "LowerRight", "spacing": 6, "childControlWidth": false, "childControlHeight": false,
        "childForceExpandWidth": false, "childForceExpandHeight": false},
       {"type": "ContentSizeFitter", "horizontalFit": "MinSize", "verticalFit": "PreferredSize"}]}]},
    {"name": "Grid", "components": [
      {"type": "RectTransform"},
      {"type": "GridLayoutGroup", "cellSize": [64, 48], "spacing": [4, 2], "startCorner": "LowerLeft",
       "startAxis": "Vertical", "constraint": "FixedRowCount", "constraintCount": 3, "padding": {"left": 7}}]},
    {"name": "Row", "components": [
      {"type": "RectTransform"},
      {"type": "HorizontalLayoutGroup", "spacing": 9, "childAlignment": "UpperCenter"}]},
    {"name": "Cell", "components": [
      {"type": "RectTransform"},
      {"type": "LayoutElement", "ignoreLayout": true, "minWidth": 1, "minHeight": 2, "preferredWidth": 3,
       "preferredHeight": 4, "flexibleWidth": 5, "flexibleHeight": 6, "priority": 2}]},
    {"name": "Name", "components": [
      {"type": "RectTransform"},
      {"type": "InputField", "text": "Ana", "characterLimit": 12, "contentType": "Alphanumeric",
       "lineType": "MultiLineNewline", "readOnly": true, "textComponent": "Menu/Title", "placeholder": "Menu/Icon",
       "onValueChanged": [{"find": "Chat", "method": "Hit"}], "onEndEdit": [{"find": "Log", "method": "Hit"}],
       "onSubmit": [{"find": "GameManager", "method": "Hit"}]}]},
    {"name": "Stick", "components": [
      {"type": "RectTransform"},
      {"type": "Joystick", "handle": "Menu/Stick/Knob", "handleRange": 0.8, "deadZone": 0.25, "axisOptions": "Vertical"}],
     "children": [{"name": "Knob", "components": [{"type": "RectTransform"}]}]},
    {"name": "Slot", "components": [
      {"type": "RectTransform"},
      {"type": "Draggable", "visual": "Menu/Icon", "raiseToTop": false}]},
    {"name": "Probe", "components": [{"type": "RectTransform"}, {"type": "UiProbe"}]}
  ]
})json";

class TemplateTest : public UiTest {
 protected:
  // Registers kMenu under the name "Menu" and creates one instance with no parent. The check is an
  // EXPECT because gtest's ASSERT macros need a function that returns void; callers see a failed
  // load as a null or incomplete object.
  GameObject* Load() {
    // Add reports problems as text, and an empty string means success. The last argument is the
    // name that such messages begin with.
    const std::string error = world.templates().Add("Menu", nlohmann::json::parse(kMenu), "menu.json");
    EXPECT_EQ(error, "");
    return world.Instantiate("Menu", {}, {});
  }
  template <class T>
  T* Get(GameObject* root, const char* child) {
    // The path is relative to root and may have several parts, like "List/Content". A missing
    // child or component gives null, which most callers dereference straight away, so a wrong path
    // ends the test run and not just one check.
    Transform* t = root->transform().Find(child);
    return t ? t->gameObject().GetComponent<T>() : nullptr;
  }
};

TEST_F(TemplateTest, EveryWidgetsFieldsLoad) {
  GameObject* m = Load();
  ASSERT_NE(m, nullptr);
  RectTransform* rt = RectTransformOf(*m);
  ASSERT_NE(rt, nullptr);
  EXPECT_EQ(rt->anchorMin, Vector2(0.1f, 0.2f));
  EXPECT_EQ(rt->anchorMax, Vector2(0.9f, 0.8f));
  EXPECT_EQ(rt->pivot, Vector2(0.25f, 0.75f));
  EXPECT_EQ(rt->sizeDelta, Vector2(-20, -30));
  EXPECT_EQ(rt->anchoredPosition, Vector2(5, 6));

  auto* canvas = m->GetComponent<Canvas>();
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->sortOrder, 7);
  EXPECT_TRUE(canvas->overrideSorting);
  EXPECT_EQ(canvas->scaleMode, CanvasScaleMode::ConstantPixelSize);
  EXPECT_EQ(canvas->referenceResolution, Vector2(1280, 720));
  EXPECT_FLOAT_EQ(canvas->matchWidthOrHeight, 1);
  EXPECT_FLOAT_EQ(canvas->scaleFactor, 2);
  auto* group = m->GetComponent<CanvasGroup>();
  EXPECT_FLOAT_EQ(group->alpha, 0.5f);
  EXPECT_FALSE(group->interactable);
  EXPECT_FALSE(group->blocksRaycasts);
  EXPECT_TRUE(group->ignoreParentGroups);
  EXPECT_TRUE(m->GetComponent<ToggleGroup>()->allowSwitchOff);
  EXPECT_NE(m->GetComponent<RectMask2D>(), nullptr);

  // The fields from here on belong to children, so each widget is looked up by its path below the
  // root.
  auto* title = Get<Text>(m, "Title");
  EXPECT_EQ(title->text, "<color=red>Zeph</color>");
  EXPECT_EQ(title->font.path, "fonts/title.ttf");
  EXPECT_FLOAT_EQ(title->fontSize, 48);
  EXPECT_EQ(title->fontStyle, FontStyle::BoldAndItalic);
  EXPECT_FLOAT_EQ(title->lineSpacing, 1.5f);
  EXPECT_FALSE(title->richText);
  EXPECT_EQ(title->alignment, TextAnchor::MiddleCenter);
  EXPECT_FALSE(title->wrap);
  // The hex form "#FFEE00FF" is read in pairs as red, green, blue and alpha: FF is 1, EE is 238 /
  // 255, 00 is 0 and the last FF is full alpha.
  EXPECT_EQ(title->color, Color(1, 0xEE / 255.0f, 0, 1));
  EXPECT_FALSE(title->raycastTarget);

  // Kept for the checks further down: the button's target graphic, the toggle's graphic, the
  // field's placeholder and the draggable's visual all point at this one object.
  auto* icon = Get<Image>(m, "Icon");
  EXPECT_EQ(icon->sprite.path, "sprites/none");
  EXPECT_EQ(icon->imageType, ImageType::Filled);
  EXPECT_EQ(icon->fillMethod, FillMethod::Radial90);
  EXPECT_EQ(icon->fillOrigin, 2);
  EXPECT_FLOAT_EQ(icon->fillAmount, 0.25f);
  EXPECT_FALSE(icon->fillClockwise);
  EXPECT_TRUE(icon->preserveAspect);
  EXPECT_EQ(icon->color, Color(0, 0.5f, 1, 0.75f));
  auto* video = Get<RawImage>(m, "Video");
  EXPECT_EQ(video->texture.path, "video/ad.png");
  EXPECT_EQ(video->uvRect, (Rect{0.5f, 0, 0.5f, 1}));

  auto* play = Get<Button>(m, "Play");
  EXPECT_FALSE(play->interactable);
  EXPECT_EQ(play->transition, Transition::None);
  // The document gives this colour just three numbers, [1, 0, 0], so the match with red also shows
  // that a missing alpha is taken as 1.
  EXPECT_EQ(play->colors.normalColor, Color::red());
  EXPECT_EQ(play->colors.highlightedColor, Color::green());
  EXPECT_EQ(play->colors.pressedColor, Color::blue());
  EXPECT_EQ(play->colors.selectedColor, Color(1, 1, 0, 1));
  EXPECT_EQ(play->colors.disabledColor, Color(0, 1, 1, 0.5f));
  EXPECT_FLOAT_EQ(play->colors.colorMultiplier, 2);
  EXPECT_EQ(play->navigation.mode, NavigationMode::Explicit);
  // All four neighbours come after Play in the document, so a reference has to resolve even when
  // its object is listed later. The path names an object, and the field receives the selectable
  // component on it.
  EXPECT_EQ(play->navigation.selectOnDown.get(), Get<Slider>(m, "Volume"));
  EXPECT_EQ(play->navigation.selectOnUp.get(), Get<Toggle>(m, "Sound"));
  EXPECT_EQ(play->navigation.selectOnLeft.get(), Get<Scrollbar>(m, "Bar"));
  EXPECT_EQ(play->navigation.selectOnRight.get(), Get<InputField>(m, "Name"));
  EXPECT_EQ(play->targetGraphic.get(), icon);
  // ASSERT and not EXPECT, because the lines below index the first element and would read past the
  // end of an empty list.
  ASSERT_EQ(play->onClick.persistentCalls.size(), 1u);
  // A "find" entry stays a plain name, so the document loads although no GameManager exists here.
  // A "target" entry, as on the slider below, is resolved to an object instead.
  EXPECT_EQ(play->onClick.persistentCalls[0].find, "GameManager");
  EXPECT_EQ(play->onClick.persistentCalls[0].method, "UiProbe.Hit");
  EXPECT_EQ(play->onClick.persistentCalls[0].argument, "3");

  auto* sound = Get<Toggle>(m, "Sound");
  EXPECT_FALSE(sound->isOn);
  EXPECT_EQ(sound->graphic.get(), icon);
  // The path "Menu" is the root itself, where the ToggleGroup sits, so a child can refer to an
  // object above it.
  EXPECT_EQ(sound->group.get(), m->GetComponent<ToggleGroup>());
  ASSERT_EQ(sound->onValueChanged.persistentCalls.size(), 1u);
  // Arguments are kept as text even when the method takes a number; they are converted when the
  // call runs.
  EXPECT_EQ(sound->onValueChanged.persistentCalls[0].argument, "10");

  auto* volume = Get<Slider>(m, "Volume");
  EXPECT_EQ(volume->fillRect.get(), RectTransformOf(m->transform().Find("Volume/Fill")->gameObject()));
  EXPECT_EQ(volume->handleRect.get(), RectTransformOf(m->transform().Find("Volume/Handle")->gameObject()));
  EXPECT_EQ(volume->direction, SliderDirection::TopToBottom);
  EXPECT_FLOAT_EQ(volume->minValue, 1);
  EXPECT_FLOAT_EQ(volume->maxValue, 11);
  EXPECT_TRUE(volume->wholeNumbers);
  // 5 is a whole number between 1 and 11, so neither the range nor wholeNumbers has a reason to
  // change it.
  EXPECT_FLOAT_EQ(volume->value, 5);
  ASSERT_EQ(volume->onValueChanged.persistentCalls.size(), 1u);
  // This call is bound to the object and not to a name, which is what lets a clone's copy of it
  // point at the clone's own probe.
  EXPECT_EQ(volume->onValueChanged.persistentCalls[0].target.get(), &m->transform().Find("Probe")->gameObject());

  auto* bar = Get<Scrollbar>(m, "Bar");
  EXPECT_EQ(bar->handleRect.get(), RectTransformOf(m->transform().Find("Bar/Handle")->gameObject()));
  EXPECT_EQ(bar->direction, ScrollbarDirection::BottomToTop);
  EXPECT_FLOAT_EQ(bar->value, 0.25f);
  EXPECT_FLOAT_EQ(bar->size, 0.5f);
  EXPECT_EQ(bar->numberOfSteps, 5);
  ASSERT_EQ(bar->onValueChanged.persistentCalls.size(), 1u);
  EXPECT_EQ(bar->onValueChanged.persistentCalls[0].method, "SetFloat");

  auto* list = Get<ScrollRect>(m, "List");
  EXPECT_EQ(list->content.get(), RectTransformOf(m->transform().Find("List/Content")->gameObject()));
  // The viewport is the very object that carries the ScrollRect, so a widget may refer to itself.
  EXPECT_EQ(list->viewport.get(), RectTransformOf(m->transform().Find("List")->gameObject()));
  EXPECT_FALSE(list->horizontal);
  EXPECT_TRUE(list->vertical);
  EXPECT_EQ(list->movementType, MovementType::Clamped);
  EXPECT_FLOAT_EQ(list->scrollSensitivity, 3);
  EXPECT_EQ(list->verticalScrollbar.get(), bar);
  EXPECT_EQ(list->horizontalScrollbar.get(), Get<Scrollbar>(m, "HBar"));
  ASSERT_EQ(list->onValueChanged.persistentCalls.size(), 1u);
  EXPECT_EQ(list->onValueChanged.persistentCalls[0].find, "GameManager");

  auto* column = Get<VerticalLayoutGroup>(m, "List/Content");
  // The four sides hold four different numbers, so two sides loaded the wrong way round would fail
  // here.
  EXPECT_EQ(column->padding.left, 1);
  EXPECT_EQ(column->padding.right, 2);
  EXPECT_EQ(column->padding.top, 3);
  EXPECT_EQ(column->padding.bottom, 4);
  EXPECT_EQ(column->childAlignment, TextAnchor::LowerRight);
  EXPECT_FLOAT_EQ(column->spacing, 6);
  EXPECT_FALSE(column->childControlWidth);
  EXPECT_FALSE(column->childControlHeight);
  EXPECT_FALSE(column->childForceExpandWidth);
  EXPECT_FALSE(column->childForceExpandHeight);
  auto* fitter = Get<ContentSizeFitter>(m, "List/Content");
  EXPECT_EQ(fitter->horizontalFit, FitMode::MinSize);
  EXPECT_EQ(fitter->verticalFit, FitMode::PreferredSize);
  auto* grid = Get<GridLayoutGroup>(m, "Grid");
  EXPECT_EQ(grid->cellSize, Vector2(64, 48));
  EXPECT_EQ(grid->spacing, Vector2(4, 2));
  EXPECT_EQ(grid->startCorner, GridCorner::LowerLeft);
  EXPECT_EQ(grid->startAxis, GridAxis::Vertical);
  EXPECT_EQ(grid->constraint, GridConstraint::FixedRowCount);
  EXPECT_EQ(grid->constraintCount, 3);
  // The document gives just the left side for the grid, so a partly filled padding must load as
  // well.
  EXPECT_EQ(grid->padding.left, 7);
  auto* row = Get<HorizontalLayoutGroup>(m, "Row");
  EXPECT_FLOAT_EQ(row->spacing, 9);
  EXPECT_EQ(row->childAlignment, TextAnchor::UpperCenter);
  auto* cell = Get<LayoutElement>(m, "Cell");
  EXPECT_TRUE(cell->ignoreLayout);
  // The six sizes run from 1 to 6 with no repeats, so a value stored in its neighbour's field is
  // caught.
  EXPECT_FLOAT_EQ(cell->minWidth, 1);
  EXPECT_FLOAT_EQ(cell->minHeight, 2);
  EXPECT_FLOAT_EQ(cell->preferredWidth, 3);
  EXPECT_FLOAT_EQ(cell->preferredHeight, 4);
  EXPECT_FLOAT_EQ(cell->flexibleWidth, 5);
  EXPECT_FLOAT_EQ(cell->flexibleHeight, 6);
  EXPECT_EQ(cell->priority, 2);

  auto* name = Get<InputField>(m, "Name");
  EXPECT_EQ(name->text, "Ana");
  EXPECT_EQ(name->characterLimit, 12);
  EXPECT_EQ(name->contentType, ContentType::Alphanumeric);
  EXPECT_EQ(name->lineType, LineType::MultiLineNewline);
  EXPECT_TRUE(name->readOnly);
  // The title doubles as this field's label. Once the field is running it writes its own text
  // there, which the last test in the file depends on.
  EXPECT_EQ(name->textComponent.get(), title);
  EXPECT_EQ(name->placeholder.get(), icon);
  EXPECT_EQ(name->onSubmit.persistentCalls.size(), 1u);
  ASSERT_EQ(name->onValueChanged.persistentCalls.size(), 1u);
  EXPECT_EQ(name->onValueChanged.persistentCalls[0].find, "Chat");
  ASSERT_EQ(name->onEndEdit.persistentCalls.size(), 1u);
  EXPECT_EQ(name->onEndEdit.persistentCalls[0].find, "Log");

  auto* stick = Get<Joystick>(m, "Stick");
  EXPECT_EQ(stick->handle.get(), RectTransformOf(m->transform().Find("Stick/Knob")->gameObject()));
  EXPECT_FLOAT_EQ(stick->handleRange, 0.8f);
  EXPECT_FLOAT_EQ(stick->deadZone, 0.25f);
  EXPECT_EQ(stick->axisOptions, AxisOptions::Vertical);
  auto* slot = Get<Draggable>(m, "Slot");
  EXPECT_EQ(slot->visual.get(), RectTransformOf(icon->gameObject()));
  EXPECT_FALSE(slot->raiseToTop);
}

TEST_F(TemplateTest, DumpAndReloadGiveTheSameFields) {
  GameObject* m = Load();
  // The dump is itself a template document, so it can be registered again without changes.
  const nlohmann::json first = DumpObject(*m);
  // The key "Menu2" differs from the object's name. The root must still be called "Menu" when
  // loaded, or the second dump would not match the first.
  ASSERT_EQ(world.templates().Add("Menu2", first, "dump"), "");
  GameObject* again = world.Instantiate("Menu2", {}, {});
  // Compares the whole JSON tree, so a field that is lost, added or changed anywhere in the round
  // trip fails the test.
  EXPECT_EQ(DumpObject(*again), first);
}

TEST_F(TemplateTest, BadFieldsFailWithTheirPlace) {
  nlohmann::json doc = nlohmann::json::parse(kMenu);
  // Child 0 is Title and child 1 is Icon; in both, component 0 is the RectTransform and component
  // 1 the widget. Reordering the start of kMenu would plant these errors in other places.
  doc["children"][0]["components"][1]["colour"] = "#FFFFFF";
  doc["children"][1]["components"][1]["fillMethod"] = "Spiral";
  const std::string error = world.templates().Add("Broken", doc, "broken.json");
  // A message gives the document's name, the object's path, the type with its field, and then the
  // reason. Both errors are looked for in the same string, so loading must not stop at the first
  // one.
  EXPECT_NE(error.find("broken.json: Menu/Title: Text.colour: unknown field"), std::string::npos) << error;
  EXPECT_NE(error.find("Menu/Icon: Image.fillMethod: unknown enum name \"Spiral\""), std::string::npos) << error;
}

TEST_F(TemplateTest, BoundCallsRunByNameWithTheirArguments) {
  // Exists before the click because the button's call looks up "GameManager" by name.
  GameObject* gm = world.CreateGameObject("GameManager");
  auto* probe = gm->AddComponent<UiProbe>();
  GameObject* canvas = MakeCanvas("Canvas");
  GameObject* m = Load();
  // Puts the menu under a canvas that covers the screen, and false keeps its local layout. The
  // click below therefore uses the path "Canvas/Menu/Play".
  m->transform().SetParent(&canvas->transform(), false);
  // The document loads this group with interactable and blocksRaycasts both false, which would
  // keep the click from reaching Play. The button's own interactable is false too and is switched
  // on separately.
  m->GetComponent<CanvasGroup>()->SetEnabled(false);
  Button* play = Get<Button>(m, "Play");
  play->interactable = true;
  Frames(1);
  EXPECT_TRUE(ui::Click(world, "Canvas/Menu/Play"));
  // The argument "3" from the document reaches Hit as the int 3, and hits starts at 0, so one
  // click gives exactly 3.
  EXPECT_EQ(probe->hits, 3);
  // No argument: the event's own value goes to the method.
  Get<Slider>(m, "Volume")->SetValue(7);
  // 7 lies within 1 to 11 and is whole, so the slider passes it on unrounded and unclamped.
  EXPECT_FLOAT_EQ(Get<UiProbe>(m, "Probe")->lastFloat, 7);
  // A clone's calls point at the clone's objects.
  GameObject* copy = world.Instantiate(*m, &canvas->transform());
  Get<Slider>(copy, "Volume")->SetValue(9);
  EXPECT_FLOAT_EQ(Get<UiProbe>(copy, "Probe")->lastFloat, 9);
  // The original's probe must still read 7. If cloning had copied the target as it was, the
  // clone's slider would have written 9 here.
  EXPECT_FLOAT_EQ(Get<UiProbe>(m, "Probe")->lastFloat, 7);
  // A method nobody registered is a warning, not a crash.
  LogCapture log;
  play->onClick.persistentCalls[0].method = "UiProbe.Missing";
  // Invokes the event directly, without a click, so the one warning comes from the lookup of the
  // changed method name.
  play->onClick.Invoke();
  EXPECT_EQ(log.Count("no component of 'GameManager' has a bindable method \"UiProbe.Missing\""), 1);
  EXPECT_EQ(probe->hits, 3);
}

// Every field of every widget type is set to a value other than its default somewhere in the
// document above, so a field that does not load (or is added later without a test) shows here.
TEST_F(TemplateTest, TheDocumentCoversEveryWidgetField) {
  GameObject* m = Load();
  ASSERT_NE(m, nullptr);
  SaveContext ctx;
  // Saves object references as paths, and a null one as an empty string. A reference that was set
  // thus differs from the null in a fresh component, while one that failed to resolve looks like
  // the default and is reported.
  ctx.pathOf = [](const GameObject* g) { return g ? ObjectPath(*g) : std::string(); };
  // Gathers the fields of all objects in one set, so a field needs a non-default value in just one
  // place. ScrollRect.vertical, for example, is false on Strip and true on List, so one of the two
  // differs whatever the default is.
  std::set<std::string> loaded;  // "Owner.field" that differs from the default
  // A std::function, because the lambda calls itself by name for the children.
  std::function<void(GameObject&)> walk = [&](GameObject& go) {
    // The transform is put in first by hand, so that RectTransform's fields are compared along
    // with those of the other components.
    std::vector<Component*> comps{&go.transform()};
    for (const auto& c : go.components()) comps.push_back(c.get());
    for (Component* c : comps) {
      const TypeInfo* type = TypeRegistry::Get().Find(typeid(*c));
      // Inside the lambda a failed ASSERT leaves just this call of walk; the walk goes on with the
      // next sibling.
      ASSERT_NE(type, nullptr);
      // A newly created component of the same type supplies the defaults, so the test keeps no
      // list of them that could fall out of date.
      std::unique_ptr<Reflected> fresh(type->Create());
      ASSERT_NE(fresh, nullptr) << type->name();
      // The owner is the type that declares the field, which may be a base class: a colour on an
      // Image is recorded under Graphic. Self turns the component pointer into one to that owner's
      // part before the field is read.
      type->ForEachField([&](const TypeInfo& owner, const FieldInfo& f) {
        // Compares the saved forms and not the values, so one line serves fields of all kinds,
        // including enums, colours and references.
        if (f.save(owner.Self(c), ctx) != f.save(owner.Self(fresh.get()), ctx))
          loaded.insert(owner.name() + "." + f.name);
      });
    }
    for (Transform* t : go.transform().children()) walk(t->gameObject());
  };
  walk(*m);
  // Base classes such as Graphic, Selectable and LayoutGroup are listed as well, because their
  // fields are recorded under their own names. A type that is not listed here is not checked, so a
  // new widget needs an entry here and an object in kMenu.
  const char* widgets[] = {"RectTransform", "Canvas", "CanvasGroup", "Graphic", "Image", "RawImage", "Text",
                           "Selectable", "Button", "Toggle", "ToggleGroup", "Slider", "Scrollbar",
                           "ScrollRect", "InputField", "LayoutElement", "LayoutGroup",
                           "HorizontalOrVerticalLayoutGroup", "GridLayoutGroup", "ContentSizeFitter",
                           "Joystick", "Draggable"};
  int fields = 0;
  for (const char* name : widgets) {
    const TypeInfo* type = TypeRegistry::Get().Find(name);
    ASSERT_NE(type, nullptr) << name;
    // ownFields leaves out inherited fields; those are checked when the loop reaches the base
    // class.
    for (const FieldInfo& f : type->ownFields()) {
      ++fields;
      EXPECT_TRUE(loaded.count(type->name() + "." + f.name)) << type->name() << "." << f.name << " is not covered";
    }
  }
  // Guards against an empty pass: if the registry returned no fields, the loop above would check
  // nothing and still succeed.
  EXPECT_GT(fields, 100);
}

// The same document as a file under the asset root's templates folder, found by name.
TEST(TemplateFiles, AWidgetTreeLoadsFromTheTemplatesFolder) {
  // Declared before the world, so the folder is removed after the world that reads from it is
  // gone.
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "templates");
  // The stream is a temporary that closes at the end of this statement, so the file is complete on
  // disk before the world is created.
  std::ofstream(dir.path() / "templates" / "Menu.json") << kMenu;
  World w(TestOptions(1, dir.str()));
  World::Scope scope(w);
  GameObject* canvas = CreateUiObject(w, "Canvas");
  canvas->AddComponent<Canvas>();
  // No template was added by hand here, so the name "Menu" has to be matched with
  // templates/Menu.json under the folder passed in the options.
  GameObject* m = w.Instantiate("Menu", {}, {}, &canvas->transform());
  ASSERT_NE(m, nullptr);
  m->GetComponent<CanvasGroup>()->SetEnabled(false);
  Button* play = m->transform().Find("Play")->gameObject().GetComponent<Button>();
  play->interactable = true;
  int clicks = 0;
  // Drops the call loaded from the document, which looks for a GameManager that this world does
  // not have, and leaves the listener below as the one thing a click runs.
  play->onClick.persistentCalls.clear();
  play->onClick.AddListener([&] { ++clicks; });
  // One frame lays out the tree for the click, and also gives the input field its chance to write
  // "Ana" over the title's own text.
  w.Run(1);
  EXPECT_TRUE(ui::Click(w, "Canvas/Menu/Play"));
  EXPECT_EQ(clicks, 1);
  // The title is also the name field's label, so it shows the field's text.
  EXPECT_EQ(ui::LabelText(w, "Canvas/Menu/Title"), "Ana");
}

}  // namespace
}  // namespace test
}  // namespace zeph
