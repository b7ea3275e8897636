#include "platform/render/window.h"

#include <SDL.h>

#include <cstdlib>
#include <thread>

#include "platform/render/gl_util.h"

namespace zeph::render {

DisplayProbe ProbeDisplay() {
  DisplayProbe p;
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  const char* x = std::getenv("DISPLAY");
#if defined(__linux__)
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  if ((!driver || !*driver) && (!x || !*x) && (!wl || !*wl)) {
    p.reason = "no display (DISPLAY is not set)";
    return p;
  }
#endif
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    p.reason = std::string("no display (") + SDL_GetError() + ")";
    return p;
  }
  // With an unreachable DISPLAY, SDL quietly falls back to its offscreen driver: a window
  // nobody sees. Only take that when it was asked for by name.
  const char* current = SDL_GetCurrentVideoDriver();
  std::string chosen = current ? current : "";
  bool asked = driver && chosen == driver;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if ((chosen == "offscreen" || chosen == "dummy") && !asked) {
    p.reason = std::string("no display (cannot reach DISPLAY=") + (x ? x : "") + ")";
    return p;
  }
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
  std::unique_ptr<Window> w(new Window());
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
    w->window_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (error) *error = why;
    return nullptr;
  }
  SDL_GL_MakeCurrent(w->window_, w->context_);
  SDL_GL_SetSwapInterval(0);  // the frame cap paces frames, not the display
  w->SetFrameCap(s.frameCap);
  return w;
}

Window::~Window() {
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) {
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}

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

void Window::SetFrameCap(int fps) {
  frameCap_ = std::max(0, fps);
  nextFrame_ = 0;
}

void Window::Present() {
  SDL_GL_SwapWindow(window_);
  if (frameCap_ <= 0) return;
  uint64_t freq = SDL_GetPerformanceFrequency();
  uint64_t period = freq / static_cast<uint64_t>(frameCap_);
  uint64_t now = SDL_GetPerformanceCounter();
  if (nextFrame_ == 0 || now > nextFrame_ + period) nextFrame_ = now;  // late: don't catch up
  nextFrame_ += period;
  if (nextFrame_ > now) {
    auto wait = std::chrono::nanoseconds((nextFrame_ - now) * 1000000000ull / freq);
    std::this_thread::sleep_for(wait);
  }
}

void Window::SetFullscreen(bool on) {
  SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

std::string Window::glRenderer() const {
  const auto* s = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return s ? s : "";
}

std::string Window::glVersion() const {
  const auto* s = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  return s ? s : "";
}

}  // namespace zeph::render
