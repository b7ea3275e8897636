// WorldSystem: a subsystem that lives in a World's context (physics, UI events, network,
// front-end) and joins fixed points of the frame. See World::Tick for where each hook runs.
#pragma once

namespace zeph {

class World;
class GameObject;

class WorldSystem {
 public:
  virtual ~WorldSystem() = default;
  // Lower runs first within each hook.
  virtual int order() const { return 0; }
  // Start of the frame, before Start and the fixed steps: poll network, feed input.
  virtual void OnFrameStart(World&) {}
  // After each fixed step's FixedUpdate calls: the physics step and its contact callbacks.
  virtual void OnFixedStep(World&, float /*dt*/) {}
  // After LateUpdate: draw.
  virtual void OnRender(World&) {}
  // Last thing of the frame, after deferred destruction.
  virtual void OnFrameEnd(World&) {}
};

}  // namespace zeph
