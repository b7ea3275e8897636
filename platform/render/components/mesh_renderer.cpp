/*
 * Links a renderer to the mesh and the material it draws with, and registers it while enabled. The
 * material is either the renderer's own or an entry in the World's MaterialLibrary, found by name
 * and cached in shared_.
 */
#include "platform/render/components/mesh_renderer.h"

#include "platform/engine/reflect.h"
#include "platform/engine/world.h"
#include "platform/render/components/render_registry.h"

namespace zeph {

ZEPH_REFLECT_STRUCT(PlanetShape, radius, subdivisions, seed, heightAmplitude, seaLevel)
ZEPH_REFLECT(MeshFilter, Component, mesh, planet)
ZEPH_REFLECT(MeshRenderer, Component, material, sortingOrder)

std::string MeshFilter::meshKey() const {
  // Only "Planet" depends on the shape fields; each of them is in the key, so changing one yields
  // a new key.
  if (mesh != "Planet") return mesh;
  return "Planet:" + std::to_string(planet.radius) + ":" + std::to_string(planet.subdivisions) + ":" +
         std::to_string(planet.seed) + ":" + std::to_string(planet.heightAmplitude) + ":" +
         std::to_string(planet.seaLevel);
}

void MeshRenderer::OnEnable() { world().ctx<RenderRegistry>().meshes.Add(this); }
void MeshRenderer::OnDisable() {
  if (RenderRegistry* r = FindRegistry(world())) r->meshes.Remove(this);
}

Material& MeshRenderer::instanceMaterial() {
  if (material.shared) {
    const Material& s = sharedMaterial();
    Material copy = s;
    // With the flag cleared, sharedMaterial() returns this copy from now on, and edits no longer
    // reach other renderers.
    copy.shared = false;
    material = std::move(copy);
    shared_ = nullptr;
  }
  return material;
}

Material& MeshRenderer::sharedMaterial() {
  if (!material.shared || material.name.empty()) return material;
  // Renaming the material makes the cached entry's name differ, which triggers a new lookup.
  if (!shared_ || shared_->name != material.name)
    shared_ = &world().ctx<MaterialLibrary>().Get(material.name, material);
  return *shared_;
}

const Material& MeshRenderer::drawnMaterial() const {
  return const_cast<MeshRenderer*>(this)->sharedMaterial();
}

MeshFilter* MeshRenderer::filter() const {
  if (!filter_) filter_ = GetComponent<MeshFilter>();
  return filter_.get();
}

}  // namespace zeph
