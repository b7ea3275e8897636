/*
 * Turns a draw list into OpenGL calls and reads the result back. Render visits the enabled cameras
 * in depth order, clears each one's rectangle and runs the sky, mesh and effects passes there,
 * then draws the UI over the whole target. At a reduced scale the 3D part goes to an offscreen
 * target that is stretched into the real one before the UI. The passes share one GPU cache, which
 * uploads a mesh or texture the first time it is asked for. A GL context must be current from
 * creation to destruction.
 */
#include "platform/render/renderer.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/render_passes.h"

// Sections: view state · GPU resources · render target · renderer (frame order) · read-back

namespace zeph::render {

// ---------------------------------------------------------------- view state
ViewState MakeViewState(const CameraView& c, float aspect, float time) {
  ViewState v;
  // Camera-to-world transform: rotate, then translate. The quaternion is normalised first because
  // a non-unit one would not give a pure rotation, which would distort the view and the axes read
  // below.
  glm::mat4 camera = glm::translate(glm::mat4(1.0f), ToGlm(c.position)) *
                     glm::mat4_cast(glm::normalize(ToGlm(c.rotation)));
  v.view = glm::inverse(camera);
  // A perspective near plane of 0 breaks the depth mapping, and equal planes divide by zero. With
  // both given as 0, near becomes 0.0001 and far 0.0001001.
  float nearClip = std::max(1e-4f, c.nearClip);
  float farClip = std::max(nearClip * 1.001f, c.farClip);
  if (c.orthographic) {
    // orthographicSize is half the visible height: size 5 at aspect 2 shows 10 units vertically
    // and 20 horizontally.
    float h = c.orthographicSize;
    v.proj = glm::orthoLH_NO(-h * aspect, h * aspect, -h, h, nearClip, farClip);
  } else {
    // LH matches +Z forward, and NO gives GL's default clip depth of -1..1. The angle is clamped
    // because the tangent of its half is 0 at 0° and unbounded at 180°.
    v.proj = glm::perspectiveLH_NO(glm::radians(std::clamp(c.fieldOfView, 1.0f, 179.0f)), aspect,
                                   nearClip, farClip);
  }
  v.viewProj = v.proj * v.view;
  v.position = ToGlm(c.position);
  // The first three columns of a rigid transform are its axes in world space, so no further
  // rotation is needed.
  v.right = glm::vec3(camera[0]);
  v.up = glm::vec3(camera[1]);
  v.forward = glm::vec3(camera[2]);
  v.cullingMask = c.cullingMask;
  v.time = time;
  return v;
}

// ---------------------------------------------------------------- GPU resources
GpuResources::~GpuResources() {
  // Slots that were never drawn still hold zeros and are skipped.
  for (Mesh& m : gpuMeshes_) {
    if (m.vao) glDeleteVertexArrays(1, &m.vao);
    if (m.vbo) glDeleteBuffers(1, &m.vbo);
    if (m.ibo) glDeleteBuffers(1, &m.ibo);
  }
  for (GLuint t : gpuTextures_) {
    if (t) glDeleteTextures(1, &t);
  }
  if (white_) glDeleteTextures(1, &white_);
  if (instanceVbo_) glDeleteBuffers(1, &instanceVbo_);
}

void GpuResources::EnsureInstanceBuffer() {
  if (!instanceVbo_) glGenBuffers(1, &instanceVbo_);
}

const GpuResources::Mesh& GpuResources::GetMesh(MeshHandle handle) {
  const MeshData* data = meshes_.Get(handle);
  if (!data) {
    // The handle is replaced along with the data, so all unknown handles share the placeholder's
    // single GPU copy.
    handle = meshes_.placeholder();
    data = meshes_.Get(handle);
  }
  // Grows to the library's full count in one go. Growth can move the elements, so a reference
  // returned earlier must not be kept across another GetMesh call.
  if (gpuMeshes_.size() < handle) gpuMeshes_.resize(meshes_.count());
  Mesh& m = gpuMeshes_[handle - 1];
  if (m.vao) return m;
  EnsureInstanceBuffer();
  // Interleaved layout of 10 floats, 40 bytes; the normal at byte 12 and the colour at byte 24
  // must agree with the pointers below.
  struct Packed {
    float p[3], n[3], c[4];
  };
  std::vector<Packed> packed(data->vertices.size());
  for (size_t i = 0; i < packed.size(); ++i) {
    const Vertex& v = data->vertices[i];
    packed[i] = {{v.position.x, v.position.y, v.position.z},
                 {v.normal.x, v.normal.y, v.normal.z},
                 {v.color.r, v.color.g, v.color.b, v.color.a}};
  }
  glGenVertexArrays(1, &m.vao);
  glGenBuffers(1, &m.vbo);
  glGenBuffers(1, &m.ibo);
  // The VAO has to be bound first, since it records the attribute setup that follows. Each
  // glVertexAttribPointer also captures the buffer bound to GL_ARRAY_BUFFER at that moment.
  glBindVertexArray(m.vao);
  glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(packed.size() * sizeof(Packed)), packed.data(),
               GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Packed), reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Packed), reinterpret_cast<void*>(12));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Packed), reinterpret_cast<void*>(24));
  // Per-instance attributes 3..8; their pointers are set per draw run (see MeshPass::DrawRun).
  for (GLuint a = 3; a <= 8; ++a) {
    glEnableVertexAttribArray(a);
    // A divisor of 1 advances the attribute once per instance instead of once per vertex.
    glVertexAttribDivisor(a, 1);
  }
  // The index buffer binding is stored in the VAO, so this must happen before the VAO is unbound.
  // The size counts 4 bytes per index.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data->indices.size() * 4),
               data->indices.data(), GL_STATIC_DRAW);
  m.indexCount = static_cast<GLsizei>(data->indices.size());
  glBindVertexArray(0);
  return m;
}

namespace {
GLuint Upload(const Image& img) {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  // Rows flipped so uv (0, 0) is the bottom-left, as UiQuad::uv says.
  std::vector<uint8_t> flipped(img.rgba.size());
  size_t row = static_cast<size_t>(img.width) * 4;
  // For a height of 4, source row 0 lands in row 3 and source row 3 in row 0.
  for (int y = 0; y < img.height; ++y)
    std::copy_n(&img.rgba[y * row], row, &flipped[(img.height - 1 - y) * row]);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               flipped.data());
  // The default minifying filter expects mipmaps; with only level 0 uploaded the texture would be
  // incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Clamping stops linear filtering at an edge from blending in texels of the opposite edge.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return t;
}
}  // namespace

GLuint GpuResources::whiteTexture() {
  if (!white_) {
    Image w;
    w.width = w.height = 1;
    w.rgba = {255, 255, 255, 255};
    white_ = Upload(w);
  }
  return white_;
}

GLuint GpuResources::GetTexture(TextureHandle handle) {
  const Image* img = textures_.Get(handle);
  // Callers always get a usable texture name, so they need no separate untextured path.
  if (!img) return whiteTexture();
  if (gpuTextures_.size() < handle) gpuTextures_.resize(textures_.count(), 0);
  GLuint& t = gpuTextures_[handle - 1];
  if (!t) t = Upload(*img);
  return t;
}

// ---------------------------------------------------------------- render target
std::unique_ptr<RenderTarget> RenderTarget::Create(int width, int height, std::string* error) {
  // The constructor is private, which std::make_unique cannot reach.
  std::unique_ptr<RenderTarget> t(new RenderTarget());
  t->width_ = std::max(1, width);
  t->height_ = std::max(1, height);
  glGenFramebuffers(1, &t->fbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, t->fbo_);
  glGenRenderbuffers(1, &t->color_);
  glBindRenderbuffer(GL_RENDERBUFFER, t->color_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, t->width_, t->height_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t->color_);
  glGenRenderbuffers(1, &t->depth_);
  glBindRenderbuffer(GL_RENDERBUFFER, t->depth_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, t->width_, t->height_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t->depth_);
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  // Leaves framebuffer 0 bound, so a caller must bind its own target afterwards, as Render does.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    if (error) *error = "offscreen framebuffer incomplete (status " + std::to_string(status) + ")";
    // Destroying t here deletes the framebuffer and both renderbuffers.
    return nullptr;
  }
  return t;
}

RenderTarget::~RenderTarget() {
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
  if (color_) glDeleteRenderbuffers(1, &color_);
  if (depth_) glDeleteRenderbuffers(1, &depth_);
}

// ---------------------------------------------------------------- renderer
struct Renderer::Impl {
  Impl(std::string root, RenderSettings s)
      : settings(std::move(s)), meshes(root), textures(root), gpu(meshes, textures) {}
  RenderSettings settings;
  MeshLibrary meshes;
  TextureLibrary textures;
  // Must stay below the two libraries: members are built in declaration order and destroyed in
  // reverse, so the references it holds stay valid throughout its life.
  GpuResources gpu;
  SkyPass sky;
  MeshPass mesh;
  EffectsPass effects;
  UiPass ui;
  // Null until a reduced scale is first used, then kept and rebuilt only when the scaled size
  // changes.
  std::unique_ptr<RenderTarget> scaled;  // 3D view below full size
  std::vector<size_t> cameraOrder;
};

Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
Renderer::~Renderer() = default;

std::unique_ptr<Renderer> Renderer::Create(std::string assetRoot, std::string* error,
                                           RenderSettings settings) {
  // Settings are copied, not moved, because the fonts and star count are still read from them
  // below.
  auto impl = std::make_unique<Impl>(std::move(assetRoot), settings);
  std::string why;
  // Stops at the first pass that fails, so why holds that pass's message.
  if (!impl->sky.Init(&why) || !impl->mesh.Init(&why) || !impl->effects.Init(&why) ||
      !impl->ui.Init(&why)) {
    if (error) *error = "renderer: " + why;
    return nullptr;
  }
  impl->ui.SetFonts(settings.fontPath, settings.boldFontPath);
  impl->sky.SetStarCount(settings.starCount);
  return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

MeshLibrary& Renderer::meshes() { return impl_->meshes; }
TextureLibrary& Renderer::textures() { return impl_->textures; }
const RenderSettings& Renderer::settings() const { return impl_->settings; }

void Renderer::SetSettings(const RenderSettings& s) {
  // The comparison needs the old paths, so it must come before settings are overwritten.
  if (s.fontPath != impl_->settings.fontPath || s.boldFontPath != impl_->settings.boldFontPath)
    impl_->ui.SetFonts(s.fontPath, s.boldFontPath);
  impl_->sky.SetStarCount(s.starCount);
  impl_->settings = s;
}

FrameStats Renderer::Render(const DrawList& list, int width, int height, unsigned framebuffer) {
  Impl& m = *impl_;
  FrameStats stats;
  // Keeps a target of zero size, such as a minimised window, from giving empty framebuffers.
  width = std::max(1, width);
  height = std::max(1, height);

  // The 3D view, possibly at a reduced scale.
  float scale = std::clamp(m.settings.renderScale, 0.25f, 1.0f);
  int w3 = width, h3 = height;
  GLuint target3d = framebuffer;
  // Scales this close to 1 draw straight into the target and skip the copy. At 0.75, a 1280 × 720
  // target gets a 960 × 540 view.
  if (scale < 0.999f) {
    w3 = std::max(1, static_cast<int>(std::lround(width * scale)));
    h3 = std::max(1, static_cast<int>(std::lround(height * scale)));
    if (!m.scaled || m.scaled->width() != w3 || m.scaled->height() != h3) {
      m.scaled = RenderTarget::Create(w3, h3, nullptr);
    }
    if (m.scaled) {
      target3d = m.scaled->framebuffer();
    } else {
      // Without an offscreen target the 3D view is drawn directly at full size.
      w3 = width;
      h3 = height;
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, target3d);
  glViewport(0, 0, w3, h3);
  // glClear obeys the scissor and write masks, so state left by earlier drawing could otherwise
  // leave parts uncleared.
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // Areas that no camera covers stay black.
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  m.cameraOrder.resize(list.cameras.size());
  std::iota(m.cameraOrder.begin(), m.cameraOrder.end(), 0);
  // Sorts indices because the list is const. Stability keeps cameras of equal depth in list order.
  std::stable_sort(m.cameraOrder.begin(), m.cameraOrder.end(), [&](size_t a, size_t b) {
    return list.cameras[a].depth < list.cameras[b].depth;
  });
  for (size_t ci : m.cameraOrder) {
    const CameraView& cam = list.cameras[ci];
    if (!cam.enabled) continue;
    // Edges are rounded, not widths, so neighbouring views meet exactly. On 101 pixels, two halves
    // become 0..51 and 51..101, with no gap or overlap.
    int x = static_cast<int>(std::lround(std::clamp(cam.rect.x, 0.0f, 1.0f) * w3));
    int y = static_cast<int>(std::lround(std::clamp(cam.rect.y, 0.0f, 1.0f) * h3));
    int x1 = static_cast<int>(std::lround(std::clamp(cam.rect.x + cam.rect.width, 0.0f, 1.0f) * w3));
    int y1 = static_cast<int>(std::lround(std::clamp(cam.rect.y + cam.rect.height, 0.0f, 1.0f) * h3));
    // Also protects the aspect ratio below from a division by zero.
    if (x1 <= x || y1 <= y) continue;
    ++stats.cameras;
    glViewport(x, y, x1 - x, y1 - y);
    glScissor(x, y, x1 - x, y1 - y);
    // The viewport does not limit glClear; only the scissor keeps it inside this camera's
    // rectangle.
    glEnable(GL_SCISSOR_TEST);
    GLbitfield clear = 0;
    if (cam.clearFlags == ClearFlags::Skybox || cam.clearFlags == ClearFlags::SolidColor) {
      glClearColor(cam.backgroundColor.r, cam.backgroundColor.g, cam.backgroundColor.b, 1);
      clear |= GL_COLOR_BUFFER_BIT;
    }
    // Any flag but Nothing resets depth. A camera that clears depth alone therefore draws over the
    // colours of earlier cameras without being hidden by their geometry.
    if (cam.clearFlags != ClearFlags::Nothing) clear |= GL_DEPTH_BUFFER_BIT;
    // A depth clear has no effect while depth writes are masked off.
    glDepthMask(GL_TRUE);
    if (clear) glClear(clear);
    glDisable(GL_SCISSOR_TEST);

    ViewState view = MakeViewState(cam, static_cast<float>(x1 - x) / (y1 - y), list.time);
    if (cam.clearFlags == ClearFlags::Skybox) m.sky.Draw(view, stats);
    m.mesh.Draw(list, view, m.gpu, stats);
    m.effects.Draw(list, view, m.gpu, m.settings.particleFraction, stats);
  }

  if (target3d != framebuffer) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target3d);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    // Copies colour only: GL rejects linear filtering when depth is included, and the UI that
    // follows covers the whole target anyway.
    glBlitFramebuffer(0, 0, w3, h3, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, width, height);
  m.ui.Draw(list, width, height, m.gpu, stats);
  glBindVertexArray(0);

  stats.drawCalls = stats.meshDrawCalls + stats.effectDrawCalls + stats.skyDrawCalls + stats.uiDrawCalls;
  return stats;
}

float Renderer::MeasureText(std::string_view utf8, float pixelSize, bool bold) {
  return impl_->ui.MeasureText(utf8, pixelSize, bold);
}
float Renderer::LineHeight(float pixelSize, bool bold) { return impl_->ui.LineHeight(pixelSize, bold); }

// ---------------------------------------------------------------- read-back
void Renderer::Finish() const { glFinish(); }

Image Renderer::ReadPixels(int width, int height, unsigned framebuffer) const {
  Image img;
  img.width = std::max(1, width);
  img.height = std::max(1, height);
  // The cast comes first so the product is computed in size_t; 30000 × 30000 × 4 would overflow an
  // int.
  std::vector<uint8_t> raw(static_cast<size_t>(img.width) * img.height * 4);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  // The window's new frame is in the back buffer until the swap. GL_BACK is not valid for an
  // offscreen framebuffer, hence the condition.
  if (framebuffer == 0) glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, img.width, img.height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  // GL's rows start at the bottom.
  img.rgba.resize(raw.size());
  size_t row = static_cast<size_t>(img.width) * 4;
  for (int y = 0; y < img.height; ++y)
    std::copy_n(&raw[y * row], row, &img.rgba[(img.height - 1 - y) * row]);
  // Alpha is every fourth byte from index 3. Blending can leave it below 255, which would make
  // parts of a saved picture see-through.
  for (size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;  // opaque screenshot
  return img;
}

bool SaveScreenshot(const Renderer& renderer, const std::string& path, int width, int height,
                    unsigned framebuffer, std::string* error) {
  // The framebuffer stays bound after the read, and width and height should match those given to
  // Render.
  return WritePng(path, renderer.ReadPixels(width, height, framebuffer), error);
}

}  // namespace zeph::render
