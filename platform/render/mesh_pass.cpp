// Meshes: opaque instances grouped by mesh (one instanced draw each), then translucent ones
// (colour alpha < 1) sorted back to front, consecutive equal meshes sharing a draw.
#include <algorithm>
#include <cstring>
#include <numeric>

#include <glm/gtc/type_ptr.hpp>

#include "platform/render/render_passes.h"

namespace zeph::render {

namespace {
// Locations 0 to 2 are per vertex, 3 to 8 per instance; iModel takes four of them, 3 to 6, one per
// column. Normals use the plain model matrix, which keeps them perpendicular under rotation and
// uniform scale.
const char* kVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in mat4 iModel;
layout(location = 7) in vec4 iColor;
layout(location = 8) in vec3 iEmission;
uniform mat4 uViewProj;
out vec3 vNormal;
out vec4 vColor;
out vec3 vEmission;
out vec3 vWorld;
void main() {
  vec4 world = iModel * vec4(aPos, 1.0);
  gl_Position = uViewProj * world;
  vNormal = mat3(iModel) * aNormal;
  vColor = aColor * iColor;
  vEmission = iEmission;
  vWorld = world.xyz;
}
)";

// The normal is renormalised because interpolation and scaling change its length. The highlight is
// cut to zero where the surface faces away from the sun, so the dark side does not shine; the rim
// term grows toward the silhouette and uses ambient light only.
const char* kFragment = R"(#version 330 core
in vec3 vNormal;
in vec4 vColor;
in vec3 vEmission;
in vec3 vWorld;
uniform vec3 uSunDir;    // toward the sun, unit
uniform vec3 uSunColor;  // colour × intensity; zero when the sun is off
uniform vec3 uAmbient;
uniform vec3 uCamPos;
out vec4 fragColor;
void main() {
  vec3 n = normalize(vNormal);
  float diffuse = max(dot(n, uSunDir), 0.0);
  vec3 toEye = normalize(uCamPos - vWorld);
  vec3 h = normalize(uSunDir + toEye);
  float shine = diffuse > 0.0 ? pow(max(dot(n, h), 0.0), 24.0) * 0.25 : 0.0;
  float rim = pow(1.0 - max(dot(n, toEye), 0.0), 3.0) * 0.15;
  vec3 lit = vColor.rgb * (uAmbient + uSunColor * diffuse) + uSunColor * shine + uAmbient * rim;
  fragColor = vec4(lit + vEmission, vColor.a);
}
)";
}  // namespace

// Needs a current GL context and must succeed before Draw. On failure program_ stays zero, which
// the destructor skips.
bool MeshPass::Init(std::string* error) {
  program_ = gl::CompileProgram(kVertex, kFragment, error);
  if (!program_) return false;
  uViewProj_ = glGetUniformLocation(program_, "uViewProj");
  uSunDir_ = glGetUniformLocation(program_, "uSunDir");
  uSunColor_ = glGetUniformLocation(program_, "uSunColor");
  uAmbient_ = glGetUniformLocation(program_, "uAmbient");
  uCamPos_ = glGetUniformLocation(program_, "uCamPos");
  return true;
}

MeshPass::~MeshPass() {
  if (program_) glDeleteProgram(program_);
}

// Draws count instances starting at index first of the shared buffer, which Draw must have filled
// already. OpenGL 3.3 has no base-instance draw call, so the start is given by re-aiming the
// attribute pointers for each run.
void MeshPass::DrawRun(GpuResources& gpu, MeshHandle mesh, size_t first, size_t count,
                       FrameStats& stats) {
  const GpuResources::Mesh& m = gpu.GetMesh(mesh);
  glBindVertexArray(m.vao);
  glBindBuffer(GL_ARRAY_BUFFER, gpu.instanceBuffer());
  auto base = static_cast<uintptr_t>(first * sizeof(Instance));
  constexpr GLsizei stride = sizeof(Instance);
  // The matrix is fed as four columns 16 bytes apart, then colour at byte 64 and emission at 80.
  // Instance must keep this layout.
  for (GLuint col = 0; col < 4; ++col) {
    glVertexAttribPointer(3 + col, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(base + col * 16));
  }
  glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(base + 64));
  glVertexAttribPointer(8, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(base + 80));
  glDrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, nullptr,
                          static_cast<GLsizei>(count));
  ++stats.meshDrawCalls;
  stats.meshInstances += static_cast<int>(count);
  stats.triangles += m.indexCount / 3 * static_cast<int>(count);
}

void MeshPass::Draw(const DrawList& list, const ViewState& view, GpuResources& gpu,
                    FrameStats& stats) {
  if (list.meshes.empty()) return;
  // Which instances this camera sees, opaque first (grouped by mesh), then translucent (far first).
  order_.clear();
  size_t opaqueCount = 0;
  for (size_t i = 0; i < list.meshes.size(); ++i) {
    const MeshDraw& d = list.meshes[i];
    // Fully transparent instances are dropped here and cost no buffer space or draw call.
    if (!view.Sees(d.layer) || d.material.color.a <= 0.0f) continue;
    order_.push_back(i);
  }
  // An alpha of 0.9995 still counts as opaque and writes depth; 0.99 is blended.
  auto translucent = [&](size_t i) { return list.meshes[i].material.color.a < 0.999f; };
  auto mid = std::stable_partition(order_.begin(), order_.end(), [&](size_t i) { return !translucent(i); });
  // From here on, opaque entries fill order_ up to opaqueCount and translucent ones follow. The
  // sorts below stay inside their own part, since the run split and the blend choice depend on
  // this boundary.
  opaqueCount = static_cast<size_t>(mid - order_.begin());
  // Unknown handles become the placeholder before sorting, so those instances group into its runs.
  auto meshOf = [&](size_t i) {
    MeshHandle h = list.meshes[i].mesh;
    return gpu.meshes().Get(h) ? h : gpu.meshes().placeholder();
  };
  std::stable_sort(order_.begin(), mid, [&](size_t a, size_t b) { return meshOf(a) < meshOf(b); });
  // Indexed by position in list.meshes, not in order_. Only translucent entries are written; the
  // others may hold values from an earlier frame and must not be read.
  depth_.resize(list.meshes.size());
  for (auto it = mid; it != order_.end(); ++it) {
    // Column 3 is the translation, so each instance is sorted by the depth of its origin along the
    // view direction.
    glm::vec3 p(list.meshes[*it].matrix[3]);
    depth_[*it] = glm::dot(p - view.position, view.forward);
  }
  // Blending needs whatever lies behind to be drawn already. Equal depths keep their list order.
  std::stable_sort(mid, order_.end(), [&](size_t a, size_t b) { return depth_[a] > depth_[b]; });
  if (order_.empty()) return;

  instances_.resize(order_.size());
  // For example, opaque meshes 2, 2, 5 followed by translucent 5, 2 give runs starting at 0, 2, 3
  // and 4. The two 5s stay apart because their blend state differs.
  runs_.clear();
  for (size_t k = 0; k < order_.size(); ++k) {
    const MeshDraw& d = list.meshes[order_[k]];
    Instance& in = instances_[k];
    std::memcpy(in.model, glm::value_ptr(d.matrix), sizeof(in.model));
    const Color& c = d.material.color;
    const Color& e = d.material.emission;
    in.color[0] = c.r, in.color[1] = c.g, in.color[2] = c.b, in.color[3] = std::min(c.a, 1.0f);
    in.emission[0] = e.r, in.emission[1] = e.g, in.emission[2] = e.b;
    MeshHandle h = meshOf(order_[k]);
    // A new run where the mesh changes or the translucent part starts.
    if (runs_.empty() || runs_.back().first != h || k == opaqueCount) runs_.push_back({h, k});
  }
  gpu.EnsureInstanceBuffer();
  glBindBuffer(GL_ARRAY_BUFFER, gpu.instanceBuffer());
  // One upload serves all runs. Respecifying the storage lets the driver supply new memory while
  // earlier draws still read the old.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances_.size() * sizeof(Instance)),
               instances_.data(), GL_STREAM_DRAW);

  glUseProgram(program_);
  glUniformMatrix4fv(uViewProj_, 1, GL_FALSE, glm::value_ptr(view.viewProj));
  // The list stores the direction light travels, and the shader wants the opposite. A near-zero
  // vector cannot be normalised, so it falls back to straight up.
  glm::vec3 sunDir = -ToGlm(list.sun.direction);
  sunDir = glm::length(sunDir) > 1e-6f ? glm::normalize(sunDir) : glm::vec3(0, 1, 0);
  glUniform3fv(uSunDir_, 1, glm::value_ptr(sunDir));
  float k = list.sun.enabled ? list.sun.intensity : 0.0f;
  glUniform3f(uSunColor_, list.sun.color.r * k, list.sun.color.g * k, list.sun.color.b * k);
  glUniform3f(uAmbient_, list.ambient.r, list.ambient.g, list.ambient.b);
  glUniform3fv(uCamPos_, 1, glm::value_ptr(view.position));

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);  // left-handed meshes wind clockwise
  for (size_t r = 0; r < runs_.size(); ++r) {
    size_t first = runs_[r].second;
    // A run ends where the next one starts; the last ends with order_.
    size_t end = r + 1 < runs_.size() ? runs_[r + 1].second : order_.size();
    bool blend = first >= opaqueCount;
    if (blend) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      // Translucent surfaces test depth but do not write it, so they cannot hide one another.
      glDepthMask(GL_FALSE);
    } else {
      glDisable(GL_BLEND);
      glDepthMask(GL_TRUE);
    }
    DrawRun(gpu, runs_[r].first, first, end - first, stats);
  }
  // Depth writes must be back on afterwards, because glClear obeys the depth mask and would
  // otherwise leave old depth in place.
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

}  // namespace zeph::render
