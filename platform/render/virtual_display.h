// An Xvfb server of our own, for screenshot runs, tests and benchmarks on machines without a
// display. Mesa draws into it with its software renderer (llvmpipe).
#pragma once

#include <memory>
#include <string>

namespace zeph::render {

class VirtualDisplay {
 public:
  // Starts Xvfb on a free display number (Xvfb picks it: -displayfd) with one screen of
  // width × height × 24 and waits until it accepts clients (up to 10 s). Null with the reason
  // when Xvfb is missing or does not come up.
  static std::unique_ptr<VirtualDisplay> Start(int width, int height, std::string* error);
  // Stops the server this object started.
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  const std::string& name() const { return name_; }  // e.g. ":42"
  // Sets DISPLAY for this process (and children started later) to this server.
  void Export() const;

 private:
  VirtualDisplay() = default;
  int pid_ = -1;
  std::string name_;
};

}  // namespace zeph::render
