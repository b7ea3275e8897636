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
  // Desktop full screen. Where nobody honours the request (an X server without a window
  // manager leaves the window where it was while SDL reports the display's size, so drawing and
  // clicks no longer line up), the window is checked a moment later and made a borderless one
  // covering the display instead.
  void SetFullscreen(bool on);
  // The window's real place on the screen, as the display server has it (false where that
  // cannot be asked, e.g. not X11), and whether it covers its whole display.
  bool ScreenGeometry(int& x, int& y, int& width, int& height) const;
  bool coversDisplay() const;
  // Runs the pending check of a full-screen request now (Present runs it when due).
  void CheckFullscreen();
  // The GL_RENDERER and GL_VERSION strings, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)".
  std::string glRenderer() const;
  std::string glVersion() const;

 private:
  Window() = default;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  int frameCap_ = 60;
  uint64_t nextFrame_ = 0;  // performance-counter ticks
  uint64_t checkFullscreenAt_ = 0;  // SDL ticks (ms) of the pending check, 0 for none
  bool coveringByHand_ = false;     // full screen as a borderless window over the display
  int windowedX_ = 0, windowedY_ = 0, windowedW_ = 0, windowedH_ = 0;
};

}  // namespace zeph::render
