// What the renderer reads: sprites (found, missing, outside the assets), final colours through
// canvas groups, clip rectangles and draw lists.
#include <fstream>

#include "platform/engine/reflection.h"
#include "ui_fixture.h"

namespace zeph::test {
namespace {

// Checks what UI graphics hand to a renderer once frames have run: sprite lookup, final colour,
// clip rectangle and the draw list of a canvas. A test builds a small object tree, runs frames so
// that lookup and layout happen, then reads the results back from the Image and Canvas components.
// The sprite test needs files on disk, so WritePng creates the parent folders and writes the PNG
// signature and the start of the IHDR chunk. It ends after width and height, in big-endian order,
// so a size read back can only come from that header.
void WritePng(const std::filesystem::path& file, uint32_t w, uint32_t h) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  const unsigned char head[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  out.write(reinterpret_cast<const char*>(head), sizeof head);
  for (uint32_t v : {w, h}) {
    const unsigned char be[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                 static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    out.write(reinterpret_cast<const char*>(be), 4);
  }
}

// Both images share one missing path and run for five frames, so a count of one shows that the
// warning is neither per image nor per frame.
TEST_F(UiTest, AMissingSpriteWarnsOnceAndDrawsAPlainQuad) {
  LogCapture log;
  GameObject* canvas = MakeCanvas("Canvas");
  Image* a = Box("A", canvas, {-100, 0}, {50, 50})->GetComponent<Image>();
  Image* b = Box("B", canvas, {100, 0}, {50, 50})->GetComponent<Image>();
  a->sprite.path = b->sprite.path = "sprites/missing_icon";
  a->color = Color::red();
  Frames(5);
  EXPECT_EQ(log.Count("missing_icon"), 1);
  EXPECT_EQ(log.Warnings(), 1);
  EXPECT_FALSE(a->hasSprite());
  const auto& drawn = canvas->GetComponent<Canvas>()->graphics();
  // A graphic without a sprite still enters the draw list, in hierarchy order, and keeps its own
  // colour.
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].get(), a);
  EXPECT_EQ(a->finalColor(), Color::red());
  // Another missing path is its own warning.
  b->sprite.path = "sprites/other_missing";
  Frames(2);
  EXPECT_EQ(log.Count("other_missing"), 1);
}

TEST(Sprites, FoundUnderTheAssetRootWithTheirSize) {
  TempDir dir;
  WritePng(dir.path() / "assets/sprites/ship.png", 64, 32);
  WritePng(dir.path() / "secret.png", 8, 8);
  // The asset root is the assets subfolder, so secret.png is a real file one level above it: the
  // climbing paths below would find it if lookup followed them.
  World world(TestOptions(1, dir.str() + "/assets"));
  World::Scope scope(world);
  GameObject* canvas = CreateUiObject(world, "Canvas");
  canvas->AddComponent<Canvas>();
  GameObject* go = CreateUiObject(world, "Ship", &canvas->transform());
  RectTransformOf(*go)->sizeDelta = {100, 100};
  Image* img = go->AddComponent<Image>();
  img->sprite.path = "sprites/ship";  // ".png" is tried
  img->preserveAspect = true;
  LogCapture log;
  world.Run(1);
  EXPECT_TRUE(img->hasSprite());
  EXPECT_EQ(img->spriteSize(), Vector2(64, 32));
  // The 100 x 100 box starts at (910, 490). A 64 x 32 sprite is 2:1, so keeping its aspect gives
  // 100 x 50, and centring that raises y by 25 to 515.
  const Rect r = img->drawRect();
  EXPECT_NEAR(r.x, 910, 1e-3f);
  EXPECT_NEAR(r.y, 515, 1e-3f);
  EXPECT_NEAR(r.width, 100, 1e-3f);
  EXPECT_NEAR(r.height, 50, 1e-3f);
  img->SetNativeSize();
  EXPECT_EQ(RectTransformOf(*go)->sizeDelta, Vector2(64, 32));
  // Paths may not leave the asset root.
  for (const char* bad : {"../secret.png", "/etc/passwd", "sprites/../../secret.png"}) {
    img->sprite.path = bad;
    world.Run(1);
    EXPECT_FALSE(img->hasSprite()) << bad;
  }
  // One warning for each refused path; the ship sprite was looked up under the same capture and
  // added none.
  EXPECT_EQ(log.Warnings(), 3);
  // The front-end may answer instead (its texture library).
  world.ctx<EventSystem>().SetSpriteResolver([](const std::string& p, Vector2& size) {
    size = {10, 20};
    return p == "atlas:gem";
  });
  img->sprite.path = "atlas:gem";
  world.Run(1);
  EXPECT_TRUE(img->hasSprite());
  EXPECT_EQ(img->spriteSize(), Vector2(10, 20));
}

TEST_F(UiTest, GroupsFadeAndMasksClip) {
  GameObject* canvas = MakeCanvas("Canvas");
  GameObject* outer = Node("Outer", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {400, 400});
  outer->AddComponent<CanvasGroup>()->alpha = 0.5f;
  outer->AddComponent<RectMask2D>();
  GameObject* inner = Node("Inner", outer, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {400, 400});
  inner->AddComponent<CanvasGroup>()->alpha = 0.5f;
  // Deep spans x 1110 to 1310 and the mask on Outer ends at 1160, so of the two raycast points
  // below, both in its rectangle, only 1150 is also inside the mask.
  Image* deep = Box("Deep", inner, {250, 0}, {200, 100})->GetComponent<Image>();  // half outside
  deep->color = {1, 1, 1, 0.8f};
  GameObject* own = Node("Own", outer, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {10, 10});
  own->AddComponent<CanvasGroup>()->ignoreParentGroups = true;
  Image* alone = own->AddComponent<Image>();
  Frames(1);
  // Alphas multiply down the tree: 0.5 x 0.5 gives 0.25, and the image's own 0.8 makes it 0.2. Own
  // ignores parent groups, so its image stays at 1 under the half-transparent Outer.
  EXPECT_FLOAT_EQ(deep->inheritedAlpha(), 0.25f);
  EXPECT_FLOAT_EQ(deep->finalColor().a, 0.2f);
  EXPECT_FLOAT_EQ(alone->inheritedAlpha(), 1);
  ASSERT_TRUE(deep->clipped());
  EXPECT_EQ(deep->clipRect(), (Rect{760, 340, 400, 400}));
  EXPECT_TRUE(deep->Raycast({1150, 540}));   // inside the mask
  EXPECT_FALSE(deep->Raycast({1250, 540}));  // in its rect, outside the mask
  // Holds if the image is unclipped, or if it is clipped to a rectangle that contains the screen
  // centre.
  EXPECT_FALSE(alone->clipped() && !alone->clipRect().Contains({960, 540}));
}

TEST_F(UiTest, DrawListsFollowTheHierarchyAndSorting) {
  GameObject* canvas = MakeCanvas("Hud", 2);
  Image* back = Box("Back", canvas, {}, {10, 10})->GetComponent<Image>();
  GameObject* popup = Box("Popup", canvas, {}, {10, 10});
  Image* popupImage = popup->GetComponent<Image>();
  auto* nested = popup->AddComponent<Canvas>();
  // Sorting on its own, the nested canvas leaves its parent's place: the lists come out in the
  // order 2, 5, 10, with Menu between Hud and Hud's own popup.
  nested->overrideSorting = true;
  nested->sortOrder = 10;
  Image* onPopup = Box("OnPopup", popup, {}, {10, 10})->GetComponent<Image>();
  Image* front = Box("Front", canvas, {}, {10, 10})->GetComponent<Image>();
  GameObject* menu = MakeCanvas("Menu", 5);
  Image* menuImage = Box("M", menu, {}, {10, 10})->GetComponent<Image>();
  Frames(1);
  const auto& lists = es().drawCanvases();
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_EQ(lists[0].get(), canvas->GetComponent<Canvas>());
  EXPECT_EQ(lists[1].get(), menu->GetComponent<Canvas>());
  EXPECT_EQ(lists[2].get(), nested);
  const auto& hud = lists[0]->graphics();
  ASSERT_EQ(hud.size(), 2u);
  EXPECT_EQ(hud[0].get(), back);
  EXPECT_EQ(hud[1].get(), front);
  // The Image beside the nested Canvas on the same object belongs to that canvas, which is why
  // Hud's list holds just Back and Front.
  ASSERT_EQ(nested->graphics().size(), 2u);
  EXPECT_EQ(nested->graphics()[0].get(), popupImage);
  EXPECT_EQ(nested->graphics()[1].get(), onPopup);
  EXPECT_EQ(menu->GetComponent<Canvas>()->graphics()[0].get(), menuImage);
  // The top-most hit is on the highest canvas.
  EXPECT_EQ(es().RaycastAll({960, 540}).front().graphic.get(), onPopup);
}

}  // namespace
}  // namespace zeph::test
