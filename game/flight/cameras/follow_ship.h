// FollowShip and CustomFollowShip: a camera straight behind its target, aimed at the planet's
// centre. After each frame's updates: position = target - target forward x backDistance, then
// look at the planet with the world up axis as up. The two are the same behaviour under two
// names, so scenes can give two cameras each their own.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"

namespace zeph {

class FollowShip : public Component {
 public:
  Ref<Transform> target;
  Ref<Transform> planet;
  float backDistance = 30;

  void LateUpdate() override;
};

class CustomFollowShip : public FollowShip {};

}  // namespace zeph
