// Meshes by handle: built-in procedural ones by name, glTF files from the assets folder, and
// meshes added in code. CPU side only; the Renderer uploads each handle once on first use.
// A mesh that cannot be loaded becomes the placeholder (a magenta box) with one warning.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/draw_list.h"
#include "platform/render/mesh_data.h"

namespace zeph::render {

// ZEPH_ASSETS from the environment, else "assets" (relative to the working directory).
std::string DefaultAssetRoot();

class MeshLibrary {
 public:
  explicit MeshLibrary(std::string assetRoot = DefaultAssetRoot());

  // "Box", "Sphere", "Icosphere", "Capsule", "Cone", "Planet" (default PlanetSettings),
  // "ShipFighter", "ShipBomber", "Placeholder"; made on first request and cached.
  // An unknown name warns once and returns the placeholder.
  MeshHandle Builtin(std::string_view name);
  // A glTF/glb path relative to the asset root (or absolute); cached by path. A missing or
  // broken file warns once (naming the file) and returns the placeholder.
  MeshHandle Load(const std::string& path);
  // Takes a mesh made in code; a name makes it findable by Find. An invalid mesh (indices out
  // of range, empty) warns and returns the placeholder.
  MeshHandle Add(MeshData mesh, std::string name = {});
  // 0 when nothing has that name.
  MeshHandle Find(std::string_view name) const;

  MeshHandle placeholder();
  // nullptr for 0 or an unknown handle.
  const MeshData* Get(MeshHandle handle) const;
  size_t count() const { return meshes_.size(); }
  const std::string& assetRoot() const { return root_; }

 private:
  std::string root_;
  std::vector<std::unique_ptr<MeshData>> meshes_;  // handle h is meshes_[h - 1]
  std::map<std::string, MeshHandle, std::less<>> names_;
  std::map<std::string, MeshHandle, std::less<>> files_;
  MeshHandle placeholder_ = 0;
};

}  // namespace zeph::render
