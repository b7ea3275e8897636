// Scenes that show what the front-end draws, built from the engine's own components: the
// screenshot smoke test's scene and the benchmark's performance scene. Registered as
// "RenderTest" and "RenderPerf" (zeph --scene RenderTest).
//
//   RenderTest  a lit planet, a fighter banking before it with an engine trail, a beam line, a
//               burst of particles, and a canvas: a title with coloured runs top left, a slider
//               bottom left, a joystick and a radial cooldown button bottom right. The top-right
//               corner shows only stars.
//   RenderPerf  the planet, 40 ships circling it (4 cloaked, 20 with trails), 500 shots, 10
//               particle systems and a full HUD (two joysticks, nine buttons, three bars, texts).
#pragma once

#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace zeph {
class SceneManager;
class Transform;
}  // namespace zeph

namespace zeph::render {

enum class ShowcaseKind { Test, Perf };

class RenderShowcase : public Component {
 public:
  ShowcaseKind kind = ShowcaseKind::Test;

  void Awake() override;
  void Update() override;

 private:
  void BuildTest();
  void BuildPerf();
  void BuildHud(bool full);
  struct Mover {
    Ref<Transform> t;
    float radius, speed, phase, tilt;
  };
  std::vector<Mover> ships_, shots_;
  Ref<Transform> planet_;
  float time_ = 0;
};

// Build indices of the two scenes (kept clear of the game's own).
inline constexpr int kRenderTestSceneIndex = 90;
inline constexpr int kRenderPerfSceneIndex = 91;
void RegisterShowcaseScenes(SceneManager& scenes);

}  // namespace zeph::render
