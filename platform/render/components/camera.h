// Camera and Light: what the game switches on and off, points and tunes; the front-end draws
// every enabled camera in ascending depth into its viewport rectangle.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/math.h"
#include "platform/engine/component.h"

namespace zeph {

class World;

enum class CameraClearFlags {
  Skybox,      // the star field over backgroundColor
  SolidColor,  // backgroundColor
  DepthOnly,   // keeps what cameras of lower depth drew (overlay cameras)
  Nothing,     // draws over everything, depth kept too
};

// Viewport as fractions of the screen, origin bottom-left.
struct ViewportRect {
  using ZephStructTag = ViewportRect;
  float x = 0, y = 0, width = 1, height = 1;
};

class Camera : public Component {
 public:
  float fieldOfView = 60;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  float depth = 0;         // lower draws first; equal depths keep enable order
  bool orthographic = false;
  float orthographicSize = 5;  // half the view height in world units
  CameraClearFlags clearFlags = CameraClearFlags::Skybox;
  Color backgroundColor{0.01f, 0.01f, 0.03f, 1};
  int cullingMask = -1;    // bit per layer; -1 sees every layer
  ViewportRect rect;

  void OnEnable() override;
  void OnDisable() override;

  // The first enabled camera tagged "MainCamera" (enable order), else null.
  static Camera* main(const World& world);
  static Camera* main();  // of World::Current()
  // Enabled cameras in enable order.
  static std::vector<Camera*> allCameras(const World& world);

  // Width / height of the viewport on the current screen (the World's Screen).
  float aspect() const;
  bool SeesLayer(int layer) const { return layer >= 0 && layer < 32 && (static_cast<uint32_t>(cullingMask) >> layer) & 1u; }
  // World point to the viewport (0..1, origin bottom-left; z = distance along the view axis).
  Vector3 WorldToViewportPoint(Vector3 world) const;
  // World point to screen pixels (origin bottom-left; z = distance along the view axis).
  Vector3 WorldToScreenPoint(Vector3 world) const;
  // Viewport point (x, y in 0..1, z distance in front) back to the world.
  Vector3 ViewportToWorldPoint(Vector3 viewport) const;
};

enum class LightType { Directional, Point };

// The sun. Only the brightest enabled directional light is drawn (it shines along the object's
// forward axis); point lights are kept for the game's data and not drawn.
class Light : public Component {
 public:
  LightType type = LightType::Directional;
  Color color = Color::white();
  float intensity = 1;
  float range = 10;  // point lights

  void OnEnable() override;
  void OnDisable() override;
};

// Scene-wide look of the 3D view (one per World): ambient light and the star field.
struct RenderEnvironment {
  Color ambientLight{0.18f, 0.2f, 0.26f, 1};
  bool stars = true;
};

}  // namespace zeph
