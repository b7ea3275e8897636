/*
 * Checks generated meshes by their geometry instead of stored vertex lists, and checks how the
 * mesh library caches and replaces them. SignedVolume and ClosedAndConsistent work together: the
 * first shows that faces point outward and enclose the right amount, the second that the surface
 * has no holes or flipped faces. The library tests cover built-in names, meshes added in code, and
 * the placeholder with its single warning.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <tuple>

#include "platform/core/log.h"
#include "platform/render/mesh_library.h"
#include "platform/render/procedural_mesh.h"

namespace zeph::render {
namespace {

// Signed volume by the divergence theorem: positive when every face winds clockwise seen from
// outside (normals Cross(b - a, c - a) point out).
double SignedVolume(const MeshData& m) {
  double v = 0;
  for (size_t i = 0; i < m.indices.size(); i += 3) {
    Vector3 a = m.vertices[m.indices[i]].position, b = m.vertices[m.indices[i + 1]].position,
            c = m.vertices[m.indices[i + 2]].position;
    // This is the signed volume of the tetrahedron from the origin to the face. Parts outside the
    // solid cancel out, so the origin need not lie inside, but the sum means a volume only if the
    // mesh is closed.
    v += Vector3::Dot(a, Vector3::Cross(b, c)) / 6.0;
  }
  return v;
}

// Every directed edge (vertices welded by position) used once and its reverse once: closed and
// consistently wound.
bool ClosedAndConsistent(const MeshData& m) {
  // Meshes may repeat a position with different normals, which would look like an open seam.
  // Rounding to 1/10000 of a unit joins such copies: 0.5 and 0.50001 both become 5000.
  std::map<std::tuple<long, long, long>, int> weld;
  auto id = [&](uint32_t i) {
    Vector3 p = m.vertices[i].position;
    auto key = std::make_tuple(std::lround(p.x * 1e4), std::lround(p.y * 1e4), std::lround(p.z * 1e4));
    // emplace keeps an existing entry, so a known position returns its old id and a new one gets
    // the next number from 0.
    return weld.emplace(key, static_cast<int>(weld.size())).first->second;
  };
  std::map<std::pair<int, int>, int> directed;
  for (size_t i = 0; i < m.indices.size(); i += 3) {
    int t[3] = {id(m.indices[i]), id(m.indices[i + 1]), id(m.indices[i + 2])};
    if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) continue;  // degenerate at a pole
    for (int k = 0; k < 3; ++k) directed[{t[k], t[(k + 1) % 3]}]++;
  }
  for (const auto& [e, n] : directed) {
    auto back = directed.find({e.second, e.first});
    // A hole leaves an edge without its reverse, and a flipped neighbour walks the same edge in
    // the same direction, making n 2.
    if (n != 1 || back == directed.end() || back->second != 1) return false;
  }
  return true;
}

struct ShapeCase {
  const char* name;
  std::function<MeshData()> make;
  double volume;     // expected
  double tolerance;  // relative
};

TEST(ProceduralMesh, ClosedOutwardShapesHaveTheirVolume) {
  const float pi = Scalar::PI;
  // The capsule's height includes its caps: h = 2 with r = 0.5 leaves a cylinder of length 1 plus
  // one full sphere. Curved shapes get 1% tolerance because flat faces only approximate them.
  const ShapeCase cases[] = {
      {"box 1x2x3", [] { return MakeBox({1, 2, 3}); }, 6.0, 1e-5},
      {"sphere r=0.5", [] { return MakeSphere(0.5f, 48, 32); }, 4.0 / 3 * pi * 0.125, 0.01},
      {"icosphere r=2", [] { return MakeIcosphere(2, 4); }, 4.0 / 3 * pi * 8, 0.01},
      {"capsule r=0.5 h=2", [] { return MakeCapsule(0.5f, 2, 48, 16); },
       pi * 0.25 * 1 + 4.0 / 3 * pi * 0.125, 0.01},
      {"cone r=1 l=3", [] { return MakeCone(1, 3, 64); }, pi * 3 / 3, 0.01},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    MeshData m = c.make();
    ASSERT_TRUE(m.Valid());
    EXPECT_TRUE(ClosedAndConsistent(m));
    EXPECT_NEAR(SignedVolume(m), c.volume, c.volume * c.tolerance);
  }
}

TEST(ProceduralMesh, SmoothNormalsPointAwayFromTheCentre) {
  for (const MeshData& m : {MakeSphere(), MakeIcosphere(1, 2), MakeCapsule()}) {
    for (const Vertex& v : m.vertices) {
      // These shapes are centred on the origin, so a vertex position also serves as the outward
      // direction.
      ASSERT_GT(Vector3::Dot(v.normal, v.position), 0.0f);
      ASSERT_NEAR(v.normal.magnitude(), 1.0f, 1e-4f);
    }
  }
}

TEST(ProceduralMesh, IcosphereHasTwentyTimesFourToTheNFaces) {
  for (int n = 0; n <= 4; ++n) {
    // Each subdivision splits a face into four, and shifting by 2n multiplies by 4^n: n = 2 gives
    // 20 << 4 = 320.
    EXPECT_EQ(MakeIcosphere(1, n).triangleCount(), 20u << (2 * n)) << "subdivisions " << n;
  }
}

TEST(ProceduralMesh, ShipHullsAreSolidAndPointForward) {
  for (HullStyle style : {HullStyle::Fighter, HullStyle::Bomber}) {
    MeshData m = MakeShipHull(style);
    ASSERT_TRUE(m.Valid());
    EXPECT_GT(SignedVolume(m), 0.05);  // every part closed and outward
    Vector3 lo, hi;
    m.Bounds(lo, hi);
    EXPECT_GT(hi.z, 0.9f);             // nose along +Z
    EXPECT_LT(hi.z - lo.z, 2.5f);      // about 2 units long
    EXPECT_NEAR(hi.x, -lo.x, 1e-4f);   // symmetric
  }
}

TEST(ProceduralMesh, PlanetIsDeterministicBySeedAndStaysWithinItsAmplitude) {
  PlanetSettings s;
  s.radius = 20;
  s.subdivisions = 4;
  s.heightAmplitude = 0.05f;
  MeshData a = MakePlanet(s), b = MakePlanet(s);
  // Only the seed changes, so any difference between a and c comes from it. The vertex count stays
  // the same, which lets the loop below use one index for both.
  s.seed = 2;
  MeshData c = MakePlanet(s);
  ASSERT_EQ(a.vertices.size(), b.vertices.size());
  bool same = true, differs = false;
  std::set<std::tuple<int, int, int>> colours;
  for (size_t i = 0; i < a.vertices.size(); ++i) {
    same = same && a.vertices[i].position == b.vertices[i].position && a.vertices[i].color == b.vertices[i].color;
    differs = differs || !(a.vertices[i].position == c.vertices[i].position);
    float r = a.vertices[i].position.magnitude();
    // With radius 20 and amplitude 0.05 the surface stays between 19 and 21, plus a little room
    // for float rounding.
    ASSERT_GE(r, 20 * 0.95f - 1e-3f);
    ASSERT_LE(r, 20 * 1.05f + 1e-3f);
    const Color& k = a.vertices[i].color;
    // Channels are cut to quarter steps so that slight shade changes do not count as new colours:
    // 0.55 and 0.7 both give 2.
    colours.insert({int(k.r * 4), int(k.g * 4), int(k.b * 4)});
  }
  EXPECT_TRUE(same);
  EXPECT_TRUE(differs);
  EXPECT_GE(colours.size(), 4u);  // sea, shore, land, rock/snow bands
  EXPECT_TRUE(ClosedAndConsistent(a));
  EXPECT_GT(SignedVolume(a), 0);
}

TEST(MeshLibrary, BuiltinsAreCachedAndUnknownNamesWarnOnce) {
  LogCapture log;
  MeshLibrary lib("");
  MeshHandle box = lib.Builtin("Box");
  EXPECT_EQ(lib.Builtin("Box"), box);
  EXPECT_EQ(lib.Find("Box"), box);
  ASSERT_NE(lib.Get(box), nullptr);
  MeshHandle a = lib.Builtin("Teapot");
  MeshHandle b = lib.Builtin("Teapot");
  EXPECT_EQ(a, lib.placeholder());
  EXPECT_EQ(b, a);
  // The second request for the unknown name returns the placeholder again without another warning.
  EXPECT_EQ(log.Warnings(), 1);
  EXPECT_TRUE(log.Contains("Teapot"));
  // The placeholder is a magenta box.
  EXPECT_EQ(lib.Get(a)->vertices[0].color, Color::magenta());
}

TEST(MeshLibrary, BadMeshAddedInCodeBecomesThePlaceholder) {
  LogCapture log;
  MeshLibrary lib("");
  MeshData bad = MakeBox();
  // Three indices are added so the list still holds whole triangles; only the 999, past the box's
  // vertices, makes the mesh invalid.
  bad.indices.push_back(999);
  bad.indices.push_back(0);
  bad.indices.push_back(1);
  EXPECT_EQ(lib.Add(bad, "Broken"), lib.placeholder());
  // The name is registered even though the mesh was refused, so later lookups also get the
  // placeholder.
  EXPECT_EQ(lib.Find("Broken"), lib.placeholder());
  EXPECT_EQ(log.Warnings(), 1);
  // Get returns null for 0 and for handles never given out; it does not fall back to the
  // placeholder.
  EXPECT_EQ(lib.Get(0), nullptr);
  EXPECT_EQ(lib.Get(12345), nullptr);
}

}  // namespace
}  // namespace zeph::render
