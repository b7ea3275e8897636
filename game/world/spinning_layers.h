// rotatePlanet, rotateClouds: each frame turn the object about its own up axis by speedY degrees
// per second of game time (the planet's surface and its cloud shell spin at their own rates).
#pragma once

#include "platform/engine/component.h"

namespace zeph {

class rotatePlanet : public Component {
 public:
  float speedY = 0;  // degrees per second
  void Update() override;
};

class rotateClouds : public Component {
 public:
  float speedY = 0;  // degrees per second
  void Update() override;
};

}  // namespace zeph
