// The SDL2 window with an OpenGL 3.3 core context (vsync off; a frame cap paces Present).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct SDL_Window;

namespace zeph::render {

struct DisplayProbe {
  bool available = false;
  std::string reason;  // why not, e.g. "DISPLAY is not set"
};

// Whether a window could be opened, without opening one: no DISPLAY/WAYLAND_DISPLAY (and no
// SDL_VIDEODRIVER chosen), SDL's video start failing, or SDL falling back to its offscreen or
// dummy driver without being asked means no. The game then runs headless. SDL_VIDEODRIVER=
// offscreen is honoured: Mesa then draws without any X server (hidden windows only).
DisplayProbe ProbeDisplay();

struct WindowSettings {
  std::string title = "Zeph";
  int width = 1280, height = 720;
  bool fullscreen = false;  // desktop-sized borderless
  bool hidden = false;      // never shown (screenshots, tests); draw into a RenderTarget then
  bool resizable = true;
  int frameCap = 60;        // frames per second Present waits for; 0 for no cap
};

class Window {
 public:
  // Null with the reason in error when SDL video, the window or a 3.3 core context fails.
  static std::unique_ptr<Window> Open(const WindowSettings& settings, std::string* error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  SDL_Window* sdl() const { return window_; }
  // Size of the default framebuffer in pixels.
  int drawableWidth() const;
  int drawableHeight() const;
  // Swaps buffers, then sleeps out the rest of the frame cap's period.
  void Present();
  void SetFrameCap(int framesPerSecond);
  int frameCap() const { return frameCap_; }
  void SetFullscreen(bool on);
  // The GL_RENDERER and GL_VERSION strings, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)".
  std::string glRenderer() const;
  std::string glVersion() const;

 private:
  Window() = default;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  int frameCap_ = 60;
  uint64_t nextFrame_ = 0;  // performance-counter ticks
};

}  // namespace zeph::render
