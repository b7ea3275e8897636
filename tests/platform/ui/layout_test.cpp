// Layout groups and fitters: tables of child rectangles for the three group kinds.
#include <cmath>
#include <vector>

#include "ui_fixture.h"
#include "platform/ui/layout.h"

namespace zeph::test {
namespace {

// Checks layout groups and fitters against rectangles worked out by hand. Panel makes a centred
// parent whose children state their wishes through LayoutElement; a test then adds the group to
// it, runs a layout and compares each child's canvasRect. Expected holds such a rectangle: x and y
// are the lower left corner and y grows upwards, so rows further down have smaller y. Table tests
// destroy their panel after each case, and all positions rest on the 1920 x 1080 canvas with its
// centre at (960, 540).
struct Expected {
  float x, y, w, h;  // canvas units
};

class LayoutTest : public UiTest {
 protected:
  void SetUp() override { canvas = MakeCanvas("Canvas"); }
  // A centred panel of the given size with n children that want the given sizes.
  GameObject* Panel(Vector2 size, const std::vector<Vector2>& wants) {
    GameObject* p = Node("Panel", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, size);
    for (size_t i = 0; i < wants.size(); ++i) {
      // The 10 x 10 size and centred anchors are only a start; a child left at them shows that the
      // group did not place it.
      GameObject* c = Node("Child" + std::to_string(i), p, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {10, 10});
      auto* e = c->AddComponent<LayoutElement>();
      e->preferredWidth = wants[i].x;
      e->preferredHeight = wants[i].y;
    }
    return p;
  }
  void ExpectChildren(GameObject* panel, const std::vector<Expected>& want, const std::string& what) {
    // ASSERT_EQ leaves only this helper, which keeps the loop from asking for children that do not
    // exist; the calling test goes on.
    ASSERT_EQ(panel->transform().childCount(), static_cast<int>(want.size())) << what;
    for (size_t i = 0; i < want.size(); ++i) {
      const Rect r = Rt(&panel->transform().GetChild(static_cast<int>(i))->gameObject()).canvasRect();
      // The tolerance is wider than the rounding of expected values such as 106.667, which are
      // written to three decimals.
      EXPECT_NEAR(r.x, want[i].x, 1e-2f) << what << " child " << i;
      EXPECT_NEAR(r.y, want[i].y, 1e-2f) << what << " child " << i;
      EXPECT_NEAR(r.width, want[i].w, 1e-2f) << what << " child " << i;
      EXPECT_NEAR(r.height, want[i].h, 1e-2f) << what << " child " << i;
    }
  }
  GameObject* canvas = nullptr;
};

TEST_F(LayoutTest, VerticalGroup) {
  struct Case {
    const char* name;
    TextAnchor alignment;
    bool expandHeight;
    std::vector<Expected> want;
  };
  // Panel 300 x 400 centred: canvas rect (810, 340) .. (1110, 740). Padding 10/10/20/20,
  // spacing 5, children want 100 x 50, 100 x 60, 100 x 70.
  const Case cases[] = {
      {"upper left", TextAnchor::UpperLeft, false,
       {{820, 670, 100, 50}, {820, 605, 100, 60}, {820, 530, 100, 70}}},
      {"middle centre", TextAnchor::MiddleCenter, false,
       {{910, 585, 100, 50}, {910, 520, 100, 60}, {910, 445, 100, 70}}},
      {"expanded heights share the surplus", TextAnchor::UpperLeft, true,
       {{820, 720 - 106.667f, 100, 106.667f}, {820, 720 - 106.667f - 5 - 116.667f, 100, 116.667f},
        {820, 360, 100, 126.667f}}},
  };
  // Upper left starts below the top padding at 740 - 20 = 720, so the first child's y is 720 - 50
  // = 670 and the next 670 - 5 - 60 = 605. The children and gaps take 190 of the 360 inside the
  // padding. Middle centre moves them down by half of the 170 left over, 85; expanding gives each
  // child a third of it, 56.667.
  for (const Case& c : cases) {
    GameObject* p = Panel({300, 400}, {{100, 50}, {100, 60}, {100, 70}});
    auto* g = p->AddComponent<VerticalLayoutGroup>();
    g->padding = {10, 10, 20, 20};
    g->spacing = 5;
    g->childAlignment = c.alignment;
    g->childForceExpandWidth = false;
    g->childForceExpandHeight = c.expandHeight;
    Layout();
    ExpectChildren(p, c.want, c.name);
    // Axis 1 is the height: 180 for the children, 10 for two gaps and 40 for padding. It does not
    // depend on alignment or expansion.
    EXPECT_NEAR(Rt(p).layoutPreferredSize(1), 230, 1e-3f) << c.name;
    world.DestroyImmediate(p);
  }
}

TEST_F(LayoutTest, HorizontalGroup) {
  struct Case {
    const char* name;
    Vector2 panel;
    bool expandWidth;
    std::vector<Expected> want;
  };
  // Children want 50, 100, 150 wide and 30 high; spacing 10; aligned middle left.
  const Case cases[] = {
      {"preferred widths", {400, 100}, false, {{760, 525, 50, 30}, {820, 525, 100, 30}, {930, 525, 150, 30}}},
      {"expanded widths", {400, 100}, true,
       {{760, 525, 76.667f, 30}, {846.667f, 525, 126.667f, 30}, {983.333f, 525, 176.667f, 30}}},
      {"too narrow: between min and preferred", {200, 100}, false,
       {{860, 525, 30, 30}, {900, 525, 60, 30}, {970, 525, 90, 30}}},
  };
  // The 400-wide panel starts at x 760 and has 80 left after 300 of children and 20 of gaps, so
  // expanding adds 26.667 to each. The 200-wide one has 180 for a wish of 300, and each child gets
  // 0.6 of its own: 30, 60 and 90.
  for (const Case& c : cases) {
    GameObject* p = Panel(c.panel, {{50, 30}, {100, 30}, {150, 30}});
    auto* g = p->AddComponent<HorizontalLayoutGroup>();
    g->spacing = 10;
    g->childAlignment = TextAnchor::MiddleLeft;
    g->childForceExpandWidth = c.expandWidth;
    g->childForceExpandHeight = false;
    Layout();
    ExpectChildren(p, c.want, c.name);
    world.DestroyImmediate(p);
  }
}

TEST_F(LayoutTest, GridGroup) {
  struct Case {
    const char* name;
    GridConstraint constraint;
    int count;
    GridCorner corner;
    Expected child4, child6;
    int columns, rows;
  };
  // Panel 330 x 500 centred: (795, 290) .. (1125, 790); padding 5; cells 100 x 50; spacing 10;
  // seven children.
  const Case cases[] = {
      {"three columns", GridConstraint::FixedColumnCount, 3, GridCorner::UpperLeft,
       {910, 675, 100, 50}, {800, 615, 100, 50}, 3, 3},
      {"flexible fits three", GridConstraint::Flexible, 0, GridCorner::UpperLeft,
       {910, 675, 100, 50}, {800, 615, 100, 50}, 3, 3},
      {"two rows", GridConstraint::FixedRowCount, 2, GridCorner::UpperLeft,
       {800, 675, 100, 50}, {1020, 675, 100, 50}, 4, 2},
      {"from the lower right", GridConstraint::FixedColumnCount, 3, GridCorner::LowerRight,
       {910, 675, 100, 50}, {1020, 735, 100, 50}, 3, 3},  // mirrored inside the block
  };
  // Inside the padding the grid starts at (800, 785) and is 320 wide, exactly three cells and two
  // gaps. Child 4 is in the second row and column: x 800 + 110 = 910, y 785 - 60 - 50 = 675. Seven
  // children in two rows need four columns, so child 4 opens the second row. Mirroring leaves
  // child 4 in the middle of the 3 x 3 block, and it is child 6 that shows the corner, moving from
  // (800, 615) to (1020, 735).
  for (const Case& c : cases) {
    GameObject* p = Panel({330, 500}, std::vector<Vector2>(7, {1, 1}));
    auto* g = p->AddComponent<GridLayoutGroup>();
    g->padding = {5, 5, 5, 5};
    g->cellSize = {100, 50};
    g->spacing = {10, 10};
    g->constraint = c.constraint;
    g->constraintCount = c.count;
    g->startCorner = c.corner;
    Layout();
    auto child = [&](int i) { return Rt(&p->transform().GetChild(i)->gameObject()).canvasRect(); };
    EXPECT_NEAR(child(4).x, c.child4.x, 1e-2f) << c.name;
    EXPECT_NEAR(child(4).y, c.child4.y, 1e-2f) << c.name;
    EXPECT_NEAR(child(6).x, c.child6.x, 1e-2f) << c.name;
    EXPECT_NEAR(child(6).y, c.child6.y, 1e-2f) << c.name;
    // The children ask for 1 x 1, so this size can only come from cellSize.
    EXPECT_NEAR(child(4).width, 100, 1e-3f) << c.name;
    EXPECT_NEAR(child(4).height, 50, 1e-3f) << c.name;
    EXPECT_EQ(g->columns(), c.columns) << c.name;
    EXPECT_EQ(g->rows(), c.rows) << c.name;
    world.DestroyImmediate(p);
  }
}

TEST_F(LayoutTest, FitterGrowsWithItsGroupAndRelayoutFollowsChildren) {
  // Anchored to the top so it grows downwards, like an inventory grid.
  GameObject* p = Node("Grid", canvas, {0.5f, 1}, {0.5f, 1}, {}, {330, 10}, {0.5f, 1});
  auto* g = p->AddComponent<GridLayoutGroup>();
  g->padding = {5, 5, 5, 5};
  g->cellSize = {100, 50};
  g->spacing = {10, 10};
  g->constraint = GridConstraint::FixedColumnCount;
  g->constraintCount = 3;
  p->AddComponent<ContentSizeFitter>()->verticalFit = FitMode::PreferredSize;
  struct Step {
    int children;
    float height;
  };
  // Height is 50 per row, 10 between rows and 10 of padding: 4 slots need two rows, 100 + 10 + 10
  // = 120. The counts 3 and 4, then 9 and 10, sit on either side of a new row. Slots are added to
  // the same grid, so each step is a relayout.
  for (const Step& s : {Step{1, 60}, Step{3, 60}, Step{4, 120}, Step{9, 180}, Step{10, 240}}) {
    while (p->transform().childCount() < s.children)
      Node("Slot", p, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {1, 1});
    Frames(1);
    EXPECT_NEAR(Rt(p).rect().height, s.height, 1e-3f) << s.children << " slots";
  }
  // Hiding a slot takes it out of the layout; a LayoutElement can opt out too.
  p->transform().GetChild(9)->gameObject().SetActive(false);
  p->transform().GetChild(8)->gameObject().AddComponent<LayoutElement>()->ignoreLayout = true;
  Frames(1);
  // Ten children remain in the tree but eight are laid out. They fill three rows: 150 + 20 + 10 =
  // 180.
  EXPECT_NEAR(Rt(p).rect().height, 180, 1e-3f);
  EXPECT_EQ(g->rectChildren().size(), 8u);
}

// Sizes, spacing, padding and counts are negative or NaN here. The exact result is left open; what
// must hold is that positions stay finite and sizes never drop below zero.
TEST_F(LayoutTest, NegativeAndNonsenseValuesNeverMakeNegativeSizes) {
  GameObject* grid = Panel({-50, 40}, std::vector<Vector2>(5, {-10, -10}));
  auto* g = grid->AddComponent<GridLayoutGroup>();
  g->cellSize = {-20, NAN};
  g->spacing = {-500, -1};
  g->padding = {-30, -30, -30, -30};
  g->constraintCount = -4;
  g->constraint = GridConstraint::FixedRowCount;
  GameObject* column = Node("Column", canvas, {0, 0}, {0, 0}, {}, {-100, -100});
  for (int i = 0; i < 3; ++i) {
    GameObject* c = Node("C" + std::to_string(i), column, {}, {}, {}, {10, 10});
    auto* e = c->AddComponent<LayoutElement>();
    // Only the middle child wants NaN, so it has to be added up together with ordinary negative
    // wishes on both sides.
    e->preferredHeight = i == 1 ? NAN : -40.0f;
    e->flexibleHeight = -7;
  }
  auto* v = column->AddComponent<VerticalLayoutGroup>();
  v->spacing = -1000;
  v->padding = {-5, 0, -500, 3};
  column->AddComponent<ContentSizeFitter>()->verticalFit = FitMode::PreferredSize;
  Frames(2);
  for (GameObject* parent : {grid, column})
    for (Transform* t : parent->transform().children()) {
      const Rect r = Rt(&t->gameObject()).canvasRect();
      EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y)) << t->gameObject().name();
      // A NaN size fails here as well, since comparing NaN with >= is false.
      EXPECT_GE(r.width, 0) << t->gameObject().name();
      EXPECT_GE(r.height, 0) << t->gameObject().name();
    }
  EXPECT_GE(Rt(column).rect().height, 0);
}

}  // namespace
}  // namespace zeph::test
