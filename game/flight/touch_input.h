// touchInput: the menu's touch viewer. Dragging one finger turns earthGO about the world's up
// and right axes through the origin; pinching with two fingers zooms the main camera.
//
// Touches are the event system's pointers that are down (ids 0, 1, 2 ...); with no finger down,
// the mouse held down counts as one touch, so the viewer also works on the desktop.
#pragma once

#include <map>
#include <vector>

#include "platform/core/math.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace zeph {

class touchInput : public Component {
 public:
  Ref<GameObject> earthGO;  // the object turned
  float perspectiveZoomSpeed = 0.5f;
  float sensitivity = 0.5f;

  void Start() override;
  void Update() override;

  struct Touch {
    int id = 0;
    Vector2 position;
    Vector2 deltaPosition;  // since the last frame, pixels
  };
  // This frame's touches (as Update saw them).
  const std::vector<Touch>& touches() const { return touches_; }
  float startFieldOfView() const { return fov0_; }

 private:
  void ReadTouches();
  float fov0_ = 60;
  std::vector<Touch> touches_;
  std::map<int, Vector2> last_;  // position of each touch last frame
};

}  // namespace zeph
