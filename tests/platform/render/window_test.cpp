/*
 * Checks that ProbeDisplay gives a reason when no display can be reached, and that Window::Open
 * then returns null with that same reason as its error. Each case has its own EnvGuard, whose
 * destructor restores the environment before the next case changes it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "platform/render/window.h"

namespace zeph::render {
namespace {

// Sets (or unsets) environment variables for one test and puts them back after.
class EnvGuard {
 public:
  void Set(const char* name, const char* value) {
    // The first Set of a name saves the value to restore, so a second Set of that name cannot
    // replace it. nullopt records a variable that was unset, which the destructor unsets again.
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~EnvGuard() {
    for (auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(ProbeDisplay, NoDisplayIsReportedWithAReason) {
  struct Case {
    const char* display;
    const char* expect;
  } cases[] = {
      {nullptr, "DISPLAY is not set"},
      {":65001", "no display"},  // nobody listens there; SDL's quiet offscreen fallback is refused
  };
  for (const Case& c : cases) {
    EnvGuard env;
    env.Set("DISPLAY", c.display);
    env.Set("WAYLAND_DISPLAY", nullptr);
    env.Set("SDL_VIDEODRIVER", nullptr);
    DisplayProbe p = ProbeDisplay();
    EXPECT_FALSE(p.available) << (c.display ? c.display : "(unset)");
    EXPECT_NE(p.reason.find(c.expect), std::string::npos) << p.reason;
    std::string error;
    EXPECT_EQ(Window::Open(WindowSettings{}, &error), nullptr);
    EXPECT_EQ(error, p.reason);
  }
}

}  // namespace
}  // namespace zeph::render
