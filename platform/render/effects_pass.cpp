// Lines, trails and particles for one camera. Ribbons and billboards are built on the CPU
// facing the camera; lines and trails go out in two draws (alpha, additive), particles in one
// draw per material (blend mode and texture).
#include <algorithm>
#include <cmath>
#include <map>

#include <glm/gtc/type_ptr.hpp>

#include "platform/render/render_passes.h"

namespace zeph::render {

namespace {
// Ribbon corners are already in world space when they are uploaded, so the shader needs only the
// view-projection matrix and no model matrix.
const char* kRibbonVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProj;
out vec4 vColor;
void main() {
  gl_Position = uViewProj * vec4(aPos, 1.0);
  vColor = aColor;
}
)";
const char* kRibbonFragment = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";
const char* kParticleVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
void main() {
  gl_Position = uViewProj * vec4(aPos, 1.0);
  vUv = aUv;
  vColor = aColor;
}
)";
// Without a texture the dot is computed from the uv. d runs from -1 to 1 across the quad and alpha
// is scaled by (1 - |d|²)². The centre gives 1, uv (0.75, 0.5) gives 0.75² = 0.5625, and the edge
// midpoints give 0. The clamp matters in the corners, where 1 - |d|² is negative and squaring
// would make it visible again.
const char* kParticleFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
uniform bool uTextured;
out vec4 fragColor;
void main() {
  if (uTextured) {
    fragColor = texture(uTex, vUv) * vColor;
  } else {
    vec2 d = vUv * 2.0 - 1.0;
    float k = clamp(1.0 - dot(d, d), 0.0, 1.0);
    fragColor = vec4(vColor.rgb, vColor.a * k * k);
  }
}
)";

// Linear in all four channels, alpha included, so a ribbon can fade out along its length.
Color Blend(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
}  // namespace

// Needs a current GL context. The second program is compiled only if the first succeeded, so error
// keeps the message of the first failure. A program that did compile is still released by the
// destructor when Init returns false.
bool EffectsPass::Init(std::string* error) {
  ribbonProgram_ = gl::CompileProgram(kRibbonVertex, kRibbonFragment, error);
  particleProgram_ = ribbonProgram_ ? gl::CompileProgram(kParticleVertex, kParticleFragment, error) : 0;
  if (!ribbonProgram_ || !particleProgram_) return false;
  uRibbonViewProj_ = glGetUniformLocation(ribbonProgram_, "uViewProj");
  uParticleViewProj_ = glGetUniformLocation(particleProgram_, "uViewProj");
  uParticleTextured_ = glGetUniformLocation(particleProgram_, "uTextured");

  // The attribute calls below act on the vertex array and buffer bound at that moment, so each
  // group must directly follow its own Create. The byte offsets mirror the vertex structs: a
  // ribbon vertex has 3 position floats, then colour at byte 12.
  ribbonBuffer_.Create(false);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(RibbonVertex), reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(RibbonVertex), reinterpret_cast<void*>(12));
  // Particle vertices put the uv at byte 12 and the colour at byte 20, after 3 + 2 floats. A
  // change to ParticleVertex has to be matched here.
  particleBuffer_.Create(true);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex), reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex), reinterpret_cast<void*>(12));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex), reinterpret_cast<void*>(20));
  glBindVertexArray(0);
  return true;
}

// GL objects are deleted here, so the context must still be current when the pass is destroyed.
EffectsPass::~EffectsPass() {
  ribbonBuffer_.Destroy();
  particleBuffer_.Destroy();
  if (ribbonProgram_) glDeleteProgram(ribbonProgram_);
  if (particleProgram_) glDeleteProgram(particleProgram_);
}

// Appends a triangle list to out: 6 vertices per segment, so n points give (n - 1) * 6. along must
// hold one value per point, 0 at the start of the ribbon and 1 at its end; it drives both width
// and colour. Fewer than two points add nothing, which Draw relies on for trails whose points have
// mostly expired.
void EffectsPass::Ribbon(const std::vector<Vector3>& pts, const std::vector<float>& along, float w0,
                         float w1, Color c0, Color c1, const ViewState& view,
                         std::vector<RibbonVertex>& out) {
  size_t n = pts.size();
  if (n < 2) return;
  glm::vec3 prevL{}, prevR{};
  Color prevC;
  for (size_t i = 0; i < n; ++i) {
    glm::vec3 p = ToGlm(pts[i]);
    // Inner points take the direction from the previous to the next neighbour, which smooths the
    // bend; the two end points use their single segment.
    glm::vec3 tangent = ToGlm(pts[std::min(i + 1, n - 1)]) - ToGlm(pts[i == 0 ? 0 : i - 1]);
    // The cross product is perpendicular both to the ribbon and to the line towards the camera, so
    // the flat side faces the viewer.
    glm::vec3 side = glm::cross(tangent, view.position - p);
    float len = glm::length(side);
    // The cross product vanishes when neighbouring points coincide or the ribbon points straight
    // at the camera. Dividing by that length would give NaN positions, so the camera's right axis
    // is used instead.
    side = len > 1e-8f ? side / len : view.right;
    float t = along[i];
    // Half the width goes to each side of the point: widths 0.2 to 0 at t = 0.5 give 0.1 in all,
    // so 0.05 per side.
    float half = (w0 + (w1 - w0) * t) * 0.5f;
    glm::vec3 L = p - side * half, R = p + side * half;
    Color c = Blend(c0, c1, t);
    if (i > 0) {
      auto v = [&](glm::vec3 q, Color k) {
        out.push_back({{q.x, q.y, q.z}, {k.r, k.g, k.b, k.a}});
      };
      v(prevL, prevC), v(prevR, prevC), v(R, c);
      v(prevL, prevC), v(R, c), v(L, c);
    }
    // The next segment starts from exactly these two corners, so there is no gap at a bend.
    prevL = L, prevR = R, prevC = c;
  }
}

// Runs once per camera, since the geometry is built to face that camera. Nothing here writes
// depth, so it belongs after the solid meshes that should hide effects.
void EffectsPass::Draw(const DrawList& list, const ViewState& view, GpuResources& gpu,
                       float particleFraction, FrameStats& stats) {
  // ---- lines and trails
  alphaRibbons_.clear();
  addRibbons_.clear();
  for (const LineDraw& line : list.lines) {
    if (!view.Sees(line.layer) || line.points.size() < 2) continue;
    // Turns points into fractions of the line's length, so blending follows distance and not point
    // count. Points lying at distances 0, 1 and 4 get 0, 0.25 and 1.
    scratchAlong_.assign(line.points.size(), 0.0f);
    float total = 0;
    for (size_t i = 1; i < line.points.size(); ++i) {
      total += Vector3::Distance(line.points[i - 1], line.points[i]);
      scratchAlong_[i] = total;
    }
    // If all points coincide the total is 0, and every fraction stays 0 instead of becoming 0 / 0.
    for (float& a : scratchAlong_) a = total > 0 ? a / total : 0;
    Ribbon(line.points, scratchAlong_, line.startWidth, line.endWidth, line.startColor,
           line.endColor, view, line.additive ? addRibbons_ : alphaRibbons_);
  }
  for (const TrailDraw& trail : list.trails) {
    if (!view.Sees(trail.layer) || trail.points.size() < 2 || trail.time <= 0) continue;
    std::vector<TrailPoint> sorted;
    sorted.reserve(trail.points.size());
    for (const TrailPoint& p : trail.points)
      if (p.age >= 0 && p.age <= trail.time) sorted.push_back(p);
    // Expired points are already gone. Sorting by age puts the newest first, so the start width
    // and colour land on the head; the stable sort keeps list order for equal ages.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TrailPoint& a, const TrailPoint& b) { return a.age < b.age; });
    scratchPoints_.clear();
    scratchAlong_.clear();
    for (const TrailPoint& p : sorted) {
      scratchPoints_.push_back(p.position);
      // Age sets the fraction here, not distance: with time = 2, a point aged 0.5 s sits at 0.25
      // however far the object has moved.
      scratchAlong_.push_back(p.age / trail.time);
    }
    Ribbon(scratchPoints_, scratchAlong_, trail.startWidth, trail.endWidth, trail.startColor,
           trail.endColor, view, trail.additive ? addRibbons_ : alphaRibbons_);
  }

  glEnable(GL_DEPTH_TEST);
  // Depth is tested but not written: solid objects still hide effects, while overlapping
  // translucent effects do not cut holes in each other.
  glDepthMask(GL_FALSE);
  // Which way a ribbon triangle winds on screen depends on the direction of the line, so culling
  // would drop some of them.
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  if (!alphaRibbons_.empty() || !addRibbons_.empty()) {
    glUseProgram(ribbonProgram_);
    glUniformMatrix4fv(uRibbonViewProj_, 1, GL_FALSE, glm::value_ptr(view.viewProj));
    // Both kinds share one upload: the first na vertices are alpha blended and the rest additive.
    // With 12 alpha and 6 additive vertices, the draws cover 0..11 and 12..17.
    size_t na = alphaRibbons_.size();
    alphaRibbons_.insert(alphaRibbons_.end(), addRibbons_.begin(), addRibbons_.end());
    ribbonBuffer_.Upload(alphaRibbons_.data(), alphaRibbons_.size() * sizeof(RibbonVertex));
    if (na) {
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(na));
      ++stats.effectDrawCalls;
    }
    if (alphaRibbons_.size() > na) {
      // The destination is kept whole and the source is added, scaled by its alpha, so an additive
      // ribbon still fades out as alpha falls to 0.
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      glDrawArrays(GL_TRIANGLES, static_cast<GLint>(na), static_cast<GLsizei>(alphaRibbons_.size() - na));
      ++stats.effectDrawCalls;
    }
  }

  // ---- particles, one draw per material
  std::map<std::pair<bool, TextureHandle>, std::vector<size_t>> groups;
  // The map orders its keys with false before true, so alpha-blended groups draw before additive
  // ones. Batches inside a group keep list order, and particles are not sorted by depth.
  for (size_t i = 0; i < list.particles.size(); ++i) {
    const ParticleBatch& b = list.particles[i];
    if (view.Sees(b.layer) && !b.particles.empty()) groups[{b.additive, b.texture}].push_back(i);
  }
  if (!groups.empty()) {
    particleVerts_.clear();
    particleIndices_.clear();
    struct Range {
      bool additive;
      TextureHandle texture;
      size_t first, count;
    };
    std::vector<Range> ranges;
    float fraction = std::clamp(particleFraction, 0.0f, 1.0f);
    for (const auto& [key, batches] : groups) {
      size_t first = particleIndices_.size();
      for (size_t bi : batches) {
        const auto& ps = list.particles[bi].particles;
        // Rounding up keeps at least one particle of a batch for any fraction above 0: 10
        // particles at 0.25 give 2.5, so the first 3 are drawn. A fraction of 0 draws none.
        auto n = static_cast<size_t>(std::ceil(ps.size() * fraction));
        for (size_t k = 0; k < n; ++k) {
          const Particle& p = ps[k];
          glm::vec3 c = ToGlm(p.position);
          glm::vec3 r = view.right * (p.size * 0.5f), u = view.up * (p.size * 0.5f);
          auto base = static_cast<uint32_t>(particleVerts_.size());
          // The corners double as uv; q * 2 - 1 maps 0 and 1 to -1 and 1, half a size either way
          // along the camera's right and up axes.
          const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
          for (auto& q : corners) {
            glm::vec3 pos = c + r * (q[0] * 2 - 1) + u * (q[1] * 2 - 1);
            particleVerts_.push_back(
                {{pos.x, pos.y, pos.z}, {q[0], q[1]}, {p.color.r, p.color.g, p.color.b, p.color.a}});
          }
          // Two triangles share the quad's four vertices: base = 8 gives 8, 9, 10 and 8, 10, 11.
          particleIndices_.insert(particleIndices_.end(),
                                  {base, base + 1, base + 2, base, base + 2, base + 3});
          ++stats.particles;
        }
      }
      ranges.push_back({key.first, key.second, first, particleIndices_.size() - first});
    }
    particleBuffer_.Upload(particleVerts_.data(), particleVerts_.size() * sizeof(ParticleVertex),
                           particleIndices_.data(), particleIndices_.size() * 4);
    glUseProgram(particleProgram_);
    glUniformMatrix4fv(uParticleViewProj_, 1, GL_FALSE, glm::value_ptr(view.viewProj));
    glActiveTexture(GL_TEXTURE0);
    for (const Range& r : ranges) {
      // A group can be empty when the fraction is 0.
      if (r.count == 0) continue;
      glUniform1i(uParticleTextured_, r.texture != 0);
      glBindTexture(GL_TEXTURE_2D, gpu.GetTexture(r.texture));
      glBlendFunc(GL_SRC_ALPHA, r.additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
      // The last argument is a byte offset into the index buffer, hence 4 bytes per 32-bit index.
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(r.count), GL_UNSIGNED_INT,
                     reinterpret_cast<void*>(r.first * 4));
      ++stats.effectDrawCalls;
    }
  }
  // Puts back the state changed above. The depth mask matters most: glClear leaves the depth
  // buffer untouched while depth writes are off.
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
}

}  // namespace zeph::render
