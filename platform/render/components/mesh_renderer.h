// MeshFilter names the mesh an object shows; MeshRenderer draws it with a material.
//
// Meshes: a built-in name — "Box", "Sphere", "Icosphere", "Capsule", "Cone", "Planet" (shaped by
// MeshFilter::planet), "ShipFighter", "ShipBomber" — or a glTF/glb path under the asset root
// ("models/ship.glb"). A mesh that cannot be loaded draws as a magenta box with one warning.
#pragma once

#include <cstdint>
#include <string>

#include "platform/engine/component.h"
#include "platform/render/components/material.h"

namespace zeph {

// The procedural planet: an icosphere displaced by seeded noise and coloured by height.
struct PlanetShape {
  using ZephStructTag = PlanetShape;
  float radius = 50;
  int subdivisions = 5;          // 20·4^n faces
  int seed = 1;                  // same seed, same planet
  float heightAmplitude = 0.05f; // fraction of the radius
  float seaLevel = -0.05f;       // -1..1 noise value below which the surface is flat sea
};

class MeshFilter : public Component {
 public:
  std::string mesh;  // empty: nothing is drawn
  PlanetShape planet;

  // A text that changes whenever the mesh to draw changes (name, or the planet's shape).
  std::string meshKey() const;

  // Front-end cache of the resolved mesh handle, keyed by meshKey(); not data.
  struct RenderCache {
    std::string key;
    uint32_t handle = 0;
  };
  RenderCache renderCache;
};

class MeshRenderer : public Component {
 public:
  // This renderer's material, or (material.shared with a name) the name of the World's shared one.
  Material material;
  int sortingOrder = 0;  // translucent meshes: higher draws later at equal distance

  void OnEnable() override;
  void OnDisable() override;

  // The material drawn and owned by this renderer alone; detaches from a shared one first.
  Material& instanceMaterial();
  // The World's shared material when material.shared (changes show on every renderer naming it),
  // else this renderer's own.
  Material& sharedMaterial();
  // What is drawn this frame.
  const Material& drawnMaterial() const;

  // The MeshFilter on the same object (looked up once, again when it goes away).
  MeshFilter* filter() const;

 private:
  mutable Ref<MeshFilter> filter_;
  mutable Material* shared_ = nullptr;  // library entry while material.shared
};

}  // namespace zeph
