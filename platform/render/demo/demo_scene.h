// Scenes made directly as draw lists, for render-demo, the smoke test and the benchmark.
#pragma once

#include "platform/render/draw_list.h"
#include "platform/render/mesh_library.h"

namespace zeph::render {

struct DemoAssets {
  MeshHandle planet = 0, smallPlanet = 0, fighter = 0, bomber = 0, shot = 0, box = 0, cone = 0;
};

// Planets of radius 10 (test) and 50 (performance), two hulls, a shot capsule.
DemoAssets LoadDemoAssets(MeshLibrary& meshes);

// Interactive state the test scene shows.
struct DemoControls {
  float slider = 0.65f;  // 0..1
  Vector2 stick;         // -1..1, the on-screen joystick knob
  bool buttonPressed = false;
};

// A lit planet filling the middle of the view, a fighter before it, a beam line, a particle
// burst, and a canvas: title text top left, a slider bottom left, a joystick and a radial
// cooldown button bottom right. Nothing is drawn in the top-right corner but stars.
void BuildTestScene(const DemoAssets& assets, float time, const DemoControls& controls, DrawList& out);

// Every built-in mesh in a row under the sun, for a visual check of shapes and winding.
void BuildMeshGallery(MeshLibrary& meshes, float time, DrawList& out);

// The benchmark's scene: the planet, 40 ships, 500 shots, 20 trails, 10 particle systems of
// 60 particles and a full HUD (joysticks, 9 buttons, bars, kill feed, messages).
void BuildPerfScene(const DemoAssets& assets, float time, DrawList& out);

}  // namespace zeph::render
