// zeph: the game. A window unless --headless (or no display: then headless with a line saying so);
// `zeph --headless --frames N` runs the simulation without one; `zeph --screenshot FILE --frames N`
// renders N frames offscreen and writes the last one as a PNG.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>

#include "apps/zeph/headless_runner.h"
#include "platform/core/log.h"
#include "platform/engine/reflect.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "platform/render/frontend/run_frontend.h"
#include "platform/render/frontend/showcase.h"

namespace zeph {

// Placeholder scene content until the game's own start-up scene exists: a few bodies circling
// a centre, so a headless run shows time passing.
class Orbiter : public Component {
 public:
  float speed = 30;  // degrees per second
  void FixedUpdate() override {
    transform().RotateAround(Vector3::zero(), Vector3::up(), speed * world().time().deltaTime);
  }
};
ZEPH_REFLECT(Orbiter, Component, speed)

nlohmann::json SandboxScene() {
  nlohmann::json objects = nlohmann::json::array();
  for (int i = 0; i < 8; ++i) {
    objects.push_back({{"name", "Orbiter" + std::to_string(i)},
                       {"position", {80.0f, 0.0f, 0.0f}},
                       {"rotation", {0.0f, 45.0f * i, 0.0f}},
                       {"components", {{{"type", "Orbiter"}, {"speed", 10.0f + 5.0f * i}}}}});
  }
  return {{"objects", objects}};
}

}  // namespace zeph

int main(int argc, char** argv) {
  using namespace zeph;
  CLI::App app{"Zeph — space combat over a small planet"};
  bool headless = false;
  HeadlessOptions opt;
  app.add_flag("--headless", headless, "Run without a window (virtual clock)");
  app.add_option("--frames", opt.frames, "Frames to run headless")->check(CLI::NonNegativeNumber);
  app.add_option("--seconds", opt.seconds, "Virtual game seconds to run headless instead of frames")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--seed", opt.seed, "Random seed of the World");
  app.add_option("--scene", opt.scene, "Scene to start in");
  render::RunOptions window;
  std::string size;
  app.add_option("--screenshot", window.screenshot, "Render --frames frames offscreen and write the last as PNG");
  app.add_option("--size", size, "Window or screenshot size, WxH (default 1280x720)");
  CLI11_PARSE(app, argc, argv);
  if (!size.empty() && !render::ParseSize(size, window.width, window.height)) {
    std::fprintf(stderr, "zeph: bad --size \"%s\" (want WxH, e.g. 1280x720)\n", size.c_str());
    return 2;
  }
  if (app.count("--frames")) window.frames = opt.frames;

  std::string noWindow;
  if (!headless && !render::WindowAvailable(&noWindow)) {
    std::puts("zeph: no display found, running headless");
    std::fprintf(stderr, "zeph: %s\n", noWindow.c_str());
    headless = true;
  }

  World::Options wo;
  wo.seed = opt.seed;
  wo.headless = headless;
  World world(wo);
  world.scenes().Register(0, "Sandbox", {"", SandboxScene});
  render::RegisterShowcaseScenes(world.scenes());
  const std::string sceneName = opt.scene.empty() ? "Sandbox" : opt.scene;
  if (std::string error = world.scenes().LoadSceneNow(sceneName); !error.empty()) {
    std::fprintf(stderr, "zeph: cannot start scene '%s': %s\n", sceneName.c_str(), error.c_str());
    return 2;
  }
  if (!headless) return render::RunWindowed(world, window);
  if (!window.screenshot.empty()) {
    std::fprintf(stderr, "zeph: no screenshot without a display\n");
    return 3;
  }
  if (opt.seconds > 0)
    world.RunSeconds(opt.seconds, opt.frameSeconds);
  else
    world.Run(opt.frames, opt.frameSeconds);

  HeadlessSummary s;
  s.scene = sceneName;
  s.frames = world.time().frameCount;
  s.gameSeconds = world.time().time;
  s.objects = world.liveObjectCount();
  s.stateHash = HashWorldState(world);
  std::puts(FormatSummary(s).c_str());
  return 0;
}
