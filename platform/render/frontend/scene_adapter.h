// SceneAdapter: the 3D part of a frame — the World's cameras, sun, mesh renderers, lines, trails
// and particle systems (from its RenderRegistry) turned into DrawList entries. Animator poses
// are applied on top of the transforms here; team colours go through the TeamPalette. CPU only:
// needs the renderer's mesh and texture libraries, not a GL context.
#pragma once

#include <string>
#include <unordered_map>

#include "platform/render/draw_list.h"
#include "platform/render/mesh_library.h"
#include "platform/render/texture_library.h"

namespace zeph {
class Animator;
class MeshFilter;
class World;
}  // namespace zeph

namespace zeph::render {

struct SceneStats {
  int cameras = 0, meshes = 0, lines = 0, trails = 0, particleSystems = 0, particles = 0;
};

class SceneAdapter {
 public:
  SceneAdapter(MeshLibrary& meshes, TextureLibrary& textures) : meshes_(meshes), textures_(textures) {}

  // Appends the World's 3D view to out (cameras, sun and ambient replaced, lists appended).
  void Build(World& world, DrawList& out);
  // Lighter quality levels skip trails.
  bool drawTrails = true;
  const SceneStats& stats() const { return stats_; }

  // The mesh a filter names (built-in, planet shape, or glTF path); cached per key.
  MeshHandle Resolve(MeshFilter& filter);
  // A texture by asset path, cached; 0 for an empty path.
  TextureHandle Texture(const std::string& path);

 private:
  const glm::mat4* PoseOf(Animator* animator);

  MeshLibrary& meshes_;
  TextureLibrary& textures_;
  std::unordered_map<std::string, MeshHandle> meshCache_;
  std::unordered_map<std::string, TextureHandle> textureCache_;
  std::unordered_map<const Animator*, glm::mat4> poses_;  // this frame's
  SceneStats stats_;
};

}  // namespace zeph::render
