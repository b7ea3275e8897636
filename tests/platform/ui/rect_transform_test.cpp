// Rectangles from anchors, pivots, sizes and canvas scaling, at several screen sizes.
#include <cmath>

#include "ui_fixture.h"

namespace zeph::test {
namespace {

// Compares the lower-left corner and the size, with y growing upwards. EXPECT rather than ASSERT
// lets a wrong rectangle report all its wrong sides at once, each labelled with what.
void ExpectRect(const Rect& r, float x, float y, float w, float h, const std::string& what) {
  EXPECT_NEAR(r.x, x, 1e-3f) << what;
  EXPECT_NEAR(r.y, y, 1e-3f) << what;
  EXPECT_NEAR(r.width, w, 1e-3f) << what;
  EXPECT_NEAR(r.height, h, 1e-3f) << what;
}

struct ScaleCase {
  Vector2 screen;
  float match;
  CanvasScaleMode mode;
  float scaleFactor;
  float expectedScale;
};

TEST(CanvasScale, FitsTheReferenceResolution) {
  // The expected values take the canvas's default reference resolution as 1920 x 1080. For 1920 x
  // 270 the ratios are 1 and 0.25; their base-2 logs, 0 and -2, blend at 0.5 to -1, and 2^-1 is
  // 0.5, where a plain average would give 0.625. Expand takes the smaller ratio: 1280 x 400 gives
  // 0.667 and 0.370, so 400/1080 decides.
  const ScaleCase cases[] = {
      {{1920, 1080}, 0.5f, CanvasScaleMode::ScaleWithScreenSize, 1, 1.0f},
      {{960, 540}, 0.5f, CanvasScaleMode::ScaleWithScreenSize, 1, 0.5f},
      {{3840, 2160}, 0.0f, CanvasScaleMode::ScaleWithScreenSize, 1, 2.0f},
      {{2400, 1080}, 0.0f, CanvasScaleMode::ScaleWithScreenSize, 1, 1.25f},  // width decides
      {{2400, 1080}, 1.0f, CanvasScaleMode::ScaleWithScreenSize, 1, 1.0f},   // height decides
      {{1920, 270}, 0.5f, CanvasScaleMode::ScaleWithScreenSize, 1, 0.5f},    // log blend of 1 and 1/4
      {{1234, 567}, 0.5f, CanvasScaleMode::ConstantPixelSize, 2, 2.0f},
      {{1234, 567}, 0.5f, CanvasScaleMode::ConstantPixelSize, -3, 1.0f},     // nonsense factor
      {{1280, 400}, 0.5f, CanvasScaleMode::Expand, 1, 400.0f / 1080},        // wide: height decides
      {{540, 700}, 0.5f, CanvasScaleMode::Expand, 1, 540.0f / 1920},         // portrait: width decides
      {{3840, 2160}, 0.5f, CanvasScaleMode::Expand, 1, 2.0f},
  };
  World world(TestOptions());
  World::Scope scope(world);
  Canvas* c = CreateUiObject(world, "C")->AddComponent<Canvas>();
  // One canvas serves all the rows, so each row sets all three fields and nothing carries over
  // from the row before.
  for (const ScaleCase& k : cases) {
    c->matchWidthOrHeight = k.match;
    c->scaleMode = k.mode;
    c->scaleFactor = k.scaleFactor;
    EXPECT_NEAR(c->ComputeScale(k.screen), k.expectedScale, 1e-4f) << k.screen.x << "x" << k.screen.y;
  }
}

class RectTest : public UiTest {
 protected:
  void SetUp() override {
    // With anchor and pivot both at the top-right, the panel's pivot lies at (1920 - 10, 1080 -
    // 10) = (1910, 1070), so its rectangle starts at (1710, 970).
    canvas = MakeCanvas("Canvas");
    // Top-right corner panel, 10 units in from both edges.
    panel = Node("Panel", canvas, {1, 1}, {1, 1}, {-10, -10}, {200, 100}, {1, 1});
    // Fills the panel less 10/20 at the bottom-left and 30/40 at the top-right.
    inset = Node("Inset", panel, {0, 0}, {1, 1}, {}, {});
    // The anchors span the panel, so the offsets count from its corners: (1710 + 10, 970 + 20) to
    // (1910 - 30, 1070 - 40), which leaves 160 x 40 at (1720, 990).
    Rt(inset).SetOffsetMin({10, 20});
    Rt(inset).SetOffsetMax({-30, -40});
    // Centred 50 x 50, scaled twice.
    scaled = Node("Scaled", panel, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {50, 50});
    // Scaling works about the centred pivot at (1810, 1020), so 50 x 50 becomes 100 x 100 and the
    // corner moves from (1785, 995) to (1760, 970).
    Rt(scaled).SetLocalScale({2, 2, 1});
  }
  GameObject* canvas = nullptr;
  GameObject* panel = nullptr;
  GameObject* inset = nullptr;
  GameObject* scaled = nullptr;
};

TEST_F(RectTest, RectsAtTwoScreenSizes) {
  struct Row {
    Vector2 screen;
    float pixelsPerUnit;
  };
  // The second screen is half the reference in both directions, so one canvas unit is half a pixel
  // and the panel's pixel rectangle is 100 x 50 at (855, 485).
  for (const Row& row : {Row{{1920, 1080}, 1.0f}, Row{{960, 540}, 0.5f}}) {
    es().SetScreenSize(row.screen);
    Layout();
    const float s = row.pixelsPerUnit;
    const std::string at = std::to_string(int(row.screen.x)) + "x" + std::to_string(int(row.screen.y));
    // Canvas units do not change with the screen; pixels do.
    ExpectRect(Rt(panel).canvasRect(), 1710, 970, 200, 100, "panel " + at);
    ExpectRect(Rt(inset).canvasRect(), 1720, 990, 160, 40, "inset " + at);
    ExpectRect(Rt(scaled).canvasRect(), 1760, 970, 100, 100, "scaled " + at);
    ExpectRect(Rt(panel).worldRect(), 1710 * s, 970 * s, 200 * s, 100 * s, "panel px " + at);
    ExpectRect(Rt(inset).worldRect(), 1720 * s, 990 * s, 160 * s, 40 * s, "inset px " + at);
    ExpectRect(Rt(canvas).worldRect(), 0, 0, row.screen.x, row.screen.y, "canvas px " + at);
    // Local rect around the pivot, independent of the screen.
    ExpectRect(Rt(panel).rect(), -200, -100, 200, 100, "panel local " + at);
    // The Transform follows: world position is the pivot in pixels.
    const Vector3 p = panel->transform().position();
    EXPECT_NEAR(p.x, 1910 * s, 1e-2f) << at;
    EXPECT_NEAR(p.y, 1070 * s, 1e-2f) << at;
  }
}

TEST_F(RectTest, WiderScreenStretchesTheCanvasNotTheUnits) {
  Canvas* c = canvas->GetComponent<Canvas>();
  // The scale is then 1080 / 1080 = 1, the canvas is 2400 units wide, and the panel starts at 2400
  // - 10 - 200 = 2190.
  c->matchWidthOrHeight = 1;  // follow the height
  es().SetScreenSize({2400, 1080});
  Layout();
  EXPECT_NEAR(c->size().x, 2400, 1e-3f);
  ExpectRect(Rt(panel).canvasRect(), 2190, 970, 200, 100, "panel on a wide screen");
}

TEST_F(RectTest, LocalPositionWritesMoveTheAnchoredPosition) {
  Layout();
  const Vector3 lp = panel->transform().localPosition();
  // The next layout turns the change in local position into the same change of the anchored
  // position: (-10, -10) plus (-40, 5) is (-50, -5).
  panel->transform().SetLocalPosition(lp + Vector3{-40, 5, 0});
  Layout();
  EXPECT_NEAR(Rt(panel).anchoredPosition.x, -50, 1e-4f);
  EXPECT_NEAR(Rt(panel).anchoredPosition.y, -5, 1e-4f);
  ExpectRect(Rt(panel).canvasRect(), 1670, 975, 200, 100, "moved panel");
  // When both change, the anchored position wins.
  panel->transform().SetLocalPosition({0, 0, 0});
  Rt(panel).anchoredPosition = {-10, -10};
  Layout();
  ExpectRect(Rt(panel).canvasRect(), 1710, 970, 200, 100, "anchored wins");
}

TEST_F(RectTest, ReparentingKeepsTheLocalLayoutOrTheWorldPlace) {
  // Other covers 100 to 400 on both axes, so its centre is (250, 250). The scaled box, 100 x 100
  // about its centred anchor, must land at (200, 200).
  GameObject* other = Node("Other", canvas, {0, 0}, {0, 0}, {100, 100}, {300, 300}, {0, 0});
  Layout();
  scaled->transform().SetParent(&other->transform(), false);  // same anchors, new parent
  Layout();
  ExpectRect(Rt(scaled).canvasRect(), 200, 200, 100, 100, "kept local layout");
  // The inset's old centre was (1720 + 80, 990 + 20) = (1800, 1010). The checks cover the centre
  // and not the size.
  inset->transform().SetParent(&other->transform(), true);  // same place on screen
  Layout();
  EXPECT_NEAR(Rt(inset).canvasRect().center().x, 1800, 1e-2f);
  EXPECT_NEAR(Rt(inset).canvasRect().center().y, 1010, 1e-2f);
}

TEST_F(RectTest, NegativeAndNonFiniteSizesGiveEmptyRects) {
  // Added to the 200 x 100 parent, this gives -4800 x -4900, which must end as an empty rectangle
  // and not a negative one.
  Rt(inset).sizeDelta = {-5000, -5000};
  Rt(scaled).sizeDelta = {NAN, INFINITY};
  Rt(scaled).anchoredPosition = {NAN, 1};
  Layout();
  for (GameObject* g : {inset, scaled}) {
    const Rect r = Rt(g).worldRect();
    EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y)) << g->name();
    EXPECT_EQ(r.width, 0) << g->name();
    // A comparison with NaN is false, so this also rules out a NaN height.
    EXPECT_GE(r.height, 0) << g->name();
  }
}

TEST_F(RectTest, UiObjectsGetARectTransformAndDocumentsKeepIt) {
  EXPECT_NE(RectTransformOf(*panel), nullptr);
  EXPECT_EQ(RectTransformOf(*world.CreateGameObject("Plain")), nullptr);
  // A clone keeps the rect transform and its fields.
  GameObject* copy = world.Instantiate(*panel, &canvas->transform());
  // Rt hands out a reference, so a missing rect transform has to stop the test here.
  ASSERT_NE(RectTransformOf(*copy), nullptr);
  EXPECT_EQ(Rt(copy).sizeDelta, Vector2(200, 100));
  EXPECT_EQ(Rt(copy).anchorMin, Vector2(1, 1));
  Layout();
  ExpectRect(Rt(copy).canvasRect(), 1710, 970, 200, 100, "clone");
}

TEST_F(UiTest, CreateGameObjectRefusesATypeThatIsNotATransform) {
  LogCapture log;
  // Canvas is a registered type but not a transform. The call must still return an object, with a
  // plain transform and one log line.
  GameObject* go = world.CreateGameObject("Odd", *TypeRegistry::Get().Find("Canvas"));
  EXPECT_EQ(RectTransformOf(*go), nullptr);
  EXPECT_EQ(log.Count("is not a creatable transform type"), 1);
}

}  // namespace
}  // namespace zeph::test
