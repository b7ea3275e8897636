/*
 * Loads a glTF file and flattens it into one mesh. The walk starts at the chosen scene's root
 * nodes, multiplies transforms on the way down and turns each triangle primitive into a local
 * part, which is checked before it is appended to the result. Accessor bounds are tested once on
 * opening, so the element reads that follow go straight to memory. The first error ends the walk
 * and discards what was gathered, so the caller gets either geometry or an error text.
 */
#include "platform/render/gltf_loader.h"

#include <cstring>
#include <functional>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <tiny_gltf.h>

namespace zeph::render {

namespace {

// Textures are not used; skipping them also keeps a missing image from failing the mesh.
bool SkipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int,
               const unsigned char*, int, void*) {
  return true;
}

// Reads accessor element i as up to 4 floats; false when out of range or of an unknown layout.
struct AccessorReader {
  const unsigned char* data = nullptr;
  size_t count = 0, stride = 0;
  int componentType = 0, components = 0;
  bool normalized = false;

  // Follows accessor, buffer view and buffer, checking each index from the file before using it.
  // Component and Index do no checks of their own, so call them only after this returned true, and
  // with i below count.
  bool Open(const tinygltf::Model& model, int index, std::string& error) {
    if (index < 0 || index >= static_cast<int>(model.accessors.size())) {
      error = "accessor index out of range";
      return false;
    }
    const auto& acc = model.accessors[index];
    // glTF allows an accessor without a view, standing for zeros; tinygltf marks it with -1, and
    // it is refused here.
    if (acc.bufferView < 0 || acc.bufferView >= static_cast<int>(model.bufferViews.size())) {
      error = "accessor without a buffer view";
      return false;
    }
    const auto& view = model.bufferViews[acc.bufferView];
    if (view.buffer < 0 || view.buffer >= static_cast<int>(model.buffers.size())) {
      error = "buffer view without a buffer";
      return false;
    }
    const auto& buf = model.buffers[view.buffer].data;
    // Gives the view's stride, or the packed element size when the view sets none, and -1 when the
    // layout is invalid.
    int s = acc.ByteStride(view);
    components = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(acc.type));
    int csize = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(acc.componentType));
    if (s <= 0 || components <= 0 || csize <= 0) {
      error = "accessor of an unknown layout";
      return false;
    }
    stride = static_cast<size_t>(s);
    count = acc.count;
    size_t start = view.byteOffset + acc.byteOffset;
    // The last element needs its own bytes but not a full stride, so interleaved data may end
    // flush with the buffer: three float positions at stride 24 need 2 * 24 + 12 = 60 bytes after
    // start.
    size_t need = count == 0 ? 0 : start + stride * (count - 1) + components * csize;
    if (need > buf.size() || view.byteOffset + view.byteLength > buf.size()) {
      error = "accessor runs past its buffer";
      return false;
    }
    data = buf.data() + start;
    componentType = acc.componentType;
    normalized = acc.normalized;
    return true;
  }

  // Normalized bytes and shorts are scaled to 0..1, so byte 255 reads as 1; otherwise integers
  // keep their value. Component types without a case, signed ones included, read as 0. The
  // multi-byte reads use memcpy because file data need not be aligned.
  float Component(size_t i, int c) const {
    const unsigned char* p = data + i * stride;
    switch (componentType) {
      case TINYGLTF_COMPONENT_TYPE_FLOAT: {
        float f;
        std::memcpy(&f, p + 4 * c, 4);
        return f;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: {
        float v = p[c];
        return normalized ? v / 255.0f : v;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        uint16_t u;
        std::memcpy(&u, p + 2 * c, 2);
        return normalized ? u / 65535.0f : u;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
        uint32_t u;
        std::memcpy(&u, p + 4 * c, 4);
        return static_cast<float>(u);
      }
      default:
        return 0;
    }
  }
  // An unsupported type gives the largest 32-bit value and not 0, so that the part's Valid check
  // can reject it instead of a wrong vertex being used quietly.
  uint32_t Index(size_t i) const {
    const unsigned char* p = data + i * stride;
    switch (componentType) {
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return p[0];
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        uint16_t u;
        std::memcpy(&u, p, 2);
        return u;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
        uint32_t u;
        std::memcpy(&u, p, 4);
        return u;
      }
      default: return 0xFFFFFFFFu;
    }
  }
};

// A full matrix takes precedence over separate parts. Otherwise the product is translation *
// rotation * scale, so scale acts on a point first; a part that is absent counts as identity.
glm::mat4 NodeMatrix(const tinygltf::Node& n) {
  if (n.matrix.size() == 16) {
    glm::mat4 m;
    // Both glTF and glm store matrices column by column, so the values copy over in order.
    for (int i = 0; i < 16; ++i) glm::value_ptr(m)[i] = static_cast<float>(n.matrix[i]);
    return m;
  }
  glm::mat4 m(1.0f);
  if (n.translation.size() == 3)
    m = glm::translate(m, glm::vec3(n.translation[0], n.translation[1], n.translation[2]));
  // glTF stores a quaternion as x, y, z, w, while this constructor takes w first, hence index 3 in
  // front.
  if (n.rotation.size() == 4)
    m *= glm::mat4_cast(glm::quat(static_cast<float>(n.rotation[3]), static_cast<float>(n.rotation[0]),
                                  static_cast<float>(n.rotation[1]), static_cast<float>(n.rotation[2])));
  if (n.scale.size() == 3) m = glm::scale(m, glm::vec3(n.scale[0], n.scale[1], n.scale[2]));
  return m;
}

// Returns false for broken data only; a primitive of another mode or without positions is skipped
// and returns true. out is touched by the closing Append alone, so a failure here adds nothing to
// it.
bool AddPrimitive(const tinygltf::Model& model, const tinygltf::Primitive& prim,
                  const glm::mat4& world, MeshData& out, std::string& error) {
  if (prim.mode != TINYGLTF_MODE_TRIANGLES && prim.mode != -1) return true;  // points, lines
  auto pos = prim.attributes.find("POSITION");
  if (pos == prim.attributes.end()) return true;
  AccessorReader p, n, c;
  if (!p.Open(model, pos->second, error)) return false;
  if (p.components != 3) {
    error = "POSITION is not a 3-vector";
    return false;
  }
  bool hasNormals = false, hasColors = false;
  if (auto it = prim.attributes.find("NORMAL"); it != prim.attributes.end()) {
    if (!n.Open(model, it->second, error)) return false;
    // Normals that do not pair up with the positions are treated as missing and computed later,
    // but an accessor that cannot be opened fails the whole load.
    hasNormals = n.components == 3 && n.count == p.count;
  }
  if (auto it = prim.attributes.find("COLOR_0"); it != prim.attributes.end()) {
    if (!c.Open(model, it->second, error)) return false;
    hasColors = c.components >= 3 && c.count == p.count;
  }
  // White is neutral in the multiplication below, so without a usable material COLOR_0 alone
  // decides the colour.
  Color base = Color::white();
  if (prim.material >= 0 && prim.material < static_cast<int>(model.materials.size())) {
    const auto& f = model.materials[prim.material].pbrMetallicRoughness.baseColorFactor;
    if (f.size() == 4) base = {float(f[0]), float(f[1]), float(f[2]), float(f[3])};
  }
  MeshData part;
  part.vertices.resize(p.count);
  for (size_t i = 0; i < p.count; ++i) {
    Vertex& v = part.vertices[i];
    v.position = {p.Component(i, 0), p.Component(i, 1), p.Component(i, 2)};
    if (hasNormals) v.normal = {n.Component(i, 0), n.Component(i, 1), n.Component(i, 2)};
    v.color = base;
    if (hasColors) {
      // A factor of 0.5 and a vertex red of 0.8 give 0.4. With three-component colours the alpha
      // stays that of the factor.
      v.color.r *= c.Component(i, 0);
      v.color.g *= c.Component(i, 1);
      v.color.b *= c.Component(i, 2);
      if (c.components == 4) v.color.a *= c.Component(i, 3);
    }
  }
  if (prim.indices >= 0) {
    AccessorReader ix;
    if (!ix.Open(model, prim.indices, error)) return false;
    // Leftover indices that do not fill a triangle are dropped: 8 indices keep 6.
    part.indices.resize(ix.count - ix.count % 3);
    for (size_t i = 0; i < part.indices.size(); ++i) part.indices[i] = ix.Index(i);
  } else {
    // Without indices, each three consecutive vertices form a triangle.
    part.indices.resize(p.count - p.count % 3);
    for (size_t i = 0; i < part.indices.size(); ++i) part.indices[i] = static_cast<uint32_t>(i);
  }
  // The indices come straight from the file, so they are checked before normals are computed or
  // the part is merged.
  if (!part.Valid()) {
    error = "index out of range";
    return false;
  }
  if (!hasNormals) part.ComputeSmoothNormals();
  // Mirror x into left-handed space; Append turns the winding because the determinant is < 0.
  glm::mat4 mirror = glm::scale(glm::mat4(1.0f), glm::vec3(-1, 1, 1));
  // The mirror stands on the left so that it acts last, in world space: a vertex that world puts
  // at x = 2 ends at x = -2.
  out.Append(part, mirror * world);
  return true;
}

}  // namespace

MeshLoadResult LoadGltf(const std::string& path) {
  MeshLoadResult result;
  tinygltf::TinyGLTF loader;
  loader.SetImageLoader(&SkipImage, nullptr);
  tinygltf::Model model;
  std::string err, warn;
  // Just these two spellings select the binary reader; any other ending, .Glb included, is read as
  // text glTF.
  bool binary = path.size() >= 4 && (path.compare(path.size() - 4, 4, ".glb") == 0 ||
                                     path.compare(path.size() - 4, 4, ".GLB") == 0);
  bool ok = binary ? loader.LoadBinaryFromFile(&model, &err, &warn, path)
                   : loader.LoadASCIIFromFile(&model, &err, &warn, path);
  if (!ok) {
    result.error = path + ": " + (err.empty() ? std::string("cannot read glTF") : err);
    while (!result.error.empty() && result.error.back() == '\n') result.error.pop_back();
    return result;
  }
  std::string error;
  // Visits a node and then its children, depth first; false stops the entire walk. A node index
  // out of range, or a level deeper than 64, is skipped without an error, which also ends the
  // recursion when a file makes a node its own descendant.
  std::function<bool(int, const glm::mat4&, int)> visit = [&](int node, const glm::mat4& parent,
                                                               int depth) {
    if (node < 0 || node >= static_cast<int>(model.nodes.size()) || depth > 64) return true;
    const auto& n = model.nodes[node];
    glm::mat4 world = parent * NodeMatrix(n);
    if (n.mesh >= 0 && n.mesh < static_cast<int>(model.meshes.size())) {
      for (const auto& prim : model.meshes[n.mesh].primitives) {
        if (!AddPrimitive(model, prim, world, result.mesh, error)) return false;
      }
    }
    for (int child : n.children) {
      if (!visit(child, world, depth + 1)) return false;
    }
    return true;
  };
  bool good = true;
  if (!model.scenes.empty()) {
    // A default scene that is unset or out of range falls back to the first scene.
    int scene = model.defaultScene >= 0 && model.defaultScene < static_cast<int>(model.scenes.size())
                    ? model.defaultScene
                    : 0;
    for (int node : model.scenes[scene].nodes) good = good && visit(node, glm::mat4(1.0f), 0);
  } else {
    // With no scene there are no root nodes to start from, so each mesh is taken once, without a
    // node transform.
    for (const auto& mesh : model.meshes) {
      for (const auto& prim : mesh.primitives) {
        good = good && AddPrimitive(model, prim, glm::mat4(1.0f), result.mesh, error);
      }
    }
  }
  if (!good) {
    result.error = path + ": " + error;
    // Parts appended before the failure are thrown away, so a failed load carries no geometry.
    result.mesh = {};
  } else if (result.mesh.empty()) {
    result.error = path + ": no triangles";
  }
  return result;
}

}  // namespace zeph::render
