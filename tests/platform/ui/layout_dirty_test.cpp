// When layouts run: an unchanged canvas keeps its rectangles without a pass, and every change
// that moves a rectangle is seen by the next layout and by the next input event.
#include <functional>
#include <string>
#include <vector>

#include "ui_fixture.h"
#include "platform/ui/layout.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"

namespace zeph::test {
namespace {

// Checks when layout work is done and when it is skipped, using two counters of the event system:
// layoutPasses grows even when nothing changed, canvasLayouts only when a canvas is really laid
// out. The fixture puts boxes A and B, 100 x 100, left and right of the centre of a 1920 x 1080
// screen. A typical test calls Settle until the tree is quiet, makes one change, runs a single
// Layout or one batch of input, and compares rectangles, draw lists or hits. One pass has to be
// enough, so a change that goes unnoticed shows up as an old rectangle.
class LayoutDirtyTest : public UiTest {
 public:
  // The change tables below work through a reference to the fixture.
  using UiTest::Box;
  using UiTest::es;
  using UiTest::Layout;
  using UiTest::Rt;
  void SetUp() override {
    canvas = MakeCanvas("Canvas");
    a = Box("A", canvas, {-300, 0}, {100, 100});
    b = Box("B", canvas, {300, 0}, {100, 100});
    Layout();
  }
  // Layouts until a call lays nothing out; returns how many canvas layouts that took.
  int64_t Settle() {
    const int64_t start = es().canvasLayouts();
    // The first layout after a change may cause another, so one call is not taken as settled. The
    // cap of four ends the loop even for a tree that keeps changing.
    for (int i = 0; i < 4; ++i) {
      const int64_t before = es().canvasLayouts();
      Layout();
      if (es().canvasLayouts() == before) break;
    }
    return es().canvasLayouts() - start;
  }
  // A fresh tree and screen for the next case of a table.
  void Rebuild() {
    // SetUp points canvas, a and b at new objects, so pointers taken before a rebuild must not be
    // used after it.
    world.DestroyImmediate(canvas);
    // One case shrinks the screen; the size has to be back before SetUp lays out the new tree, or
    // the expected numbers of later cases would not hold.
    es().SetScreenSize({1920, 1080});
    SetUp();
  }
  // The hit list is ordered top-most first, so the front is what a pointer at p would reach; null
  // stands for no hit.
  GameObject* HitAt(Vector2 p) {
    const auto hits = es().RaycastAll(p);
    return hits.empty() ? nullptr : hits.front().gameObject.get();
  }
  GameObject* canvas = nullptr;
  GameObject* a = nullptr;
  GameObject* b = nullptr;
};

TEST_F(LayoutDirtyTest, AnUnchangedCanvasIsNotLaidOutAgainAndStaysCurrent) {
  Settle();
  const int64_t layouts = es().canvasLayouts();
  const int64_t passes = es().layoutPasses();
  for (int i = 0; i < 5; ++i) Layout();
  Frames(3);
  EXPECT_EQ(es().canvasLayouts(), layouts);
  // Passes still run and are counted; they only find nothing to lay out. Without this check the
  // test would also hold if Layout and Frames did nothing at all.
  EXPECT_GT(es().layoutPasses(), passes);
  // The kept layout still counts as the latest one: rectangles, draw lists and hits work.
  EXPECT_TRUE(Rt(a).laidOutByLastPass());
  EXPECT_EQ(Rt(a).canvas(), canvas->GetComponent<Canvas>());
  ASSERT_EQ(es().drawCanvases().size(), 1u);
  EXPECT_EQ(canvas->GetComponent<Canvas>()->graphics().size(), 2u);
  EXPECT_EQ(HitAt({660, 540}), a);
  EXPECT_EQ(HitAt({1260, 540}), b);
}

// Each change must reach the rectangles at the next layout (a stale layout fails the check).
TEST_F(LayoutDirtyTest, EveryKindOfChangeIsLaidOut) {
  // Both functions take the fixture as an argument and read t.a when called, since Rebuild
  // replaces the objects before each case.
  struct Case {
    const char* name;
    std::function<void(LayoutDirtyTest&)> change;
    std::function<bool(LayoutDirtyTest&)> check;
  };
  // A starts as (610, 490, 100, 100) with its centre and pivot at (660, 540), and the expected
  // values follow from that. A size of 200 x 50 gives 660 - 100 = 560 and 540 - 25 = 515; a scale
  // of 2 grows it around the pivot to (560, 440, 200, 200); a pivot of (0, 0) puts its lower left
  // corner on (660, 540). A local position counts from the canvas centre, so (100, 100) gives 1060
  // - 50 = 1010 and 640 - 50 = 590.
  const Case cases[] = {
      {"sizeDelta", [](LayoutDirtyTest& t) { t.Rt(t.a).sizeDelta = {200, 50}; },
       [](LayoutDirtyTest& t) { return t.Rt(t.a).canvasRect() == Rect{560, 515, 200, 50}; }},
      {"anchoredPosition", [](LayoutDirtyTest& t) { t.Rt(t.a).anchoredPosition = {0, 200}; },
       [](LayoutDirtyTest& t) { return t.Rt(t.a).canvasRect() == Rect{910, 690, 100, 100}; }},
      {"anchors", [](LayoutDirtyTest& t) { t.Rt(t.a).anchorMin = t.Rt(t.a).anchorMax = {0, 0}; },
       [](LayoutDirtyTest& t) { return t.Rt(t.a).canvasRect() == Rect{-350, -50, 100, 100}; }},
      {"pivot", [](LayoutDirtyTest& t) { t.Rt(t.a).pivot = {0, 0}; },
       [](LayoutDirtyTest& t) { return t.Rt(t.a).canvasRect() == Rect{660, 540, 100, 100}; }},
      {"localPosition", [](LayoutDirtyTest& t) { t.Rt(t.a).SetLocalPosition({100, 100, 0}); },
       [](LayoutDirtyTest& t) { return t.Rt(t.a).canvasRect() == Rect{1010, 590, 100, 100}; }},
      {"localScale", [](LayoutDirtyTest& t) { t.Rt(t.a).SetLocalScale({2, 2, 1}); },
       [](LayoutDirtyTest& t) { return t.Rt(t.a).canvasRect() == Rect{560, 440, 200, 200}; }},
      {"hidden", [](LayoutDirtyTest& t) { t.a->SetActive(false); },
       [](LayoutDirtyTest& t) { return !t.Rt(t.a).laidOutByLastPass() && t.HitAt({660, 540}) == nullptr; }},
      {"graphic disabled", [](LayoutDirtyTest& t) { t.a->GetComponent<Image>()->SetEnabled(false); },
       [](LayoutDirtyTest& t) {
         // B is the one graphic left in the list.
         return t.HitAt({660, 540}) == nullptr && t.canvas->GetComponent<Canvas>()->graphics().size() == 1;
       }},
      {"child added", [](LayoutDirtyTest& t) { t.Box("C", t.a, {0, 0}, {20, 20}); },
       [](LayoutDirtyTest& t) {
         GameObject* c = &t.a->transform().GetChild(0)->gameObject();
         // A 20 x 20 child centred on A at (660, 540) starts at (650, 530).
         return t.Rt(c).laidOutByLastPass() && t.Rt(c).canvasRect() == Rect{650, 530, 20, 20};
       }},
      {"blocking group", [](LayoutDirtyTest& t) { t.a->AddComponent<CanvasGroup>()->blocksRaycasts = false; },
       [](LayoutDirtyTest& t) { return t.HitAt({660, 540}) == nullptr; }},
      {"group alpha", [](LayoutDirtyTest& t) {
         t.a->AddComponent<CanvasGroup>();
         // This layout takes in the new component first, so the check depends on the alpha write
         // alone being noticed.
         t.Layout();
         t.a->GetComponent<CanvasGroup>()->alpha = 0.25f;
       },
       [](LayoutDirtyTest& t) { return t.a->GetComponent<Image>()->inheritedAlpha() == 0.25f; }},
      {"canvas scale", [](LayoutDirtyTest& t) {
         // At two pixels per unit the canvas is 960 x 540 units with its centre at (480, 270). A's
         // corner is then (130, 220) units, or (260, 440) pixels.
         auto* c = t.canvas->GetComponent<Canvas>();
         c->scaleMode = CanvasScaleMode::ConstantPixelSize;
         c->scaleFactor = 2;
       },
       [](LayoutDirtyTest& t) { return t.Rt(t.a).worldRect() == Rect{(480 - 350) * 2, (270 - 50) * 2, 200, 200}; }},
      {"screen size", [](LayoutDirtyTest& t) { t.es().SetScreenSize({960, 540}); },
       [](LayoutDirtyTest& t) { return t.Rt(t.a).worldRect() == Rect{305, 245, 50, 50}; }},
      {"canvas switched off", [](LayoutDirtyTest& t) { t.canvas->GetComponent<Canvas>()->SetEnabled(false); },
       [](LayoutDirtyTest& t) { return !t.Rt(t.a).laidOutByLastPass() && t.HitAt({660, 540}) == nullptr; }},
  };
  // The order matters: a new tree, then Settle so that no earlier change is pending, then the
  // change and exactly one Layout. A pending change would trigger a layout by itself and hide one
  // that was missed.
  for (const Case& c : cases) {
    Rebuild();
    Settle();
    c.change(*this);
    Layout();
    EXPECT_TRUE(c.check(*this)) << c.name << ": " << Rt(a).canvasRect().x << ", " << Rt(a).canvasRect().y << " "
                                << Rt(a).canvasRect().width << " x " << Rt(a).canvasRect().height;
  }
}

// While the canvas is off it drops out of drawCanvases altogether. Switching it on must count as a
// change, although no rectangle field was written in between.
TEST_F(LayoutDirtyTest, AShownCanvasComesBackWithItsDrawList) {
  auto* c = canvas->GetComponent<Canvas>();
  Settle();
  c->SetEnabled(false);
  Layout();
  EXPECT_TRUE(es().drawCanvases().empty());
  c->SetEnabled(true);
  Layout();
  EXPECT_TRUE(Rt(a).laidOutByLastPass());
  EXPECT_EQ(c->graphics().size(), 2u);
  EXPECT_EQ(HitAt({660, 540}), a);
}

TEST_F(LayoutDirtyTest, ATextChangeRefitsItsContentSizeFitter) {
  GameObject* label = Node("Label", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -300}, {10, 10});
  Text* text = label->AddComponent<Text>();
  text->text = "abcd";
  text->wrap = false;
  auto* fitter = label->AddComponent<ContentSizeFitter>();
  fitter->horizontalFit = FitMode::PreferredSize;
  fitter->verticalFit = FitMode::PreferredSize;
  Settle();
  const float narrow = Rt(label).canvasRect().width;
  EXPECT_NEAR(narrow, 4 * 7.0f, 1e-3f);  // default metrics: half the font size per character
  // Only the string is written here; the fitter's own fields stay as they were, so the layout has
  // to notice the text itself.
  text->text = "abcdefgh";
  Layout();
  EXPECT_NEAR(Rt(label).canvasRect().width, 8 * 7.0f, 1e-3f);
  // Width follows the longest line, 12 characters, not all 13; the second line is what pushes the
  // height past one and a half font sizes.
  text->text = "abcdefghijkl\nx";  // the height follows too
  Layout();
  EXPECT_NEAR(Rt(label).canvasRect().width, 12 * 7.0f, 1e-3f);
  EXPECT_GT(Rt(label).canvasRect().height, 1.5f * text->fontSize);
  // Doubling the font size from 14 doubles the width per character from 7 to 14.
  text->fontSize = 28;
  Layout();
  EXPECT_NEAR(Rt(label).canvasRect().width, 12 * 14.0f, 1e-3f);
}

TEST_F(LayoutDirtyTest, AGroupFollowsReorderedAndResizedChildren) {
  GameObject* column = Node("Column", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 300});
  auto* group = column->AddComponent<VerticalLayoutGroup>();
  group->childForceExpandHeight = false;
  std::vector<GameObject*> rows;
  for (int i = 0; i < 3; ++i) {
    rows.push_back(Node("Row" + std::to_string(i), column, {0, 0}, {0, 0}, {}, {10, 10}));
    rows.back()->AddComponent<LayoutElement>()->preferredHeight = 50;
  }
  Settle();
  // The column is 300 high around y 540, so its top edge is at 690 and rows stack down from there.
  EXPECT_NEAR(Rt(rows[0]).canvasRect().yMax(), 690, 1e-3f);
  // With Row2 in front, Row0 starts one row of 50 lower, at 640. Growing Row2 to 100 moves it to
  // 590, and a spacing of 10 to 580.
  rows[2]->transform().SetAsFirstSibling();
  Layout();
  EXPECT_NEAR(Rt(rows[2]).canvasRect().yMax(), 690, 1e-3f);
  EXPECT_NEAR(Rt(rows[0]).canvasRect().yMax(), 640, 1e-3f);
  rows[2]->GetComponent<LayoutElement>()->preferredHeight = 100;
  Layout();
  EXPECT_NEAR(Rt(rows[0]).canvasRect().yMax(), 590, 1e-3f);
  group->spacing = 10;
  Layout();
  EXPECT_NEAR(Rt(rows[0]).canvasRect().yMax(), 580, 1e-3f);
}

TEST_F(LayoutDirtyTest, ReparentingMovesTheRectToItsNewCanvas) {
  GameObject* other = MakeCanvas("Other", 5);
  auto* o = other->GetComponent<Canvas>();
  o->scaleMode = CanvasScaleMode::ConstantPixelSize;
  o->scaleFactor = 0.5f;
  GameObject* panel = Node("Panel", other, {0, 0}, {0, 0}, {200, 200}, {200, 200});
  Settle();
  // With false the anchored position is kept instead of the place on screen, so A stays 300 units
  // left of its parent's centre, now the panel's.
  a->transform().SetParent(&panel->transform(), false);
  Layout();
  EXPECT_TRUE(Rt(a).laidOutByLastPass());
  EXPECT_EQ(Rt(a).canvas(), o);
  // Panel centre at (200, 200) units, A at -300 from it, all at half a pixel per unit.
  EXPECT_EQ(Rt(a).worldRect(), (Rect{-150 * 0.5f, 150 * 0.5f, 50, 50}));
  // Each canvas lists one graphic: B stays behind, A has moved, and the panel has no Image. The
  // hits must follow too: nothing at A's old place, and A at its new centre.
  EXPECT_EQ(canvas->GetComponent<Canvas>()->graphics().size(), 1u);
  EXPECT_EQ(o->graphics().size(), 1u);
  EXPECT_EQ(HitAt({660, 540}), nullptr);
  EXPECT_EQ(HitAt({-50, 100}), a);
}

TEST_F(LayoutDirtyTest, ASliderValueWrittenIntoTheFieldMovesItsFill) {
  GameObject* bar = Node("Bar", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 300}, {200, 20});
  GameObject* fill = Node("Fill", bar, {0, 0}, {1, 1}, {}, {});
  fill->AddComponent<Image>();
  auto* slider = bar->AddComponent<Slider>();
  slider->fillRect = RectTransformOf(*fill);
  slider->value = 0.5f;
  Settle();
  EXPECT_NEAR(Rt(fill).canvasRect().width, 100, 1e-3f);
  // The write goes straight to the value, and the next layout has to resize the fill from it: a
  // quarter of the 200-unit bar is 50.
  slider->value = 0.25f;
  Layout();
  EXPECT_NEAR(Rt(fill).canvasRect().width, 50, 1e-3f);
}

// Input: events of one batch see what the events before them changed.
TEST_F(LayoutDirtyTest, AChangeBetweenTwoEventsRoutesTheSecondByTheNewRects) {
  std::vector<std::string> clicks;
  Button* ba = a->AddComponent<Button>();
  Button* bb = b->AddComponent<Button>();
  ba->onClick.AddListener([&] {
    clicks.push_back("A");
    // This runs while the batch is being processed, with pointer 1's events already queued behind
    // it.
    Rt(b).anchoredPosition = {0, 300};  // B jumps to the top centre
  });
  bb->onClick.AddListener([&] { clicks.push_back("B"); });
  Settle();
  // newB lies far outside B's first rectangle, which spans x 1210 to 1310, so the second click
  // reaches B only if layout runs again after A's handler.
  const Vector2 onA{660, 540}, newB{960, 840};
  es().PointerDown(0, onA);
  es().PointerUp(0, onA);
  es().PointerDown(1, newB);
  es().PointerUp(1, newB);
  es().ProcessInput();
  EXPECT_EQ(clicks, (std::vector<std::string>{"A", "B"}));
}

TEST_F(LayoutDirtyTest, AHandlerThatGrowsALabelIsSeenByTheNextEvent) {
  GameObject* label = Node("Label", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -300}, {10, 10});
  Text* text = label->AddComponent<Text>();
  text->text = "ab";
  text->wrap = false;
  label->AddComponent<ContentSizeFitter>()->horizontalFit = FitMode::PreferredSize;
  std::vector<std::string> clicks;
  label->AddComponent<Button>()->onClick.AddListener([&] { clicks.push_back("label"); });
  // A's handler records nothing, so the expected list holds just the click on the grown label.
  a->AddComponent<Button>()->onClick.AddListener([&] { text->text = "abcdefghijklmnopqrstuvwxyz"; });
  Settle();
  // At 7 units per character, "ab" covers x 953 to 967. With 26 characters the label is 182 wide
  // and covers 869 to 1051, which takes in 1040.
  const Vector2 farRight{960 + 80, 240};  // inside the label only once it holds 26 characters
  EXPECT_EQ(HitAt(farRight), nullptr);
  es().PointerDown(0, {660, 540});
  es().PointerUp(0, {660, 540});
  es().PointerDown(1, farRight);
  es().PointerUp(1, farRight);
  es().ProcessInput();
  EXPECT_EQ(clicks, (std::vector<std::string>{"label"}));
}

TEST_F(LayoutDirtyTest, AChangeMadeOutsideHandlersIsSeenByTheNextBatch) {
  Settle();
  // This first batch is handled while nothing lies at (100, 100), so a result kept from it would
  // miss A after the move.
  es().PointerMove(-1, {100, 100});
  es().ProcessInput();
  // Written between frames, not by a handler: the next batch's first event sees it.
  Rt(a).anchoredPosition = {-860, -440};  // centre at (100, 100)
  es().PointerDown(0, {100, 100});
  es().ProcessInput();
  ASSERT_NE(es().pointer(0), nullptr);
  EXPECT_EQ(es().pointer(0)->pointerCurrentRaycast.gameObject.get(), a);
}

TEST_F(LayoutDirtyTest, MovesThatRunNoHandlerShareOneLayout) {
  Settle();
  const int64_t passes = es().layoutPasses();
  for (int i = 0; i < 20; ++i) es().PointerMove(-1, {900.0f + i, 1000});  // over nothing
  es().ProcessInput();
  // One check serves all twenty moves, because no handler ran between them that could have changed
  // a rectangle.
  EXPECT_EQ(es().layoutPasses(), passes + 1);
  // A move into a button runs its enter handler: the next move gets a fresh check.
  a->AddComponent<Button>();
  Layout();
  // Read after the Layout call above, so that its pass is not counted.
  const int64_t before = es().layoutPasses();
  es().PointerMove(-1, {660, 540});
  es().PointerMove(-1, {661, 540});
  es().PointerMove(-1, {662, 540});
  es().ProcessInput();
  // The first move costs one pass and runs the enter handler; the second needs another because
  // that handler could have changed something. The third, still over A, runs none and shares the
  // second's pass.
  EXPECT_EQ(es().layoutPasses(), before + 2);
  EXPECT_EQ(a->GetComponent<Button>()->currentSelectionState(), SelectionState::Highlighted);
}

}  // namespace
}  // namespace zeph::test
