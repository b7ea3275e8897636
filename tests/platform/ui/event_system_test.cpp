// Pointer routing across canvases and groups, listeners, selection and navigation.
#include <functional>
#include <string>
#include <vector>

#include "support/ui_driver.h"
#include "ui_fixture.h"

namespace zeph::test {
namespace {

// Vetoes every pointer hit on its object and below.
class BlockAll : public Component, public IRaycastFilter {
 public:
  bool IsRaycastLocationValid(Vector2) const override { return false; }
};

// A full-screen button on a back canvas and a smaller one on a popup of a front canvas.
struct Overlap {
  // Both buttons cover the screen centre (960, 540), where TapCentre taps: BackButton fills its
  // canvas, and FrontButton is 400x200 in the middle of a 600x400 popup.
  explicit Overlap(World& w) : world(w) {
    back = CreateUiObject(w, "Back");
    back->AddComponent<Canvas>()->sortOrder = 0;
    GameObject* b = CreateUiObject(w, "BackButton", &back->transform());
    RectTransformOf(*b)->Stretch();
    b->AddComponent<Image>();
    Track(b->AddComponent<Button>());
    front = CreateUiObject(w, "Front");
    front->AddComponent<Canvas>()->sortOrder = 5;
    // The popup has no graphic of its own, so when FrontButton stops taking hits the tap falls
    // through to BackButton.
    popup = CreateUiObject(w, "Popup", &front->transform());
    RectTransformOf(*popup)->sizeDelta = {600, 400};
    frontButton = CreateUiObject(w, "FrontButton", &popup->transform());
    RectTransformOf(*frontButton)->sizeDelta = {400, 200};
    frontButton->AddComponent<Image>();
    Track(frontButton->AddComponent<Button>());
  }
  // The name is copied into the listener, so recording a click does not read the button again. The
  // listener also holds this Overlap's address, so the Overlap must stay in place while its
  // buttons can be clicked.
  void Track(Button* b) {
    std::string name = b->gameObject().name();
    b->onClick.AddListener([this, name] { clicked.push_back(name); });
  }
  // Returns the names of the buttons clicked by one tap, joined by commas, or "" for none. A tap
  // that reached both buttons would give two names and so fail the comparison with a single one.
  std::string TapCentre() {
    clicked.clear();
    EventSystem& es = world.ctx<EventSystem>();
    es.PointerDown(0, {960, 540});
    es.PointerUp(0, {960, 540});
    world.Run(1);
    std::string all;
    for (auto& c : clicked) all += (all.empty() ? "" : ",") + c;
    return all;
  }
  World& world;
  // Plain pointers to objects in the world. popup and frontButton become stale once the popup is
  // destroyed, as one case does.
  GameObject *back, *front, *popup, *frontButton;
  std::vector<std::string> clicked;
};

TEST(PointerRouting, OverlappingCanvasesAndGroups) {
  struct Case {
    const char* name;
    std::function<void(Overlap&)> change;
    const char* clicked;
  };
  // The expected text separates two outcomes: "BackButton" means the front layer let the tap
  // through, while "" means it took the tap and did nothing with it. So blocksRaycasts = false
  // gives "BackButton", but interactable = false gives "".
  const Case cases[] = {
      {"the higher sort order is on top", [](Overlap&) {}, "FrontButton"},
      {"a lower sort order goes below", [](Overlap& o) { o.front->GetComponent<Canvas>()->sortOrder = -1; }, "BackButton"},
      {"equal orders: the later canvas is on top", [](Overlap& o) { o.front->GetComponent<Canvas>()->sortOrder = 0; }, "FrontButton"},
      {"a group that lets hits through",
       [](Overlap& o) { o.popup->AddComponent<CanvasGroup>()->blocksRaycasts = false; }, "BackButton"},
      {"a non-interactable group still blocks",
       [](Overlap& o) { o.popup->AddComponent<CanvasGroup>()->interactable = false; }, ""},
      {"a graphic that is not a raycast target",
       [](Overlap& o) { o.frontButton->GetComponent<Image>()->raycastTarget = false; }, "BackButton"},
      {"a hidden popup", [](Overlap& o) { o.popup->SetActive(false); }, "BackButton"},
      {"a disabled canvas", [](Overlap& o) { o.front->GetComponent<Canvas>()->SetEnabled(false); }, "BackButton"},
      {"a raycast filter", [](Overlap& o) { o.popup->AddComponent<BlockAll>(); }, "BackButton"},
      {"a non-interactable button", [](Overlap& o) { o.frontButton->GetComponent<Button>()->interactable = false; }, ""},
      {"a popup being destroyed", [](Overlap& o) { o.world.Destroy(o.popup); }, "BackButton"},
  };
  for (const Case& c : cases) {
    // A new world for each case keeps one change, such as a destroyed popup, from affecting the
    // next.
    World w(TestOptions());
    World::Scope scope(w);
    Overlap o(w);
    w.Run(1);
    // No frame runs between the change and the pointer calls in TapCentre, so a popup just passed
    // to Destroy must already be out of the tap's way.
    c.change(o);
    EXPECT_EQ(o.TapCentre(), c.clicked) << c.name;
  }
}

TEST(PointerRouting, LaterSiblingsAreOnTopAndTheDriverSeesIt) {
  World w(TestOptions());
  World::Scope scope(w);
  Overlap o(w);
  // Created after FrontButton under the same parent, the cover is the later sibling. It stretches
  // over the whole popup and has an Image but no Button, so it takes the tap without a click.
  GameObject* cover = CreateUiObject(w, "Cover", &o.popup->transform());
  RectTransformOf(*cover)->Stretch();
  cover->AddComponent<Image>();
  w.Run(1);
  EXPECT_EQ(o.TapCentre(), "");  // the cover eats the tap
  const auto hits = w.ctx<EventSystem>().RaycastAll({960, 540});
  // Cover, FrontButton and BackButton are the three objects with an Image. The popup has none and
  // adds no hit.
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].gameObject->name(), "Cover");
  EXPECT_EQ(hits[1].gameObject->name(), "FrontButton");
  // The driver refuses to click a covered button and names what covers it, so a test cannot press
  // something a player could not reach.
  auto r = ui::Click(w, "Front/Popup/FrontButton");
  EXPECT_FALSE(r);
  EXPECT_NE(std::string(r.message()).find("covered by 'Front/Popup/Cover'"), std::string::npos) << r.message();
  cover->transform().SetAsFirstSibling();
  EXPECT_TRUE(ui::Click(w, "Front/Popup/FrontButton"));
  // TapCentre emptied the list earlier and the refused click added nothing, so one entry proves
  // that just the last click arrived.
  EXPECT_EQ(o.clicked, std::vector<std::string>{"FrontButton"});
}

// Gives each test one 200x80 button in the middle of the canvas, covering x 860 to 1060 and y 500
// to 580.
class ButtonTest : public UiTest {
 protected:
  void SetUp() override {
    canvas = MakeCanvas("Canvas");
    button = MakeButton("PlayButton", canvas, {}, {200, 80});
    Frames(1);
  }
  GameObject* canvas = nullptr;
  Button* button = nullptr;
};

TEST_F(ButtonTest, ListenersAreAddedAndRemovedAtRunTime) {
  std::vector<int> calls;
  const ListenerId a = button->onClick.AddListener([&] { calls.push_back(1); });
  // Declared ahead of the second listener, which captures it by reference. Its real id is assigned
  // further down, before the first click.
  ListenerId c = 0;
  const ListenerId b = button->onClick.AddListener([&] {
    calls.push_back(2);
    button->onClick.RemoveListener(c);                                  // not yet run: skipped
    button->onClick.AddListener([&] { calls.push_back(4); });           // runs from the next click
  });
  c = button->onClick.AddListener([&] { calls.push_back(3); });
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  EXPECT_TRUE(ui::Click(world, "Canvas/PlayButton"));
  // The second listener removes the third before its turn, and the one it adds waits for the next
  // click, so neither 3 nor 4 appears.
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
  // False because the second listener already removed this id during the click.
  EXPECT_FALSE(button->onClick.RemoveListener(c));
  EXPECT_TRUE(button->onClick.RemoveListener(a));
  calls.clear();
  EXPECT_TRUE(ui::Click(world, "Canvas/PlayButton"));
  // Listener 1 is gone and the 4 added by the first click now runs. This click adds another 4,
  // which RemoveAllListeners drops before it can run.
  EXPECT_EQ(calls, (std::vector<int>{2, 4}));
  button->onClick.RemoveAllListeners();
  calls.clear();
  EXPECT_TRUE(ui::Click(world, "Canvas/PlayButton"));
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(button->onClick.listenerCount(), 0u);
}

TEST_F(ButtonTest, AListenerThatDestroysItsButton) {
  // Runs once with the deferred Destroy and once with DestroyImmediate, which takes the button
  // away while its onClick is still calling listeners. The second pass reuses the name "Once", so
  // the first button must be gone by then.
  for (bool immediate : {false, true}) {
    Button* b = MakeButton("Once", canvas, {0, 300}, {200, 80});
    int after = 0;
    b->onClick.AddListener([&, b] {
      if (immediate)
        world.DestroyImmediate(&b->gameObject());
      else
        world.Destroy(&b->gameObject());
    });
    b->onClick.AddListener([&] { ++after; });  // still runs in the same click
    Frames(1);
    EXPECT_TRUE(ui::Click(world, "Canvas/Once")) << immediate;
    EXPECT_EQ(after, 1) << immediate;
    Frames(1);
    EXPECT_EQ(world.Find("Canvas/Once"), nullptr) << immediate;
    // The next tap there reaches nothing and nothing breaks.
    Tap({960, 840});
    // The tap is at the former button's centre, 540 + 300 = 840 in y. The count stays at 1 from
    // the earlier click.
    EXPECT_EQ(after, 1);
  }
}

TEST_F(ButtonTest, ThePressedButtonIsTheSelectedObject) {
  // The lobby's slot picker reads the pressed button's name.
  Button* pick = MakeButton("Pick (4)", canvas, {300, 0}, {100, 100});
  std::string seen;
  // Reads the selection inside the click listener, so the button must already be selected when
  // onClick runs, not just afterwards.
  pick->onClick.AddListener([&] { seen = es().currentSelectedGameObject()->name(); });
  EXPECT_TRUE(ui::Click(world, "Canvas/Pick (4)"));
  EXPECT_EQ(seen, "Pick (4)");
  EXPECT_EQ(pick->currentSelectionState(), SelectionState::Selected);
  // A press on empty space clears the selection.
  Tap({10, 10});
  EXPECT_EQ(es().currentSelectedGameObject(), nullptr);
}

TEST_F(ButtonTest, HoverPressAndCancel) {
  int clicks = 0;
  button->onClick.AddListener([&] { ++clicks; });
  const Vector2 centre{960, 540};
  es().PointerMove(-1, centre);  // the mouse hovers
  Frames(1);
  // The mouse is pointer -1 and can hover without a press. Touches use ids from 0 up.
  EXPECT_EQ(button->currentSelectionState(), SelectionState::Highlighted);
  EXPECT_TRUE(es().IsPointerOverGameObject(-1));
  es().PointerDown(-1, centre);
  Frames(1);
  EXPECT_EQ(button->currentSelectionState(), SelectionState::Pressed);
  // The pressed state must also show on the button's Image, as a tint other than white.
  EXPECT_NE(button->GetComponent<Image>()->tint(), Color::white());
  es().PointerCancel(-1);
  Frames(1);
  // Cancelling ends the press without a click, although the pointer never left the button.
  EXPECT_EQ(clicks, 0);
  // Released elsewhere: no click either.
  es().PointerDown(0, centre);
  // (10, 10) is outside the button, and a click needs both press and release on it.
  es().PointerUp(0, {10, 10});
  Frames(1);
  EXPECT_EQ(clicks, 0);
  // Pressed and released on it: one click.
  Tap(centre, 3);
  EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, KeyboardNavigationAndSubmit) {
  std::vector<std::string> pressed;
  std::vector<Button*> row;
  for (int i = 0; i < 3; ++i) {
    // The row's centres are (660, 240), (960, 240) and (1260, 240), which puts B1 straight below
    // the play button at (960, 540).
    Button* b = MakeButton("B" + std::to_string(i), canvas, {-300.0f + 300 * i, -300}, {100, 60});
    b->onClick.AddListener([&, i] { pressed.push_back("B" + std::to_string(i)); });
    row.push_back(b);
  }
  row[2]->interactable = false;
  es().firstSelectedGameObject = &row[0]->gameObject();
  Frames(1);
  ui::Navigate(world, MoveDirection::Right);  // nothing selected: the first one
  EXPECT_EQ(es().currentSelectedGameObject(), &row[0]->gameObject());
  ui::Navigate(world, MoveDirection::Right);
  EXPECT_EQ(es().currentSelectedGameObject(), &row[1]->gameObject());
  ui::Navigate(world, MoveDirection::Right);  // B2 is not interactable: stays
  EXPECT_EQ(es().currentSelectedGameObject(), &row[1]->gameObject());
  ui::Navigate(world, MoveDirection::Up);     // the play button is above
  EXPECT_EQ(es().currentSelectedGameObject(), &button->gameObject());
  ui::Navigate(world, MoveDirection::Down);
  ui::Submit(world);
  // Submit acts on the selected object, so this also proves that Down went from the play button
  // back to B1.
  EXPECT_EQ(pressed, std::vector<std::string>{"B1"});
  // Explicit links win over geometry.
  row[1]->navigation.mode = NavigationMode::Explicit;
  // Only the left link is set. Up therefore has nowhere to go, although the play button is above
  // and was reached that way before.
  row[1]->navigation.selectOnLeft = row[0];
  ui::Navigate(world, MoveDirection::Up);
  EXPECT_EQ(es().currentSelectedGameObject(), &row[1]->gameObject());
  ui::Navigate(world, MoveDirection::Left);
  EXPECT_EQ(es().currentSelectedGameObject(), &row[0]->gameObject());
}

TEST_F(ButtonTest, DataBoundCallsRunByName) {
  EXPECT_FALSE(button->onClick.persistentCalls.size());
  LogCapture log;
  // The call has no target pointer and a name that matches no object, so the lookup fails at click
  // time. That must log one message and leave the click itself successful.
  button->onClick.persistentCalls.push_back({nullptr, "Nowhere", "Foo.Bar", ""});
  EXPECT_TRUE(ui::Click(world, "Canvas/PlayButton"));
  EXPECT_EQ(log.Count("no target object named \"Nowhere\""), 1);
}

// A list entry that selects itself on press and shows its actions while selected.
class ShopEntry : public Component, public IPointerDownHandler, public ISelectHandler, public IDeselectHandler {
 public:
  bool actionsShown = false;
  // The entry has no Button, so it asks for the selection itself on press. The event system then
  // calls OnSelect here and OnDeselect on the entry that had it before.
  void OnPointerDown(PointerEventData& e) override { e.eventSystem->SetSelectedGameObject(&gameObject()); }
  void OnSelect(BaseEventData&) override { actionsShown = true; }
  void OnDeselect(BaseEventData&) override { actionsShown = false; }
};

TEST_F(ButtonTest, ComponentsOfTheGameTakeSelectionToo) {
  ShopEntry* a = Box("EntryA", canvas, {-400, 0}, {100, 100})->AddComponent<ShopEntry>();
  ShopEntry* b = Box("EntryB", canvas, {400, 0}, {100, 100})->AddComponent<ShopEntry>();
  EXPECT_TRUE(ui::Click(world, "Canvas/EntryA"));
  EXPECT_TRUE(a->actionsShown);
  EXPECT_EQ(es().currentSelectedGameObject(), &a->gameObject());
  EXPECT_TRUE(ui::Click(world, "Canvas/EntryA"));  // pressing it again keeps it
  // Selecting the object that is already selected must not end in a deselect, which would hide the
  // actions.
  EXPECT_TRUE(a->actionsShown);
  EXPECT_TRUE(ui::Click(world, "Canvas/EntryB"));
  EXPECT_FALSE(a->actionsShown);
  EXPECT_TRUE(b->actionsShown);
  EXPECT_TRUE(ui::Click(world, "Canvas/PlayButton"));
  // The play button takes the selection when pressed, so EntryB gets its OnDeselect even though
  // the new object is no ShopEntry.
  EXPECT_FALSE(b->actionsShown);
}

}  // namespace
}  // namespace zeph::test
