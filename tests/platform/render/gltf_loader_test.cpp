/*
 * Checks the glTF loader and the mesh library's file loading against small files written for each
 * test. TriangleGltf builds the JSON for one triangle, with its buffer embedded through Base64,
 * and its arguments make broken variants. The fixture writes such text into a temporary directory,
 * and the tests load it back from there.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/render/gltf_loader.h"
#include "platform/render/mesh_library.h"

namespace zeph::render {
namespace {

// Packs three bytes into four characters and pads a short last group with '='. The single byte 77
// gives 19, 16 and two pads: "TQ==".
std::string Base64(const std::vector<uint8_t>& in) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < in.size(); i += 3) {
    uint32_t v = in[i] << 16 | (i + 1 < in.size() ? in[i + 1] << 8 : 0) | (i + 2 < in.size() ? in[i + 2] : 0);
    out += t[(v >> 18) & 63];
    out += t[(v >> 12) & 63];
    out += i + 1 < in.size() ? t[(v >> 6) & 63] : '=';
    out += i + 2 < in.size() ? t[v & 63] : '=';
  }
  return out;
}

// One triangle (0,0,0) (1,0,0) (0,1,0), counter-clockwise about +Z as glTF winds front faces,
// under a node moved by +5 in z. countOverride > 3 makes the accessor run past its buffer.
std::string TriangleGltf(int countOverride = 3, int indexValue = 2) {
  // Nine floats take 36 bytes, three 16-bit indices take 6, and 2 bytes of padding make 44. The
  // byteLength and byteOffset values in the JSON must change along with this layout.
  std::vector<uint8_t> bytes(36 + 6 + 2);
  float pos[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  std::memcpy(bytes.data(), pos, 36);
  uint16_t idx[3] = {0, 1, static_cast<uint16_t>(indexValue)};
  std::memcpy(bytes.data() + 36, idx, 6);
  return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],
  "nodes":[{"mesh":0,"translation":[0,0,5]}],
  "meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1,"material":0}]}],
  "materials":[{"pbrMetallicRoughness":{"baseColorFactor":[1,0.5,0.25,1]}}],
  "buffers":[{"byteLength":44,"uri":"data:application/octet-stream;base64,)" +
         Base64(bytes) + R"("}],
  "bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":6}],
  "accessors":[{"bufferView":0,"componentType":5126,"count":)" +
         std::to_string(countOverride) + R"(,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},
  {"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}]})";
}

class GltfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so tests of this fixture do not see each other's files.
    dir_ = std::filesystem::temp_directory_path() /
           ("zeph_gltf_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is handed out.
    std::ofstream(dir_ / name) << text;
    return (dir_ / name).string();
  }
  std::filesystem::path dir_;
};

TEST_F(GltfTest, TriangleComesInMirroredIntoLeftHandedSpaceWithItsFrontKept) {
  MeshLoadResult r = LoadGltf(Write("tri.gltf", TriangleGltf()));
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_EQ(r.mesh.triangleCount(), 1u);
  const auto& v = r.mesh.vertices;
  const auto& ix = r.mesh.indices;
  Vector3 a = v[ix[0]].position, b = v[ix[1]].position, c = v[ix[2]].position;
  // x mirrored, node translation applied.
  Vector3 lo, hi;
  r.mesh.Bounds(lo, hi);
  EXPECT_EQ(lo, Vector3(-1, 0, 5));
  EXPECT_EQ(hi, Vector3(0, 1, 5));
  // The face that looked along +Z in glTF still does (clockwise in left-handed space).
  Vector3 n = Vector3::Cross(b - a, c - a).normalized();
  // Mirroring x alone would turn the face round: (-1,0,0) × (0,1,0) is (0,0,-1). The loader must
  // also reverse the index order to get +Z here.
  EXPECT_EQ(n, Vector3(0, 0, 1));
  EXPECT_EQ(v[0].normal, Vector3(0, 0, 1));  // computed: the file has none
  EXPECT_EQ(v[0].color, Color(1, 0.5f, 0.25f, 1));
}

// The cases fail at different stages: text that does not parse, 50 positions (600 bytes) in a
// 36-byte view, index 7 with three vertices, and valid JSON without any mesh. A failed load must
// leave no partial mesh behind.
TEST_F(GltfTest, BrokenFilesGiveAnErrorNamingThePath) {
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"not_json.gltf", "{ this is not json"},
      {"past_end.gltf", TriangleGltf(50)},
      {"bad_index.gltf", TriangleGltf(3, 7)},
      {"empty.gltf", R"({"asset":{"version":"2.0"}})"},
  };
  for (const Case& c : cases) {
    std::string path = Write(c.name, c.text);
    MeshLoadResult r = LoadGltf(path);
    EXPECT_FALSE(r.ok()) << c.name;
    EXPECT_NE(r.error.find(path), std::string::npos) << r.error;
    EXPECT_TRUE(r.mesh.empty()) << c.name;
  }
  EXPECT_FALSE(LoadGltf((dir_ / "missing.glb").string()).ok());
}

TEST_F(GltfTest, LibraryLoadsFromTheAssetRootAndWarnsOncePerBadFile) {
  Write("tri.gltf", TriangleGltf());
  Write("broken.gltf", "{");
  // Created before the library so that it is in place for every load below.
  LogCapture log;
  MeshLibrary lib(dir_.string());
  MeshHandle good = lib.Load("tri.gltf");
  EXPECT_NE(good, lib.placeholder());
  EXPECT_EQ(lib.Load("tri.gltf"), good);
  ASSERT_NE(lib.Get(good), nullptr);
  EXPECT_EQ(lib.Get(good)->triangleCount(), 1u);
  EXPECT_EQ(log.Warnings(), 0);
  EXPECT_EQ(lib.Load("broken.gltf"), lib.placeholder());
  EXPECT_EQ(lib.Load("broken.gltf"), lib.placeholder());
  EXPECT_EQ(lib.Load("nothing/here.glb"), lib.placeholder());
  // Three loads failed but only two files are bad: the repeated request for broken.gltf adds no
  // warning.
  EXPECT_EQ(log.Warnings(), 2);
  EXPECT_TRUE(log.Contains("broken.gltf"));
  EXPECT_TRUE(log.Contains("here.glb"));
}

}  // namespace
}  // namespace zeph::render
