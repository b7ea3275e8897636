// Small marker components of the scene:
//   ObjectTagger      - at creation gives every direct child this object's tag and layer
//   ChassisController - FuncChassis() fires the animator trigger "Chassis" (landing gear), called
//                       from animation or interface events
//   Blip              - whenever the marker becomes active, switches its VFX object on
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace zeph {

class Animator;

class ObjectTagger : public Component {
 public:
  void Awake() override;
};

class ChassisController : public Component {
 public:
  void Awake() override;
  void FuncChassis();

 private:
  Ref<Animator> animator_;
};

class Blip : public Component {
 public:
  Ref<GameObject> VFX;  // optional
  void OnEnable() override;
};

}  // namespace zeph
