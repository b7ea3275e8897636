// Star field: fixed random directions drawn as points at infinity (only the camera's rotation
// moves them), one draw per Skybox camera.
#include <cmath>
#include <random>
#include <vector>

#include <glm/gtc/type_ptr.hpp>

#include "platform/render/render_passes.h"

namespace zeph::render {

namespace {
// Setting z to w gives depth 1 after the divide, so a star in front of the camera is not cut by
// the near or far plane. The twinkle factor runs from 0.6 to 1.0, and the phase changes both its
// speed and its starting point, so stars do not pulse together.
const char* kVertex = R"(#version 330 core
layout(location = 0) in vec3 aDir;
layout(location = 1) in vec2 aStar;  // brightness, phase
uniform mat4 uViewRotProj;
uniform float uTime;
out float vLight;
void main() {
  vec4 p = uViewRotProj * vec4(aDir, 1.0);
  gl_Position = p.xyww;  // on the far plane
  float twinkle = 0.8 + 0.2 * sin(uTime * (1.0 + aStar.y) + aStar.y * 40.0);
  vLight = aStar.x * twinkle;
  gl_PointSize = 1.0 + 2.0 * aStar.x * aStar.x;
}
)";
// Alpha is 1 minus the squared distance from the point's centre: 1 in the middle, 0.75 at half
// radius. Corners go below zero and are clamped, which makes the square point round.
const char* kFragment = R"(#version 330 core
in float vLight;
out vec4 fragColor;
void main() {
  vec2 d = gl_PointCoord * 2.0 - 1.0;
  float a = clamp(1.0 - dot(d, d), 0.0, 1.0);
  fragColor = vec4(vec3(0.85, 0.9, 1.0) * vLight, a);
}
)";
}  // namespace

bool SkyPass::Init(std::string* error) {
  program_ = gl::CompileProgram(kVertex, kFragment, error);
  if (!program_) return false;
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glEnableVertexAttribArray(0);
  // Five floats per star, 20 bytes: direction first, then brightness and phase at byte 12.
  // SetStarCount must write the same order.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void*>(12));
  glBindVertexArray(0);
  return true;
}

SkyPass::~SkyPass() {
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  if (program_) glDeleteProgram(program_);
}

// Needs the buffer from Init. An unchanged count returns early; a larger one keeps the earlier
// stars, since each star takes its random values in the same order.
void SkyPass::SetStarCount(int count) {
  count = std::max(0, count);
  if (count == starCount_) return;
  starCount_ = count;
  // A fixed seed: the same sky on every run and in every screenshot.
  std::mt19937 rng(20240511u);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  std::vector<float> data;
  data.reserve(static_cast<size_t>(count) * 5);
  for (int i = 0; i < count; ++i) {
    // A uniform height with a uniform angle spreads points evenly over the sphere, without
    // crowding at the poles.
    float z = u(rng) * 2 - 1, a = u(rng) * 2 * Scalar::PI, r = std::sqrt(1 - z * z);
    float b = u(rng);
    // Cubing b makes bright stars rare: b = 0.5 gives about 0.34, b = 1 gives 1.
    data.insert(data.end(), {r * std::cos(a), z, r * std::sin(a), 0.25f + 0.75f * b * b * b, u(rng)});
  }
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * 4), data.data(), GL_STATIC_DRAW);
  count_ = count;
}

void SkyPass::Draw(const ViewState& view, FrameStats& stats) {
  if (count_ == 0) return;
  // The mat3 cast drops the view's translation.
  glm::mat4 rot = view.proj * glm::mat4(glm::mat3(view.view));
  glUseProgram(program_);
  glUniformMatrix4fv(glGetUniformLocation(program_, "uViewRotProj"), 1, GL_FALSE, glm::value_ptr(rot));
  glUniform1f(glGetUniformLocation(program_, "uTime"), view.time);
  glEnable(GL_PROGRAM_POINT_SIZE);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  // Additive blending lets stars brighten the background without darkening it.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glBindVertexArray(vao_);
  glDrawArrays(GL_POINTS, 0, count_);
  ++stats.skyDrawCalls;
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
}

}  // namespace zeph::render
