// The test driver itself: what it refuses (and says why), holds, wheels, labels, selection,
// and menus that run with game time stopped.
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/draggable.h"
#include "platform/ui/input_field.h"
#include "platform/ui/layout.h"
#include "platform/ui/scroll_rect.h"
#include "support/ui_driver.h"
#include "ui_fixture.h"

namespace zeph::test {
namespace {

// Counts the frames it is held down, like a hold button of the flight controls.
class HoldProbe : public Component, public IPointerDownHandler, public IPointerUpHandler {
 public:
  bool down = false;
  int heldFrames = 0;
  void OnPointerDown(PointerEventData&) override { down = true; }
  void OnPointerUp(PointerEventData&) override { down = false; }
  // Counts frames rather than seconds, so a test can tell exactly how long the driver kept the
  // pointer down.
  void Update() override {
    if (down) ++heldFrames;
  }
};

// Both ends of a drag carry this component, and the drop target does the exchange. Dropping onto
// an empty slot therefore moves the item and leaves the source empty.
class SwapSlot : public Component, public IDropHandler {
 public:
  std::string item;
  void OnDrop(PointerEventData& e) override {
    auto* src = e.pointerDrag ? e.pointerDrag->GetComponent<SwapSlot>() : nullptr;
    // A drag that started on something without a slot leaves both the item and dropAccepted
    // untouched.
    if (!src) return;
    std::swap(item, src->item);
    e.dropAccepted = true;
  }
};

// Builds a start menu with one control for each kind of driver action: a button to click, a field
// to type into, a hold control and two slots to drag between. The tests address them by path, so
// the object names matter.
class DriverTest : public UiTest {
 protected:
  void SetUp() override {
    canvas = MakeCanvas("Canvas");
    menu = Box("StartMenu", canvas, {}, {800, 600});  // (560, 240) .. (1360, 840)
    // Centred at (960, 740) and spanning (810, 700) to (1110, 780); the tap and the Describe test
    // depend on these numbers.
    play = MakeButton("PlayButton", menu, {0, 200}, {300, 80});
    play->onClick.AddListener([this] { ++clicks; });
    Text* label = Node("Text", &play->gameObject(), {0, 0}, {1, 1}, {}, {})->AddComponent<Text>();
    label->text = "<color=orange>Play</color>";
    // The label is stretched over the whole button, so it must not catch the hits meant for the
    // button.
    label->raycastTarget = false;
    GameObject* name = Box("Name", menu, {0, 50}, {300, 40});
    name->AddComponent<InputField>()->textComponent =
        Node("Text", name, {0, 0}, {1, 1}, {}, {})->AddComponent<Text>();
    boost = Box("Afterburner", menu, {-300, -200}, {100, 100})->AddComponent<HoldProbe>();
    for (int i = 0; i < 2; ++i) {
      // The centres are 150 apart and the boxes 100 wide, which leaves a gap of 50, so a drag ends
      // clearly on one slot.
      GameObject* s = Box(i == 0 ? "Slot1" : "Slot2", menu, {100.0f + 150 * i, -200}, {100, 100});
      s->AddComponent<SwapSlot>()->item = i == 0 ? "Mine" : "";
      s->AddComponent<Draggable>();
    }
    // Lays the tree out once, so that the tests start with real screen rectangles.
    Frames(1);
  }
  GameObject* canvas = nullptr;
  GameObject* menu = nullptr;
  Button* play = nullptr;
  HoldProbe* boost = nullptr;
  int clicks = 0;
};

TEST_F(DriverTest, RefusalsSayWhy) {
  // The change makes the target unclickable just before the click. The message needs to be only a
  // part of the reason given.
  struct Case {
    const char* name;
    const char* path;
    std::function<void()> change;
    const char* message;
  };
  const Case cases[] = {
      {"no such object", "Canvas/StartMenu/Nope", [] {}, "no active object at \"Canvas/StartMenu/Nope\""},
      {"hidden panel", "Canvas/StartMenu/PlayButton",
       [this] { menu->SetActive(false); }, "no active object"},
      {"covered by a popup", "Canvas/StartMenu/PlayButton",
       [this] { Box("Popup", canvas, {}, {1000, 1000}); }, "covered by 'Canvas/Popup'"},
      {"group lets hits through", "Canvas/StartMenu/PlayButton",
       [this] { menu->AddComponent<CanvasGroup>()->blocksRaycasts = false; }, "takes no pointer hits"},
      {"canvas switched off", "Canvas/StartMenu/PlayButton",
       [this] { canvas->GetComponent<Canvas>()->SetEnabled(false); }, "not laid out"},
  };
  for (const Case& c : cases) {
    c.change();
    // No frame runs between the change and this call, so the driver must notice a new popup or a
    // disabled canvas by itself.
    const auto r = ui::Click(world, c.path);
    EXPECT_FALSE(r) << c.name;
    EXPECT_NE(std::string(r.message()).find(c.message), std::string::npos) << c.name << ": " << r.message();
    EXPECT_FALSE(ui::IsPressable(world, c.path)) << c.name;
    // A refused click must not reach the button either; a failure result alone would not show
    // that.
    EXPECT_EQ(clicks, 0) << c.name;
    // Undo for the next row.
    menu->SetActive(true);
    canvas->GetComponent<Canvas>()->SetEnabled(true);
    // Removed at once, not at the end of a frame, so the frame below already lays out and tests
    // hits without them.
    if (GameObject* p = world.Find("Canvas/Popup")) world.DestroyImmediate(p);
    if (auto* g = menu->GetComponent<CanvasGroup>()) world.DestroyImmediate(g);
    Frames(1);
    // Proves that the undo worked; otherwise the next row could be refused for the previous row's
    // reason.
    EXPECT_TRUE(ui::IsPressable(world, "Canvas/StartMenu/PlayButton")) << c.name;
  }
  EXPECT_FALSE(ui::Drag(world, "Canvas/StartMenu/Slot1", "Canvas/StartMenu/PlayButton"));  // no drop handler
  EXPECT_FALSE(ui::TypeInto(world, "Canvas/StartMenu/PlayButton", "x"));  // clicked, but no text field
}

TEST_F(DriverTest, WorksWithGameTimeStopped) {
  // The start menu is shown with the time scale at 0.
  world.time().timeScale = 0;
  EXPECT_TRUE(ui::Click(world, "Canvas/StartMenu/PlayButton"));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(ui::SelectedName(world), "PlayButton");
  EXPECT_TRUE(ui::TypeInto(world, "Canvas/StartMenu/Name", "Ana", /*submit=*/true));
  EXPECT_EQ(ui::LabelText(world, "Canvas/StartMenu/Name"), "Ana");
  // These paths leave out the canvas: a lookup may start at StartMenu as well as at the root.
  EXPECT_TRUE(ui::Drag(world, "StartMenu/Slot1", "StartMenu/Slot2"));
  EXPECT_EQ(ui::Find(world, "StartMenu/Slot2")->GetComponent<SwapSlot>()->item, "Mine");
  // PlayButton is the topmost control, at y 200 against 50 for the name field, so moving up ends
  // there. Submitting then clicks it without a pointer, which makes the second click.
  ui::Navigate(world, MoveDirection::Up);
  EXPECT_EQ(ui::SelectedName(world), "PlayButton");
  ui::Submit(world);
  EXPECT_EQ(clicks, 2);
}

TEST_F(DriverTest, HoldKeepsTheButtonDownForItsFrames) {
  // Half a second comes to 30 frames, at 60 frames a second. The last argument is the pointer id.
  EXPECT_TRUE(ui::Hold(world, "Canvas/StartMenu/Afterburner", 0.5f, 3));
  EXPECT_FALSE(boost->down);
  EXPECT_EQ(boost->heldFrames, 30);
  // The released pointer must be gone from the event system, not merely up, so that id 3 leaves no
  // state behind.
  EXPECT_EQ(world.ctx<EventSystem>().pointer(3), nullptr);
}

TEST_F(DriverTest, LabelsSelectionAndDescribe) {
  // LabelText returns the string as stored, with its tags; VisibleText returns what a player
  // reads.
  EXPECT_EQ(ui::LabelText(world, "Canvas/StartMenu/PlayButton"), "<color=orange>Play</color>");
  EXPECT_EQ(ui::VisibleText(world, "Canvas/StartMenu/PlayButton"), "Play");
  // The second entry is the name field's empty text: labels without content are listed too.
  EXPECT_EQ(ui::Labels(world, "Canvas/StartMenu"), (std::vector<std::string>{"<color=orange>Play</color>", ""}));
  EXPECT_EQ(ui::SelectedName(world), "");
  ui::Tap(world, {960, 740});  // the play button's centre
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(ui::SelectedName(world), "PlayButton");
  // Far outside the menu, which begins at (560, 240). A tap that hits nothing clears the
  // selection.
  ui::Tap(world, {10, 10});
  EXPECT_EQ(ui::SelectedName(world), "");
  const std::string tree = ui::Describe(world, "Canvas/StartMenu");
  EXPECT_NE(tree.find("StartMenu [560,240 800x600]"), std::string::npos) << tree;
  // The two leading spaces are the indent of a child. The corner is the centre (960, 740) minus
  // half the size, (150, 40).
  EXPECT_NE(tree.find("  PlayButton [810,700 300x80] Selectable"), std::string::npos) << tree;
  EXPECT_NE(tree.find("Text \"<color=orange>Play</color>\""), std::string::npos) << tree;
  // An inactive object stays in the description and is marked, although a click on one is refused.
  menu->transform().Find("Slot2")->gameObject().SetActive(false);
  EXPECT_NE(ui::Describe(world, "Canvas/StartMenu").find("Slot2 (inactive)"), std::string::npos);
}

TEST_F(UiTest, ScrollOverAList) {
  GameObject* c = MakeCanvas("Canvas");
  GameObject* view = Box("List", c, {}, {300, 200});
  view->AddComponent<RectMask2D>();
  // Anchored and pivoted at the top edge, so the content hangs from the top of the list. It is
  // 1000 tall in a view of 200, which leaves 800 units to scroll.
  GameObject* content = Node("Content", view, {0, 1}, {1, 1}, {}, {0, 1000}, {0.5f, 1});
  auto* scroll = view->AddComponent<ScrollRect>();
  scroll->content = RectTransformOf(*content);
  scroll->horizontal = false;
  Frames(1);
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1, 1e-3f);  // at the top
  EXPECT_TRUE(ui::ScrollOver(world, "Canvas/List", -10));          // 200 units down
  // Ten wheel steps move 200 units, 20 a step, so the position falls from 1 to 0.75.
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1 - 200.0f / 800, 1e-3f);
  // Would be 20,000 units, far more than the 800 available; the position must stop at 0.
  EXPECT_TRUE(ui::ScrollOver(world, "Canvas/List", -1000));
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0, 1e-3f);
}

}  // namespace
}  // namespace zeph::test
