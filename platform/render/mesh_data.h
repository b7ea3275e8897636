// CPU-side triangle meshes: what procedural builders and the glTF loader produce and the
// renderer uploads. Front faces wind clockwise seen from outside (left-handed), so a triangle's
// outward normal is Cross(b - a, c - a).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/math.h"

namespace zeph::render {

struct Vertex {
  Vector3 position;
  Vector3 normal;
  Color color = Color::white();  // multiplied with the material colour
  Vector2 uv;
};

struct MeshData {
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;  // triangles

  bool empty() const { return indices.empty(); }
  size_t triangleCount() const { return indices.size() / 3; }

  // Appends a triangle with its own three vertices and the face normal (flat shading).
  void AddFlatTriangle(Vector3 a, Vector3 b, Vector3 c, Color color = Color::white());
  // Appends another mesh, its vertices transformed by m (normals by m's rotation part).
  void Append(const MeshData& other, const glm::mat4& m = glm::mat4(1.0f));
  // Recomputes smooth normals as the area-weighted average of the faces around each vertex.
  void ComputeSmoothNormals();
  // Every vertex colour set to c.
  void SetColor(Color c);
  // Bounds of the positions; both zero for an empty mesh.
  void Bounds(Vector3& min, Vector3& max) const;
  // True when every index is in range and the index count is a multiple of 3.
  bool Valid() const;
};

}  // namespace zeph::render
