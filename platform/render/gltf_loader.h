// glTF 2.0 (.gltf with external or embedded buffers, .glb) to one MeshData.
#pragma once

#include <string>

#include "platform/render/mesh_data.h"

namespace zeph::render {

struct MeshLoadResult {
  MeshData mesh;
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};

// Every triangle primitive of the default scene (or of all meshes when there is no scene), node
// transforms applied, merged. glTF is right-handed: x is mirrored into the engine's left-handed
// space and the winding turned, so the asset's +Z forward and +Y up stay. The material's base
// colour factor (times COLOR_0 when present) becomes the vertex colour; textures are not read.
// Missing normals are computed. Never throws; a bad file gives an error naming the path.
MeshLoadResult LoadGltf(const std::string& path);

}  // namespace zeph::render
