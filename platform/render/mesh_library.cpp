/*
 * Stores meshes in a growing list and hands out handles equal to list position plus one, leaving 0
 * to mean none. Requests by name or path look in their cache first; on a miss the mesh is built or
 * loaded and passes through Add, which checks it before storing. Failures share one placeholder.
 * Nothing is removed, so a handle keeps its meaning for the library's life.
 */
#include "platform/render/mesh_library.h"

#include <cstdlib>

#include "platform/core/log.h"
#include "platform/render/gltf_loader.h"
#include "platform/render/procedural_mesh.h"

namespace zeph::render {

std::string DefaultAssetRoot() {
  const char* env = std::getenv("ZEPH_ASSETS");
  return env && *env ? env : "assets";
}

MeshLibrary::MeshLibrary(std::string assetRoot) : root_(std::move(assetRoot)) {}

MeshHandle MeshLibrary::placeholder() {
  // Pushed directly rather than through Add, whose own failure path calls back here.
  if (placeholder_ == 0) {
    MeshData box = MakeBox();
    box.SetColor(Color::magenta());
    meshes_.push_back(std::make_unique<MeshData>(std::move(box)));
    placeholder_ = static_cast<MeshHandle>(meshes_.size());
    names_.emplace("Placeholder", placeholder_);
  }
  return placeholder_;
}

MeshHandle MeshLibrary::Builtin(std::string_view name) {
  if (name == "Placeholder") return placeholder();
  // Names given to Add share this table, so a mesh added as "Box" before the first request is
  // returned instead of the built-in one.
  if (auto it = names_.find(name); it != names_.end()) return it->second;
  MeshData m;
  if (name == "Box") m = MakeBox();
  else if (name == "Sphere") m = MakeSphere();
  else if (name == "Icosphere") m = MakeIcosphere();
  else if (name == "Capsule") m = MakeCapsule();
  else if (name == "Cone") m = MakeCone();
  else if (name == "Planet") m = MakePlanet({});
  else if (name == "ShipFighter") m = MakeShipHull(HullStyle::Fighter);
  else if (name == "ShipBomber") m = MakeShipHull(HullStyle::Bomber);
  else {
    Log::Warning("Unknown built-in mesh \"{0}\"; drawing a placeholder", name);
    MeshHandle p = placeholder();
    names_.emplace(std::string(name), p);  // warn once
    return p;
  }
  return Add(std::move(m), std::string(name));
}

MeshHandle MeshLibrary::Load(const std::string& path) {
  if (auto it = files_.find(path); it != files_.end()) return it->second;
  // With root "assets", "a.glb" opens "assets/a.glb"; an absolute path or an empty root leaves the
  // path as given.
  std::string full = (!path.empty() && path[0] == '/') || root_.empty() ? path : root_ + "/" + path;
  MeshLoadResult r = LoadGltf(full);
  MeshHandle h;
  if (!r.ok()) {
    Log::Warning("Cannot load mesh {0}; drawing a placeholder", r.error);
    h = placeholder();
  } else {
    h = Add(std::move(r.mesh));
  }
  // Keyed by the path as passed. Failures are stored too, so a broken file is neither retried nor
  // warned about again.
  files_.emplace(path, h);
  return h;
}

MeshHandle MeshLibrary::Add(MeshData mesh, std::string name) {
  if (mesh.empty() || !mesh.Valid()) {
    Log::Warning("Mesh \"{0}\" is empty or has bad indices; drawing a placeholder", name);
    MeshHandle p = placeholder();
    if (!name.empty()) names_[name] = p;
    return p;
  }
  meshes_.push_back(std::make_unique<MeshData>(std::move(mesh)));
  auto h = static_cast<MeshHandle>(meshes_.size());
  // Reusing a name redirects it to the newest mesh; handles given out earlier still reach the old
  // one.
  if (!name.empty()) names_[name] = h;
  return h;
}

MeshHandle MeshLibrary::Find(std::string_view name) const {
  auto it = names_.find(name);
  return it == names_.end() ? 0 : it->second;
}

const MeshData* MeshLibrary::Get(MeshHandle handle) const {
  if (handle == 0 || handle > meshes_.size()) return nullptr;
  return meshes_[handle - 1].get();
}

}  // namespace zeph::render
