// FpsReadout: the frames drawn per second, in the top-left corner over everything, while the
// player's "Options.ShowFps" is on (the option, or the "Fps" action, F3). It counts the frames
// of each half second of real time, so the figure is what the player got, not a target.
#pragma once

#include <string>

#include "platform/engine/object.h"

namespace zeph {
class GameObject;
class Text;
class World;
}  // namespace zeph

namespace zeph::render {

class FpsReadout {
 public:
  explicit FpsReadout(World& world);
  ~FpsReadout();

  // One frame took realSeconds; shown follows the option.
  void Frame(float realSeconds, bool shown);
  float fps() const { return fps_; }
  bool visible() const;
  std::string text() const;

 private:
  World& world_;
  Ref<GameObject> root_;
  Ref<Text> label_;
  float fps_ = 0;
  float window_ = 0;  // real seconds counted so far
  int frames_ = 0;    // frames in them
};

}  // namespace zeph::render
