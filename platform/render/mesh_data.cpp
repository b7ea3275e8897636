/*
 * Builds and edits indexed triangle lists: adding triangles or whole meshes, rebuilding normals,
 * recolouring, measuring and checking. New indices are offset by the vertex count taken before the
 * new vertices go in, so existing triangles are undisturbed. Editing does not check index ranges;
 * ComputeSmoothNormals needs a mesh that passes Valid.
 */
#include "platform/render/mesh_data.h"

#include <algorithm>

namespace zeph::render {

void MeshData::AddFlatTriangle(Vector3 a, Vector3 b, Vector3 c, Color color) {
  Vector3 n = Vector3::Cross(b - a, c - a).normalized();
  auto base = static_cast<uint32_t>(vertices.size());
  vertices.push_back({a, n, color, {}});
  vertices.push_back({b, n, color, {}});
  vertices.push_back({c, n, color, {}});
  indices.insert(indices.end(), {base, base + 1, base + 2});
}

void MeshData::Append(const MeshData& other, const glm::mat4& m) {
  auto base = static_cast<uint32_t>(vertices.size());
  // The inverse transpose keeps normals perpendicular to their surfaces under non-uniform scale; m
  // must be invertible.
  glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(m)));
  bool flip = glm::determinant(glm::mat3(m)) < 0;  // a mirror turns the winding around
  for (const Vertex& v : other.vertices) {
    Vertex t = v;
    t.position = FromGlm(glm::vec3(m * glm::vec4(ToGlm(v.position), 1.0f)));
    t.normal = FromGlm(nm * ToGlm(v.normal)).normalized();
    vertices.push_back(t);
  }
  for (size_t i = 0; i + 2 < other.indices.size(); i += 3) {
    uint32_t a = other.indices[i] + base, b = other.indices[i + 1] + base,
             c = other.indices[i + 2] + base;
    // With base 10, a mirrored triangle 0, 1, 2 is stored as 10, 12, 11, so its front still winds
    // clockwise.
    if (flip) std::swap(b, c);
    indices.insert(indices.end(), {a, b, c});
  }
}

void MeshData::ComputeSmoothNormals() {
  for (Vertex& v : vertices) v.normal = Vector3::zero();
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    Vertex& a = vertices[indices[i]];
    Vertex& b = vertices[indices[i + 1]];
    Vertex& c = vertices[indices[i + 2]];
    // Left unnormalised on purpose of weighting: the length is twice the triangle's area. Vertices
    // are smoothed only where triangles share an index.
    Vector3 n = Vector3::Cross(b.position - a.position, c.position - a.position);
    a.normal += n;
    b.normal += n;
    c.normal += n;
  }
  for (Vertex& v : vertices) v.normal = v.normal.normalized();
}

void MeshData::SetColor(Color c) {
  for (Vertex& v : vertices) v.color = c;
}

void MeshData::Bounds(Vector3& min, Vector3& max) const {
  if (vertices.empty()) {
    min = max = Vector3::zero();
    return;
  }
  min = max = vertices[0].position;
  for (const Vertex& v : vertices) {
    min = Vector3::Min(min, v.position);
    max = Vector3::Max(max, v.position);
  }
}

// An empty mesh passes, so callers that need triangles must also test empty().
bool MeshData::Valid() const {
  if (indices.size() % 3 != 0) return false;
  return std::all_of(indices.begin(), indices.end(),
                     [&](uint32_t i) { return i < vertices.size(); });
}

}  // namespace zeph::render
