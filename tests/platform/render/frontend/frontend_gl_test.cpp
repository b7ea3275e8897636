// The front-end with a real GL context on the suite's private Xvfb: the game's executable writes
// a screenshot of the test scene, falls back to headless without a display, and a Frontend on a
// World draws placeholders for bad assets, follows the quality level and frame cap, and passes
// SDL's events (keys, focus) on to the World.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "platform/core/log.h"
#include "platform/engine/reflect.h"
#include "platform/engine/scene.h"
#include "platform/engine/storage/settings_store.h"
#include "platform/render/components/camera.h"
#include "platform/render/components/display.h"
#include "platform/render/components/mesh_renderer.h"
#include "platform/render/frontend/frontend.h"
#include "platform/render/frontend/options_panel.h"
#include "platform/render/frontend/showcase.h"
#include "platform/render/frontend/ui_build.h"
#include "platform/render/image.h"
#include "platform/ui/canvas.h"
#include "tests/platform/render/gl_fixture.h"
#include "tests/support/test_world.h"

namespace zeph {

// Keeps the pause calls in the order they came, so a repeated, missing or swapped call shows up
// when the list is compared.
class PauseRecorder : public Component {
 public:
  std::vector<bool> pauses;
  void OnApplicationPause(bool paused) override { pauses.push_back(paused); }
};
ZEPH_REFLECT(PauseRecorder, Component)

namespace render {
namespace {

// ZEPH_BINARY_DIR is a macro the build has to define, so these tests need the executable built as
// well as the test program.
std::string Zeph() { return std::string(ZEPH_BINARY_DIR) + "/bin/zeph"; }

// Runs a shell command; its stdout and stderr together, and the exit code.
std::string RunCommand(const std::string& cmd, int* code) {
  std::string out;
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return out;
  std::array<char, 512> buf;
  while (fgets(buf.data(), buf.size(), p)) out += buf.data();
  // pclose waits for the child and returns its wait status, not its exit code. A child killed by a
  // signal has no exit code and is reported as -1, so a crash cannot pass for 0.
  int status = pclose(p);
  *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// Counts colours in the half-open box from (x0, y0) up to (x1, y1), after cutting each channel to
// 16 steps. Small shading noise mostly falls together: 200 and 207 both give 12, while 208 gives
// 13. The three steps are packed into one 12-bit key, and alpha is ignored.
int DistinctColours(const Image& img, int x0, int y0, int x1, int y1) {
  std::set<uint32_t> c;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = img.Pixel(x, y);
      c.insert((p[0] / 16) << 8 | (p[1] / 16) << 4 | (p[2] / 16));
    }
  return static_cast<int>(c.size());
}

class FrontendGlTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    // A skip raised in the base SetUp leaves only that function, so it has to be checked here
    // before going on.
    if (IsSkipped()) return;
    shot_ = dir_.path() / "shot.png";
  }
  // An offscreen Frontend of w × h on world.
  std::unique_ptr<Frontend> Open(World& world, int w, int h, bool offscreen = true) {
    // The window stays hidden in both modes. A failed Create is recorded as a test failure but
    // still returns null, so callers must assert on the result before using it.
    FrontendOptions o;
    o.window.width = w;
    o.window.height = h;
    o.window.hidden = true;
    o.offscreen = offscreen;
    std::string error;
    auto f = Frontend::Create(world, o, &error);
    EXPECT_TRUE(f) << error;
    return f;
  }
  // Goes through a file, so saving and loading are both covered. Each call overwrites the same
  // path, and an image that fails to load comes back empty with the failure recorded.
  Image Shot(Frontend& f) {
    std::string error;
    Image img;
    EXPECT_TRUE(f.SaveScreenshot(shot_.string(), &error)) << error;
    EXPECT_TRUE(LoadImageFile(shot_.string(), img, &error)) << error;
    return img;
  }
  test::TempDir dir_;
  std::filesystem::path shot_;
};

// ---------------------------------------------------------------- the executable
TEST_F(FrontendGlTest, ZephScreenshotOfTheTestSceneIsNotBlank) {
  int code = 0;
  // XDG_DATA_HOME points into the temporary directory, so the run keeps away from the user's own
  // data directory.
  std::string cmd = "XDG_DATA_HOME=" + dir_.str() + " " + Zeph() + " --screenshot " + shot_.string() +
                    " --frames 5 --scene RenderTest --size 640x360";
  std::string out = RunCommand(cmd, &code);
  ASSERT_EQ(code, 0) << cmd << "\n" << out;
  EXPECT_NE(out.find("zeph: wrote " + shot_.string()), std::string::npos) << out;

  Image img;
  std::string error;
  ASSERT_TRUE(LoadImageFile(shot_.string(), img, &error)) << error;
  ASSERT_EQ(img.width, 640);
  ASSERT_EQ(img.height, 360);
  // Planet in the middle, title text top left, stars only top right (RenderTest's layout).
  Rgb background = Mean(img, 600, 10, 640, 40);
  Rgb planet = Mean(img, 290, 150, 350, 210);
  // The sum of three channels can reach 765, so a limit of 60 means almost black while leaving
  // room for a few stars.
  EXPECT_LT(background.r + background.g + background.b, 60);
  EXPECT_GT(Distance(planet, background), 60);
  // The box is 140 pixels square around the centre of the 640x360 image, (320, 180). A flat disc
  // would give very few colour steps.
  EXPECT_GT(DistinctColours(img, 250, 110, 390, 250), 12);  // land, sea, ice, shading
  EXPECT_GT(DistinctColours(img, 10, 8, 230, 36), 4);       // blue, white and orange runs on black
  EXPECT_GT(DistinctColours(img, 0, 0, 640, 360), 40);
  // The slider bottom left: its blue fill.
  Rgb slider = Mean(img, 30, 325, 110, 330);
  EXPECT_GT(slider.b, 150);
}

TEST_F(FrontendGlTest, ZephWithoutADisplayRunsHeadlessAndSaysSo) {
  int code = 0;
  // env -u removes the variables for the child alone. SDL_VIDEODRIVER has to go too, since it
  // would force a video driver whatever the display variables say.
  std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_DATA_HOME=" + dir_.str() + " " +
                    Zeph() + " --frames 3";
  std::string out = RunCommand(cmd, &code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("zeph: no display found, running headless"), std::string::npos) << out;
  EXPECT_NE(out.find("DISPLAY is not set"), std::string::npos) << out;
  EXPECT_NE(out.find("3 frames"), std::string::npos) << out;
}

// ---------------------------------------------------------------- bad assets
TEST_F(FrontendGlTest, MissingMeshAndSpriteDrawPlaceholdersWithOneWarningEach) {
  // Must exist before the frontend opens and draws, or the warnings it counts could be missed.
  LogCapture log;
  World world(test::TestOptions());
  World::Scope scope(world);
  GameObject* cam = world.CreateGameObject("Main Camera");
  // The camera sits 6 units back on z and the box stays at the origin, which puts the box at the
  // image centre, pixel (160, 90) of 320x180.
  cam->transform().SetPosition({0, 0, -6});
  Camera* c = cam->AddComponent<Camera>();
  c->clearFlags = CameraClearFlags::SolidColor;
  c->backgroundColor = Color::black();
  // The scene has no light of its own, so white ambient light is what lets the placeholder's
  // colour show.
  world.ctx<RenderEnvironment>().ambientLight = Color::white();
  GameObject* box = world.CreateGameObject("Broken");
  box->AddComponent<MeshFilter>()->mesh = "models/does-not-exist.gltf";
  box->AddComponent<MeshRenderer>();
  GameObject* hud = CreateUiObject(world, "HUD");
  hud->AddComponent<Canvas>();
  // zeph::Image is the UI component; plain Image in this namespace is the pixel buffer used for
  // screenshots.
  zeph::Image* sprite = ui::AddImage(ui::Corner(world, "Icon", hud, {0, 0}, 0, 0, 300, 300), Color(0, 0, 1, 1));
  sprite->sprite.path = "sprites/does-not-exist.png";

  auto f = Open(world, 320, 180);
  ASSERT_TRUE(f);
  // Four frames draw the same missing files again and again, so a count of one below shows that
  // the warning is not repeated per frame.
  f->Run(4, 1.0f / 60);
  Image img = Shot(*f);
  const uint8_t* centre = img.Pixel(160, 90);
  EXPECT_GT(centre[0], 150);  // magenta box
  EXPECT_LT(centre[1], 80);
  EXPECT_GT(centre[2], 150);
  // Image rows run downwards, so y 170 of 180 is 10 pixels above the bottom edge, inside the
  // icon's corner.
  const uint8_t* icon = img.Pixel(10, 170);  // bottom-left: the image as a plain quad
  EXPECT_LT(icon[0], 30);
  EXPECT_GT(icon[2], 200);
  EXPECT_EQ(log.Count("does-not-exist.gltf"), 1);
  EXPECT_EQ(log.Count("does-not-exist.png"), 1);
}

// ---------------------------------------------------------------- settings in force
TEST_F(FrontendGlTest, QualityLevelsChangeRenderScaleParticlesAndTrails) {
  World world(test::TestOptions());
  World::Scope scope(world);
  RegisterShowcaseScenes(world.scenes());
  ASSERT_EQ(world.scenes().LoadSceneNow("RenderTest"), "");
  auto f = Open(world, 320, 180);
  ASSERT_TRUE(f);
  FrontendSettings s = f->settings();
  struct Seen {
    float scale;
    int particles, trails;
  };
  Seen seen[3];
  // One World and one frontend go through all three levels, so each change has to take effect on a
  // running scene. Level 0 is the richest and level 2 the leanest.
  for (int level = 0; level < 3; ++level) {
    s.quality = level;
    f->SetSettings(s);
    f->Run(20, 1.0f / 60);  // the trail grows points
    // Read after the 20 frames, so the counts belong to the new level and not to the one before.
    seen[level] = {f->renderer().settings().renderScale, f->stats().particles, f->sceneStats().trails};
    EXPECT_FLOAT_EQ(seen[level].scale, QualitySettings::Describe(level).renderScale);
    EXPECT_EQ(f->qualityLevel(), level);
  }
  EXPECT_GT(seen[0].particles, seen[2].particles);
  EXPECT_GT(seen[0].scale, seen[2].scale);
  EXPECT_EQ(seen[0].trails, 1);
  // Only the two ends are checked for trails; the middle level is recorded but not asserted.
  EXPECT_EQ(seen[2].trails, 0);
  // -1 follows the game's own level.
  s.quality = -1;
  f->SetSettings(s);
  world.ctx<QualitySettings>().SetQualityLevel(1);
  // The game's level was changed after SetSettings, so a frame is needed before the frontend picks
  // it up.
  f->Run(1, 1.0f / 60);
  EXPECT_EQ(f->qualityLevel(), 1);
}

TEST_F(FrontendGlTest, FrameCapIsThePlayersUnlessTheGameAsksForLess) {
  World world(test::TestOptions());
  World::Scope scope(world);
  auto f = Open(world, 64, 64, /*offscreen=*/false);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->window().frameCap(), 60);
  FrontendSettings s = f->settings();
  s.frameCap = 30;
  f->SetSettings(s);
  // The player's cap reaches the window within SetSettings, while the game's target below takes
  // effect at the next Frame.
  EXPECT_EQ(f->window().frameCap(), 30);
  world.ctx<QualitySettings>().targetFrameRate = 20;
  f->Frame(1.0f / 60);
  // The lower of the two wins: 30 from the player against 20 from the game gives 20.
  EXPECT_EQ(f->window().frameCap(), 20);
  // The game's limit applies to the window alone; the stored option keeps the player's 30.
  EXPECT_EQ(world.settings().GetInt("Options.FrameCap"), 30);
}

// ---------------------------------------------------------------- SDL events into the World
TEST_F(FrontendGlTest, KeysAndFocusFromSdlReachTheWorld) {
  World world(test::TestOptions());
  World::Scope scope(world);
  auto* rec = world.CreateGameObject("Recorder")->AddComponent<PauseRecorder>();
  auto f = Open(world, 320, 180);
  ASSERT_TRUE(f);
  f->Frame(1.0f / 60);
  // SDL_PushEvent copies the event and returns 1 when it was queued; 0 means a filter dropped it
  // and a negative value is an error. The assertion leaves only the lambda, not the test.
  auto push = [](SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); };
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_F10;
  push(key);
  f->Frame(1.0f / 60);
  ASSERT_NE(f->optionsPanel(), nullptr);
  EXPECT_TRUE(f->optionsPanel()->visible());
  key.type = SDL_KEYUP;
  push(key);
  SDL_Event esc{};
  esc.type = SDL_KEYDOWN;
  esc.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
  // The F10 release and the Escape press wait in the queue together and are handled by the same
  // Frame call, in that order.
  push(esc);
  f->Frame(1.0f / 60);
  EXPECT_FALSE(f->optionsPanel()->visible());  // Back closes the panel first

  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  push(focus);
  // A frame runs between losing and regaining focus, so each change is handled on its own and the
  // recorder must see true and then false.
  f->Frame(1.0f / 60);
  focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  push(focus);
  f->Frame(1.0f / 60);
  EXPECT_EQ(rec->pauses, (std::vector<bool>{true, false}));

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  push(quit);
  // Frame returns false once a quit event has arrived, which tells the caller's loop to end.
  EXPECT_FALSE(f->Frame(1.0f / 60));
}

}  // namespace
}  // namespace render
}  // namespace zeph
