// render-demo: shows the test scene in a window, or renders it offscreen into a PNG.
//   render-demo [--scene test|perf|gallery] [--size WxH] [--frames N] [--screenshot FILE.png]
//               [--scale S] [--xvfb]
// --xvfb starts a private Xvfb first (for machines without a display).
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/render/canvas.h"
#include "platform/render/demo/demo_scene.h"
#include "platform/render/input.h"
#include "platform/render/renderer.h"
#include "platform/render/virtual_display.h"
#include "platform/render/window.h"

using namespace zeph::render;

namespace {
// frames stays at -1 when no count is given; main then picks its own default, so -1 and 0 mean the
// same thing.
struct Options {
  std::string scene = "test";
  std::string screenshot;
  int width = 1280, height = 720;
  int frames = -1;
  float scale = 1;
  bool xvfb = false;
};

// Returns false after printing the reason to stderr, and main turns that into exit code 2. Options
// are applied in order, so a repeated option keeps its last value.
bool Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Consumes the following argument by advancing i. At the end of argv it returns nullptr and
    // leaves i alone; every "&& (v = next())" test then fails, and the option falls through to the
    // usage message. Because && short-circuits, a value is taken only once the option name has
    // matched.
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--xvfb") {
      o.xvfb = true;
    } else if (a == "--scene" && (v = next())) {
      o.scene = v;
    } else if (a == "--screenshot" && (v = next())) {
      o.screenshot = v;
    } else if (a == "--frames" && (v = next())) {
      o.frames = std::atoi(v);
    } else if (a == "--scale" && (v = next())) {
      o.scale = static_cast<float>(std::atof(v));
    } else if (a == "--size" && (v = next())) {
      // Both numbers must convert: "640x360" gives 2 and passes, while "640x" gives 1 and is
      // refused, as are zero or negative sizes.
      if (std::sscanf(v, "%dx%d", &o.width, &o.height) != 2 || o.width <= 0 || o.height <= 0) {
        std::fprintf(stderr, "render-demo: bad --size \"%s\" (want WxH)\n", v);
        return false;
      }
    } else {
      std::fprintf(stderr,
                   "usage: render-demo [--scene test|perf|gallery] [--size WxH] [--frames N] "
                   "[--screenshot FILE.png] [--scale S] [--xvfb]\n");
      return false;
    }
  }
  // The draw loop treats any name other than perf and gallery as the test scene, so a misspelt
  // name has to be stopped here.
  if (o.scene != "test" && o.scene != "perf" && o.scene != "gallery") {
    std::fprintf(stderr, "render-demo: unknown scene \"%s\"\n", o.scene.c_str());
    return false;
  }
  return true;
}
}  // namespace

// Exit codes: 2 for bad arguments, 3 when the display, window, renderer or target cannot be
// created, 4 when the PNG cannot be saved. Locals are destroyed in reverse order, so target and
// renderer go before the window, and the window before the private display it runs on. Keep the
// declarations in this order.
int main(int argc, char** argv) {
  Options opt;
  if (!Parse(argc, argv, opt)) return 2;
  std::unique_ptr<VirtualDisplay> xvfb;
  if (opt.xvfb) {
    std::string why;
    xvfb = VirtualDisplay::Start(opt.width, opt.height, &why);
    if (!xvfb) {
      std::fprintf(stderr, "render-demo: %s\n", why.c_str());
      return 3;
    }
    // Has to come before Window::Open, which must find the new display.
    xvfb->Export();
  }
  bool shot = !opt.screenshot.empty();
  WindowSettings ws;
  ws.title = "Zeph render demo";
  ws.width = opt.width;
  ws.height = opt.height;
  ws.hidden = shot;
  ws.frameCap = shot ? 0 : 60;
  std::string error;
  auto window = Window::Open(ws, &error);
  if (!window) {
    std::fprintf(stderr, "render-demo: cannot open a window: %s\n", error.c_str());
    return 3;
  }
  RenderSettings rs;
  rs.renderScale = opt.scale;
  auto renderer = Renderer::Create(DefaultAssetRoot(), &error, rs);
  if (!renderer) {
    std::fprintf(stderr, "render-demo: %s\n", error.c_str());
    return 3;
  }
  std::printf("render-demo: %s, OpenGL %s\n", window->glRenderer().c_str(), window->glVersion().c_str());
  DemoAssets assets = LoadDemoAssets(renderer->meshes());
  DrawList list;
  DemoControls controls;

  std::unique_ptr<RenderTarget> target;
  if (shot) {
    target = RenderTarget::Create(opt.width, opt.height, &error);
    if (!target) {
      std::fprintf(stderr, "render-demo: %s\n", error.c_str());
      return 3;
    }
  }
  // Without a positive --frames, a screenshot run draws 3 frames and a window runs until quit; -1
  // makes the loop condition true for good.
  int frames = opt.frames > 0 ? opt.frames : (shot ? 3 : -1);
  InputMapper input;
  FrameStats stats;
  for (int f = 0; frames < 0 || f < frames; ++f) {
    // The window's drawable size is asked for again on each pass, so a resize takes effect on the
    // next frame. A screenshot keeps the requested size, whatever size the hidden window really
    // has.
    int w = shot ? opt.width : window->drawableWidth();
    int h = shot ? opt.height : window->drawableHeight();
    input.SetWindowSize(w, h);
    input.BeginFrame();
    input.PollAll();
    const InputFrame& in = input.frame();
    if (in.quit || in.Pressed("Back")) break;
    // The slider follows a held pointer over its track; the knob follows move (WASD, pad).
    CanvasMetrics m = ComputeCanvas({float(w), float(h)}, {1920, 1080}, 0.5f);
    for (const InputPointer& p : in.pointers) {
      zeph::Vector2 c = PixelsToCanvas(m, p.position);
      // The track runs from x = 60 to 700 canvas units, so c.x = 380 gives (380 - 60) / 640 = 0.5.
      // The hit area reaches 20 units past both ends, and the clamp turns those margins into
      // exactly 0 or 1. With several pointers held on the track, the last one in the list wins.
      if (p.down && c.y < 140 && c.x >= 40 && c.x <= 720) controls.slider = std::clamp((c.x - 60) / 640, 0.0f, 1.0f);
    }
    controls.stick = in.move;
    controls.buttonPressed = in.Held("Skill1");
    // Screenshots use a fixed step of 1/60 s per frame, so the animation time in the picture
    // depends on the frame count and not on the speed of the machine. A window uses real seconds
    // since SDL started.
    float t = shot ? f / 60.0f : SDL_GetTicks() / 1000.0f;
    if (opt.scene == "perf") BuildPerfScene(assets, t, list);
    else if (opt.scene == "gallery") BuildMeshGallery(renderer->meshes(), t, list);
    else BuildTestScene(assets, t, controls, list);
    // Framebuffer 0 is the window's own back buffer; a screenshot draws into the offscreen target
    // instead and so needs no Present.
    stats = renderer->Render(list, w, h, shot ? target->framebuffer() : 0);
    if (!shot) window->Present();
  }
  if (shot) {
    // Runs after the loop, so the file holds the last frame drawn into the target.
    if (!SaveScreenshot(*renderer, opt.screenshot, opt.width, opt.height, target->framebuffer(), &error)) {
      std::fprintf(stderr, "render-demo: %s\n", error.c_str());
      return 4;
    }
    std::printf("render-demo: wrote %s (%dx%d, %d frames, %d draw calls)\n", opt.screenshot.c_str(),
                opt.width, opt.height, frames, stats.drawCalls);
  }
  return 0;
}
