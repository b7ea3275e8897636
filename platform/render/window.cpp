/*
 * Opens an SDL window with an OpenGL 3.3 core context, paces its frames and switches full screen.
 * Open probes the display first and refuses a driver that would show nothing. Present swaps
 * buffers, runs the delayed full-screen check and then sleeps to keep the frame cap. SetFullscreen
 * schedules that check, and CheckFullscreen covers the display by hand if the request had no
 * effect; the saved windowed bounds and coveringByHand_ let a later call undo this.
 */
#include "platform/render/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#if defined(ZEPH_HAVE_X11)
#include <X11/Xlib.h>
#endif

#include <cstdlib>
#include <thread>

#include "platform/core/log.h"
#include "platform/render/gl_util.h"

namespace zeph::render {

namespace {
constexpr uint64_t kFullscreenCheckMs = 300;

// With an unreachable DISPLAY, SDL quietly falls back to its offscreen driver: a window nobody
// sees. Only take that when it was asked for by name. Call with SDL video started.
bool QuietFallback(std::string* reason) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  const char* x = std::getenv("DISPLAY");
  const char* current = SDL_GetCurrentVideoDriver();
  const std::string chosen = current ? current : "";
  // With SDL_VIDEODRIVER set to "offscreen", getting that driver is what was asked for; with it
  // unset, the same driver counts as a fallback.
  const bool asked = driver && chosen == driver;
  if ((chosen != "offscreen" && chosen != "dummy") || asked) return false;
  if (reason) *reason = std::string("no display (cannot reach DISPLAY=") + (x ? x : "") + ")";
  return true;
}
}  // namespace

DisplayProbe ProbeDisplay() {
  DisplayProbe p;
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  const char* x = std::getenv("DISPLAY");
#if defined(__linux__)
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  // With no driver or display named, the answer is known without starting SDL.
  if ((!driver || !*driver) && (!x || !*x) && (!wl || !*wl)) {
    p.reason = "no display (DISPLAY is not set)";
    return p;
  }
#endif
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    p.reason = std::string("no display (") + SDL_GetError() + ")";
    return p;
  }
  const bool fallback = QuietFallback(&p.reason);
  // SDL counts subsystem starts, so this undoes just the probe's own start. The driver name must
  // be read before it.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (fallback) return p;
  p.available = true;
  return p;
}

std::unique_ptr<Window> Window::Open(const WindowSettings& s, std::string* error) {
  auto fail = [&](const std::string& what) -> std::unique_ptr<Window> {
    if (error) *error = what + ": " + SDL_GetError();
    return nullptr;
  };
  DisplayProbe probe = ProbeDisplay();
  if (!probe.available) {
    if (error) *error = probe.reason;
    return nullptr;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("SDL video");
  // The display can go (or refuse SDL) between the probe and now: no invisible window then either.
  if (std::string why; QuietFallback(&why)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (error) *error = why;
    return nullptr;
  }
  std::unique_ptr<Window> w(new Window());
  // SDL applies these attributes when it creates the window and context, so they must be set
  // first.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (s.hidden) flags |= SDL_WINDOW_HIDDEN;
  if (s.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (s.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  w->window_ = SDL_CreateWindow(s.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                std::max(1, s.width), std::max(1, s.height), flags);
  if (!w->window_) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return fail("window");
  }
  w->context_ = SDL_GL_CreateContext(w->window_);
  if (!w->context_) {
    std::string why = std::string("OpenGL 3.3 core context: ") + SDL_GetError();
    SDL_DestroyWindow(w->window_);
    // A null window keeps the destructor from destroying it and stopping SDL video a second time.
    w->window_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (error) *error = why;
    return nullptr;
  }
  SDL_GL_MakeCurrent(w->window_, w->context_);
  SDL_GL_SetSwapInterval(0);  // the frame cap paces frames, not the display
  w->SetFrameCap(s.frameCap);
  if (s.fullscreen) {
    // SetFullscreen did not run for this window, so the bounds to return to and the check are set
    // up here.
    w->windowedW_ = std::max(1, s.width);
    w->windowedH_ = std::max(1, s.height);
    w->windowedX_ = w->windowedY_ = static_cast<int>(SDL_WINDOWPOS_CENTERED);
    w->checkFullscreenAt_ = SDL_GetTicks64() + kFullscreenCheckMs;
  }
  return w;
}

Window::~Window() {
  // The context goes before its window. SDL video is stopped just when a window exists, matching
  // the start in Open.
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) {
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}

// In pixels, which can exceed the window's own size on a high-DPI display.
int Window::drawableWidth() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return w;
}

int Window::drawableHeight() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return h;
}

// Zero or less means no cap. Clearing nextFrame_ starts a fresh schedule, so the old rate leaves
// no leftover wait.
void Window::SetFrameCap(int fps) {
  frameCap_ = std::max(0, fps);
  nextFrame_ = 0;
}

void Window::Present() {
  SDL_GL_SwapWindow(window_);
  if (checkFullscreenAt_ && SDL_GetTicks64() >= checkFullscreenAt_) CheckFullscreen();
  if (frameCap_ <= 0) return;
  uint64_t freq = SDL_GetPerformanceFrequency();
  uint64_t period = freq / static_cast<uint64_t>(frameCap_);
  uint64_t now = SDL_GetPerformanceCounter();
  // Frames follow a fixed schedule, so small sleep errors do not add up. With a 10 ms period and a
  // target of 100, arriving at 105 sets the next target to 110 and sleeps 5. Arriving at 115 is
  // over a period late, so the schedule restarts there and the target is 125.
  if (nextFrame_ == 0 || now > nextFrame_ + period) nextFrame_ = now;  // late: don't catch up
  nextFrame_ += period;
  if (nextFrame_ > now) {
    auto wait = std::chrono::nanoseconds((nextFrame_ - now) * 1000000000ull / freq);
    std::this_thread::sleep_for(wait);
  }
}

void Window::SetFullscreen(bool on) {
  if (!on) {
    checkFullscreenAt_ = 0;
    // SDL's full-screen mode was already left when the window was covered by hand, so the border,
    // size and position are put back directly.
    if (coveringByHand_) {
      coveringByHand_ = false;
      SDL_SetWindowBordered(window_, SDL_TRUE);
      SDL_SetWindowSize(window_, windowedW_, windowedH_);
      SDL_SetWindowPosition(window_, windowedX_, windowedY_);
      return;
    }
    SDL_SetWindowFullscreen(window_, 0);
    return;
  }
  // Reading the bounds now would save the covering size as the windowed one.
  if (coveringByHand_) return;
  SDL_GetWindowPosition(window_, &windowedX_, &windowedY_);
  SDL_GetWindowSize(window_, &windowedW_, &windowedH_);
  SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  // A window manager takes a moment to resize the window; look once it has had it.
  checkFullscreenAt_ = SDL_GetTicks64() + kFullscreenCheckMs;
}

// Asks the X server itself where the window is and how large. False means the geometry is unknown,
// as with a driver other than X11.
bool Window::ScreenGeometry(int& x, int& y, int& width, int& height) const {
#if defined(ZEPH_HAVE_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window_ || !SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  XWindowAttributes a;
  if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &a)) return false;
  ::Window child;
  // Translating the window's own corner to the root gives screen coordinates, whatever parent a
  // window manager put around it.
  if (!XTranslateCoordinates(info.info.x11.display, info.info.x11.window, a.root, 0, 0, &x, &y, &child))
    return false;
  width = a.width;
  height = a.height;
  return true;
#else
  (void)x, (void)y, (void)width, (void)height;
  return false;
#endif
}

bool Window::coversDisplay() const {
  int x = 0, y = 0, w = 0, h = 0;
  SDL_Rect b;
  // Unknown geometry counts as covered, so CheckFullscreen leaves the window alone when it cannot
  // tell.
  if (!ScreenGeometry(x, y, w, h) || SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &b) != 0) return true;
  return x == b.x && y == b.y && w == b.w && h == b.h;
}

void Window::CheckFullscreen() {
  // Cleared first so the check runs once per request, whatever the result.
  checkFullscreenAt_ = 0;
  if (coveringByHand_ || coversDisplay()) return;
  SDL_Rect b;
  if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &b) != 0) return;
  Log::Info("Full screen: nothing took the request (no window manager?); covering the display with a borderless window");
  // Full-screen mode is left first, so that the border, position and size set next apply to an
  // ordinary window.
  SDL_SetWindowFullscreen(window_, 0);
  SDL_SetWindowBordered(window_, SDL_FALSE);
  SDL_SetWindowPosition(window_, b.x, b.y);
  SDL_SetWindowSize(window_, b.w, b.h);
  coveringByHand_ = true;
}

std::string Window::glRenderer() const {
  const auto* s = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  // glGetString can return null, for example without a current context, and a std::string must not
  // be built from null.
  return s ? s : "";
}

std::string Window::glVersion() const {
  const auto* s = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  return s ? s : "";
}

}  // namespace zeph::render
