/*
 * Generates basic solids, planets and ship hulls as triangle data without tracking winding by
 * hand. Builders list triangles in convenient order, then OrientOutward turns each one away from a
 * centre that must lie inside the shape. Ship hulls are therefore assembled from separate convex
 * parts, each oriented before it is appended. Faceted parts take their normals from the final
 * winding, while planets displace an icosphere and then smooth its normals.
 */
#include "platform/render/procedural_mesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/noise.h"

// Sections: orientation · box, sphere, icosphere, capsule, cone · planet · ship hulls

namespace zeph::render {

// ---------------------------------------------------------------- orientation
void OrientOutward(MeshData& mesh, Vector3 centre) {
  // Each face must be seen from its inner side by the centre, as in a convex shape around it;
  // otherwise the test turns faces inward. A triangle with no area has a zero normal and is left
  // alone.
  for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
    Vector3 a = mesh.vertices[mesh.indices[i]].position;
    Vector3 b = mesh.vertices[mesh.indices[i + 1]].position;
    Vector3 c = mesh.vertices[mesh.indices[i + 2]].position;
    Vector3 n = Vector3::Cross(b - a, c - a);
    if (Vector3::Dot(n, (a + b + c) / 3.0f - centre) < 0) {
      std::swap(mesh.indices[i + 1], mesh.indices[i + 2]);
    }
  }
  // Swapping indices does not touch stored normals, so they are turned separately, each judged by
  // its own vertex position.
  for (Vertex& v : mesh.vertices) {
    if (Vector3::Dot(v.normal, v.position - centre) < 0) v.normal = -v.normal;
  }
}

namespace {
// Alpha is left alone, so a darker shade does not become translucent.
Color Shade(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

// Flat-shaded convex part: the triangles are given in any winding and turned outward.
void AddConvexPart(MeshData& out, const std::vector<std::array<Vector3, 3>>& tris, Color color) {
  // Built apart from out, so the centre and the orientation test cover these triangles only.
  MeshData part;
  Vector3 centre;
  for (const auto& t : tris) centre += (t[0] + t[1] + t[2]) / 3.0f;
  // The mean of the triangle centroids lies inside a convex part. The maximum avoids dividing by
  // zero for an empty list.
  centre = centre / static_cast<float>(std::max<size_t>(1, tris.size()));
  for (const auto& t : tris) part.AddFlatTriangle(t[0], t[1], t[2], color);
  OrientOutward(part, centre);
  // Normals are taken again from the final winding, so lighting and face culling agree on which
  // side is outside.
  for (size_t i = 0; i + 2 < part.indices.size(); i += 3) {
    Vertex& a = part.vertices[part.indices[i]];
    Vertex& b = part.vertices[part.indices[i + 1]];
    Vertex& c = part.vertices[part.indices[i + 2]];
    Vector3 n = Vector3::Cross(b.position - a.position, c.position - a.position).normalized();
    a.normal = b.normal = c.normal = n;
  }
  out.Append(part);
}

using Tri = std::array<Vector3, 3>;

// Triangle a, b, c swept by d: two caps and three quads.
std::vector<Tri> Prism(Vector3 a, Vector3 b, Vector3 c, Vector3 d) {
  // Both caps are listed with the same winding, so one faces inward until AddConvexPart turns it.
  // The sweep d must leave the plane of a, b and c, or the part has no volume.
  Vector3 a2 = a + d, b2 = b + d, c2 = c + d;
  return {{a, b, c},  {a2, b2, c2}, {a, b, b2}, {a, b2, a2},
          {b, c, c2}, {b, c2, b2},  {c, a, a2}, {c, a2, c2}};
}

// Ring of points joined to the next ring by quads.
void Bridge(std::vector<Tri>& tris, const std::vector<Vector3>& r0, const std::vector<Vector3>& r1) {
  // Both rings need the same number of points in matching order, since r1 is read with r0's
  // indices. With four points the last quad joins point 3 back to point 0.
  size_t n = r0.size();
  for (size_t i = 0; i < n; ++i) {
    size_t j = (i + 1) % n;
    tris.push_back({r0[i], r1[i], r1[j]});
    tris.push_back({r0[i], r1[j], r0[j]});
  }
}

// The ring is treated as closed, so n points give n triangles. A tip in the ring's own plane makes
// a flat cap.
void Fan(std::vector<Tri>& tris, Vector3 tip, const std::vector<Vector3>& ring) {
  for (size_t i = 0; i < ring.size(); ++i) tris.push_back({tip, ring[i], ring[(i + 1) % ring.size()]});
}

// Points run +x, top, -x, bottom, so two of these rings match point for point in Bridge. The
// bottom argument is a positive distance below the axis.
std::vector<Vector3> Diamond(float z, float halfWidth, float top, float bottom) {
  return {{halfWidth, 0, z}, {0, top, z}, {-halfWidth, 0, z}, {0, -bottom, z}};
}
}  // namespace

// ---------------------------------------------------------------- box, sphere, icosphere, capsule, cone
MeshData MakeBox(Vector3 size) {
  MeshData m;
  Vector3 h = size * 0.5f;
  const Vector3 normals[6] = {Vector3::right(), Vector3::left(), Vector3::up(),
                              Vector3::down(),  Vector3::forward(), Vector3::back()};
  // Each face gets its own four vertices, because shared corners could not hold three different
  // flat normals.
  for (Vector3 n : normals) {
    // Two axes spanning the face.
    Vector3 u = std::fabs(n.y) > 0.5f ? Vector3::right() : Vector3::up();
    Vector3 v = Vector3::Cross(n, u);
    auto base = static_cast<uint32_t>(m.vertices.size());
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (auto& c : corners) {
      Vector3 p = n + u * c[0] + v * c[1];
      // p is a corner of a cube reaching from -1 to 1; scaling by half the size fits it to the
      // box. Size (2, 4, 6) puts corner (1, 1, 1) at (1, 2, 3).
      m.vertices.push_back({Vector3::Scale(p, h), n, Color::white(),
                            {(c[0] + 1) * 0.5f, (c[1] + 1) * 0.5f}});
    }
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  OrientOutward(m);
  return m;
}

MeshData MakeSphere(float radius, int segments, int rings) {
  MeshData m;
  // Fewer than 3 segments or 2 rings would enclose no volume.
  segments = std::max(3, segments);
  rings = std::max(2, rings);
  for (int r = 0; r <= rings; ++r) {
    float v = static_cast<float>(r) / rings;
    float phi = (v - 0.5f) * Scalar::PI;  // -90° .. 90°
    // The extra column repeats the first one's positions with u = 1, so the texture does not run
    // backwards across the seam.
    for (int s = 0; s <= segments; ++s) {
      float u = static_cast<float>(s) / segments;
      float theta = u * 2 * Scalar::PI;
      Vector3 n{std::cos(phi) * std::sin(theta), std::sin(phi), std::cos(phi) * std::cos(theta)};
      m.vertices.push_back({n * radius, n, Color::white(), {u, v}});
    }
  }
  auto row = static_cast<uint32_t>(segments + 1);
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      uint32_t a = r * row + s, b = a + 1, c = a + row, d = c + 1;
      // At a pole one edge of the quad shrinks to a point, so the triangle on that edge is
      // skipped. With 8 segments and 4 rings this leaves 8 * (2 * 4 - 2) = 48 triangles.
      if (r > 0) m.indices.insert(m.indices.end(), {a, c, b});
      if (r < rings - 1) m.indices.insert(m.indices.end(), {b, c, d});
    }
  }
  OrientOutward(m);
  return m;
}

MeshData MakeIcosphere(float radius, int subdivisions) {
  // The golden ratio: with it, these twelve points are the corners of a regular icosahedron.
  const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
  std::vector<Vector3> pts = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                              {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                              {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  for (Vector3& p : pts) p = p.normalized();
  std::vector<uint32_t> idx = {0, 11, 5, 0, 5,  1,  0,  1,  7,  0,  7,  10, 0, 10, 11,
                               1, 5,  9, 5, 11, 4,  11, 10, 2,  10, 7,  6,  7, 1,  8,
                               3, 9,  4, 3, 4,  2,  3,  2,  6,  3,  6,  8,  3, 8,  9,
                               4, 9,  5, 2, 4,  11, 6,  2,  10, 8,  6,  7,  9, 8,  1};
  // Each pass turns one triangle into four: 20, 80, 320 and so on. The limit of 8 passes caps the
  // mesh at 1,310,720 triangles.
  for (int s = 0; s < std::clamp(subdivisions, 0, 8); ++s) {
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> mid;
    auto midpoint = [&](uint32_t a, uint32_t b) {
      // Ordering the pair gives both triangles on an edge the same key and so the same midpoint
      // vertex. Without that, MakePlanet's normals would not smooth across the edge.
      auto key = std::minmax(a, b);
      auto it = mid.find(key);
      if (it != mid.end()) return it->second;
      pts.push_back(((pts[a] + pts[b]) * 0.5f).normalized());
      auto i = static_cast<uint32_t>(pts.size() - 1);
      mid.emplace(key, i);
      return i;
    };
    std::vector<uint32_t> next;
    next.reserve(idx.size() * 4);
    for (size_t i = 0; i < idx.size(); i += 3) {
      uint32_t a = idx[i], b = idx[i + 1], c = idx[i + 2];
      uint32_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
      next.insert(next.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
    }
    idx = std::move(next);
  }
  MeshData m;
  m.vertices.reserve(pts.size());
  for (Vector3 p : pts) {
    float u = 0.5f + std::atan2(p.x, p.z) / (2 * Scalar::PI);
    // Rounding can push y slightly past 1, where asin is undefined, hence the clamp.
    float v = 0.5f + std::asin(std::clamp(p.y, -1.0f, 1.0f)) / Scalar::PI;
    m.vertices.push_back({p * radius, p, Color::white(), {u, v}});
  }
  m.indices = std::move(idx);
  OrientOutward(m);
  return m;
}

MeshData MakeCapsule(float radius, float height, int segments, int capRings) {
  MeshData m;
  segments = std::max(3, segments);
  capRings = std::max(1, capRings);
  // The height includes both caps. When it is under twice the radius, the cylinder vanishes and a
  // sphere of the full radius remains.
  float half = std::max(0.0f, height * 0.5f - radius);
  // Rows from the bottom pole to the top pole; the equator row appears twice (bottom and top of
  // the cylinder).
  int rows = 2 * capRings + 2;
  for (int r = 0; r < rows; ++r) {
    bool upper = r > capRings;
    // With capRings 2 the rows use k = 0, 1, 2, 2, 3, 4. The two middle rows sit at -half and
    // +half, and the band between them forms the cylinder.
    int k = upper ? r - 1 : r;  // 0..2·capRings
    float phi = (static_cast<float>(k) / (2 * capRings) - 0.5f) * Scalar::PI;
    float y0 = upper ? half : -half;
    for (int s = 0; s <= segments; ++s) {
      float u = static_cast<float>(s) / segments;
      float theta = u * 2 * Scalar::PI;
      Vector3 n{std::cos(phi) * std::sin(theta), std::sin(phi), std::cos(phi) * std::cos(theta)};
      Vector3 p = n * radius + Vector3(0, y0, 0);
      m.vertices.push_back({p, n, Color::white(), {u, (p.y / std::max(height, 1e-4f)) + 0.5f}});
    }
  }
  auto row = static_cast<uint32_t>(segments + 1);
  for (int r = 0; r + 1 < rows; ++r) {
    for (int s = 0; s < segments; ++s) {
      uint32_t a = r * row + s, b = a + 1, c = a + row, d = c + 1;
      // The same pole rule as in MakeSphere: the first and last bands keep one triangle per
      // segment.
      if (r > 0) m.indices.insert(m.indices.end(), {a, c, b});
      if (r + 1 < rows - 1) m.indices.insert(m.indices.end(), {b, c, d});
    }
  }
  OrientOutward(m);
  return m;
}

MeshData MakeCone(float radius, float length, int segments) {
  segments = std::max(3, segments);
  std::vector<Vector3> ring;
  for (int s = 0; s < segments; ++s) {
    float a = 2 * Scalar::PI * s / segments;
    ring.push_back({std::cos(a) * radius, std::sin(a) * radius, 0});
  }
  std::vector<Tri> tris;
  Fan(tris, {0, 0, length}, ring);
  // A fan from the base centre closes the bottom; the tip points along +z.
  Fan(tris, {0, 0, 0}, ring);
  MeshData m;
  // The centre used for orientation sits inside the cone.
  for (const Tri& t : tris) m.AddFlatTriangle(t[0], t[1], t[2]);
  // The origin lies in the base plane, where the base triangles' dot product would be zero and
  // their facing undecided. A quarter of the length up is clear of every face.
  OrientOutward(m, {0, 0, length * 0.25f});
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    Vertex& a = m.vertices[m.indices[i]];
    Vertex& b = m.vertices[m.indices[i + 1]];
    Vertex& c = m.vertices[m.indices[i + 2]];
    a.normal = b.normal = c.normal =
        Vector3::Cross(b.position - a.position, c.position - a.position).normalized();
  }
  return m;
}

// ---------------------------------------------------------------- planet
MeshData MakePlanet(const PlanetSettings& s) {
  // Unit radius lets each vertex position serve as its direction too.
  MeshData m = MakeIcosphere(1.0f, s.subdivisions);
  Noise3 height(s.seed);
  // A separate field from the height, so colour variation does not simply follow the terrain.
  Noise3 tint(s.seed ^ 0xA5A5A5A5u);
  float amp = std::clamp(s.heightAmplitude, 0.0f, 0.5f);
  for (Vertex& v : m.vertices) {
    Vector3 dir = v.position;  // unit
    // Scaling spreads the noise over more of the range and the clamp bounds it. With amp at most
    // 0.5 and a sea level within -1..1, the surface stays between 0.5 and 1.5 times the radius.
    float h = std::clamp(height.Fractal(dir * s.noiseFrequency + Vector3(17, 31, 7), s.octaves) * 1.8f,
                         -1.0f, 1.0f);
    float e = std::max(h, s.seaLevel);  // seas are flat
    // For example, radius 10, amp 0.1 and e = 0.5 put the vertex at 10.5.
    v.position = dir * (s.radius * (1 + amp * e));
    // Height bands with a soft blend, then a little colour noise so land is not flat.
    float k = (e - s.seaLevel) / std::max(1e-4f, 1 - s.seaLevel);  // 0 at sea level .. 1 at peaks
    Color c;
    // Tests h rather than e, because e has already lost the depth below the sea. At sea level 0, h
    // = -0.25 gives a blend of 0.5 toward the darker sea.
    if (h <= s.seaLevel) {
      c = Color::Lerp(s.sea, Shade(s.sea, 0.6f), std::clamp((s.seaLevel - h) * 2, 0.0f, 1.0f));
    } else if (k < 0.08f) {
      c = s.shore;
    } else if (k < 0.45f) {
      // The blend reaches at most 40 percent rock; at k = 0.265 it is 20 percent.
      c = Color::Lerp(s.land, s.rock, (k - 0.08f) / 0.37f * 0.4f);
    } else if (k < 0.7f) {
      c = Color::Lerp(s.rock, Shade(s.rock, 0.8f), (k - 0.45f) / 0.25f);
    } else {
      c = s.snow;
    }
    // One offset for all three channels changes brightness much more than hue.
    float n = tint.Sample(dir * 9.0f) * 0.08f;
    v.color = {std::clamp(c.r + n, 0.0f, 1.0f), std::clamp(c.g + n, 0.0f, 1.0f),
               std::clamp(c.b + n, 0.0f, 1.0f), 1};
  }
  // Must follow the displacement, since the sphere's own normals ignore the slopes. It smooths
  // across faces because the icosphere's triangles share vertices.
  m.ComputeSmoothNormals();
  return m;
}

// ---------------------------------------------------------------- ship hulls
MeshData MakeShipHull(HullStyle style, Color body, Color accent) {
  // The nose points along +z with +y up. The whole hull is not convex, so no single centre could
  // orient it; each part is oriented separately.
  MeshData m;
  std::vector<Tri> tris;
  if (style == HullStyle::Fighter) {
    auto mid = Diamond(0.0f, 0.3f, 0.28f, 0.18f);
    auto tail = Diamond(-0.85f, 0.22f, 0.2f, 0.14f);
    Fan(tris, {0, 0.02f, 1.15f}, mid);
    Bridge(tris, mid, tail);
    Fan(tris, {0, 0.02f, -0.9f}, tail);
    AddConvexPart(m, tris, body);
    // Negating x mirrors a part and reverses its winding, which AddConvexPart then puts right.
    for (float side : {1.0f, -1.0f}) {
      AddConvexPart(m, Prism({0.22f * side, -0.02f, 0.25f}, {0.22f * side, -0.02f, -0.7f},
                             {1.05f * side, -0.06f, -0.85f}, {0, 0.06f, 0}),
                    Shade(body, 0.85f));
      AddConvexPart(m, Prism({0.95f * side, -0.06f, -0.55f}, {0.95f * side, -0.06f, -0.85f},
                             {1.08f * side, -0.06f, -0.88f}, {0, 0.09f, 0}),
                    accent);
    }
    AddConvexPart(m, Prism({-0.03f, 0.18f, -0.35f}, {-0.03f, 0.17f, -0.85f},
                           {-0.03f, 0.58f, -0.92f}, {0.06f, 0, 0}),
                  accent);
    // tris still holds the body; without clearing, it would be added again in the next part's
    // colour.
    tris.clear();
    Fan(tris, {0, 0.36f, 0.15f}, {{0.11f, 0.22f, 0.0f}, {0, 0.24f, 0.45f}, {-0.11f, 0.22f, 0.0f},
                                  {0, 0.22f, -0.2f}});
    // These two triangles close the underside of the fan, splitting its four-point ring along the
    // edge between the +x and -x points.
    tris.push_back(Tri{Vector3{0.11f, 0.22f, 0.0f}, Vector3{0, 0.24f, 0.45f}, Vector3{-0.11f, 0.22f, 0.0f}});
    tris.push_back(Tri{Vector3{0.11f, 0.22f, 0.0f}, Vector3{-0.11f, 0.22f, 0.0f}, Vector3{0, 0.22f, -0.2f}});
    AddConvexPart(m, tris, Color(0.25f, 0.7f, 0.95f));
  } else {
    // Any style other than Fighter is built here.
    auto front = Diamond(0.6f, 0.45f, 0.3f, 0.22f);
    auto back = Diamond(-0.8f, 0.5f, 0.32f, 0.25f);
    Fan(tris, {0, 0.05f, 1.05f}, front);
    Bridge(tris, front, back);
    Fan(tris, {0, 0.05f, -1.0f}, back);
    AddConvexPart(m, tris, body);
    for (float side : {1.0f, -1.0f}) {
      AddConvexPart(m, Prism({0.4f * side, -0.04f, 0.3f}, {0.4f * side, -0.04f, -0.6f},
                             {1.2f * side, -0.04f, -0.45f}, {0, 0.08f, 0}),
                    Shade(body, 0.8f));
      MeshData pod = MakeBox({0.22f, 0.22f, 0.8f});
      // Colours must be set before Append, which copies the vertices.
      pod.SetColor(accent);
      m.Append(pod, glm::translate(glm::mat4(1.0f), glm::vec3(1.1f * side, 0.0f, -0.45f)));
      MeshData nozzle = MakeCone(0.1f, 0.25f, 8);
      nozzle.SetColor(Shade(body, 0.5f));
      glm::mat4 t = glm::translate(glm::mat4(1.0f), glm::vec3(1.1f * side, 0.0f, -0.85f));
      // glm multiplies on the right, so the half turn applies before the move. The tip, at z =
      // 0.25 in the cone's own space, ends up at z = -1.1.
      t = glm::rotate(t, Scalar::PI, glm::vec3(0, 1, 0));  // points back
      m.Append(nozzle, t);
    }
  }
  return m;
}

}  // namespace zeph::render
