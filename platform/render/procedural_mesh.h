// Built-in meshes made in code. All are centred on the origin unless said otherwise, with
// outward-facing clockwise triangles (see mesh_data.h).
#pragma once

#include <cstdint>

#include "platform/render/mesh_data.h"

namespace zeph::render {

MeshData MakeBox(Vector3 size = Vector3::one());
// Latitude/longitude sphere with uv (u around Y, v from the bottom pole).
MeshData MakeSphere(float radius = 0.5f, int segments = 24, int rings = 16);
// Subdivided icosahedron; each subdivision splits every triangle into four (20·4^n faces).
MeshData MakeIcosphere(float radius = 0.5f, int subdivisions = 2);
// Along Y: total height from end to end, like the engine's capsule collider.
MeshData MakeCapsule(float radius = 0.5f, float height = 2, int segments = 16, int capRings = 4);
// Base disc at z = 0, tip at z = length (points forward).
MeshData MakeCone(float radius = 0.5f, float length = 1, int segments = 16);

struct PlanetSettings {
  float radius = 50;
  int subdivisions = 5;          // 20·4^n faces; 5 gives 20480
  uint32_t seed = 1;             // same seed, same planet
  float heightAmplitude = 0.05f; // fraction of the radius; surface stays within radius·(1 ± this)
  float noiseFrequency = 1.6f;   // features per radius
  int octaves = 5;
  float seaLevel = -0.05f;       // -1..1 noise value below which the surface is flat sea
  Color sea{0.10f, 0.28f, 0.55f, 1};
  Color shore{0.78f, 0.72f, 0.50f, 1};
  Color land{0.22f, 0.52f, 0.22f, 1};
  Color rock{0.45f, 0.38f, 0.32f, 1};
  Color snow{0.93f, 0.94f, 0.97f, 1};
};

// Icosphere displaced by seeded fractal noise and coloured by height (sea, shore, land, rock,
// snow) with a little colour noise; smooth normals. Deterministic for given settings.
MeshData MakePlanet(const PlanetSettings& settings);

enum class HullStyle {
  Fighter,  // slim dart with swept wings
  Bomber,   // broad body with twin engine pods
};

// A low-poly, flat-shaded ship about 2 units long, nose along +Z, top along +Y. Body and accent
// colours are vertex colours (a material colour tints both).
MeshData MakeShipHull(HullStyle style, Color body = Color(0.75f, 0.78f, 0.82f),
                      Color accent = Color(0.9f, 0.45f, 0.1f));

// Turns every triangle so that its normal points away from centre (fine for shapes that are
// star-shaped about centre), then keeps smooth or flat normals pointing outward too.
void OrientOutward(MeshData& mesh, Vector3 centre = Vector3::zero());

}  // namespace zeph::render
