// The renderer's passes and what they share. Private to platform/render.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/draw_list.h"
#include "platform/render/font_atlas.h"
#include "platform/render/gl_util.h"
#include "platform/render/mesh_library.h"
#include "platform/render/renderer.h"
#include "platform/render/texture_library.h"

namespace zeph::render {

// One camera's view of the frame.
struct ViewState {
  // Clip space is proj · view · world: MakeViewState multiplies in that order, so viewProj takes a
  // world position straight to clip space.
  glm::mat4 view{1.0f}, proj{1.0f}, viewProj{1.0f};
  // World-space axes of the camera, with +Z forward; the defaults match an unrotated camera at the
  // origin.
  glm::vec3 position{0}, right{1, 0, 0}, up{0, 1, 0}, forward{0, 0, 1};
  uint32_t cullingMask = 0xFFFFFFFFu;
  float time = 0;
  // The range test comes before the shift because shifting a 32-bit value by a negative count or
  // by 32 and more is undefined. With a mask of 0x5, layers 0 and 2 pass and layer 1 does not.
  bool Sees(Layer layer) const { return layer >= 0 && layer < 32 && (cullingMask >> layer) & 1u; }
};

ViewState MakeViewState(const CameraView& camera, float aspect, float time);

// GPU copies of library meshes and textures, made on first use.
class GpuResources {
 public:
  // A vao of 0 marks an entry that has not been uploaded yet; GetMesh tests for it.
  struct Mesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
  };
  // Keeps references, so both libraries must outlive this object.
  GpuResources(MeshLibrary& meshes, TextureLibrary& textures) : meshes_(meshes), textures_(textures) {}
  // Deletes GL objects, so the context that made them must still be current.
  ~GpuResources();
  // Falls back to the placeholder for an unknown handle.
  const Mesh& GetMesh(MeshHandle handle);
  // 0 texture handle gives the white texture.
  GLuint GetTexture(TextureHandle handle);
  // One white texel made on first use. Sampling it gives 1 in every channel, so multiplying by it
  // leaves a colour unchanged.
  GLuint whiteTexture();
  MeshLibrary& meshes() { return meshes_; }
  // Buffer of per-instance data (matrix, colour, emission) the mesh VAOs read.
  GLuint instanceBuffer() const { return instanceVbo_; }
  // Creates the buffer name once; until then instanceBuffer() returns 0. GetMesh calls this before
  // it sets up a VAO.
  void EnsureInstanceBuffer();

 private:
  MeshLibrary& meshes_;
  TextureLibrary& textures_;
  std::vector<Mesh> gpuMeshes_;        // by handle - 1
  std::vector<GLuint> gpuTextures_;    // by handle - 1
  GLuint white_ = 0;
  GLuint instanceVbo_ = 0;
};

// Renderer draws this only for cameras that clear to Skybox, after their clear and before their
// meshes. Init comes first, then SetStarCount.
class SkyPass {
 public:
  bool Init(std::string* error);
  ~SkyPass();
  void SetStarCount(int count);
  void Draw(const ViewState& view, FrameStats& stats);

 private:
  GLuint program_ = 0, vao_ = 0, vbo_ = 0;
  int starCount_ = -1;
  GLsizei count_ = 0;
};

class MeshPass {
 public:
  bool Init(std::string* error);
  ~MeshPass();
  // Opaque instances grouped by mesh, then translucent ones back to front.
  void Draw(const DrawList& list, const ViewState& view, GpuResources& gpu, FrameStats& stats);

 private:
  // 23 tightly packed floats, 92 bytes. A matrix attribute takes four slots, so matrix, colour and
  // emission together fill the six per-instance slots 3..8 that GetMesh enables.
  struct Instance {
    float model[16];
    float color[4];
    float emission[3];
  };
  // GL 3.3 has no draw call with a base instance, so the start of a run has to be expressed
  // through the pointers of attributes 3..8. That is why GetMesh leaves those pointers unset.
  void DrawRun(GpuResources& gpu, MeshHandle mesh, size_t first, size_t count, FrameStats& stats);
  GLuint program_ = 0;
  // glUniform calls silently ignore location -1, so a uniform that was not found sets nothing.
  GLint uViewProj_ = -1, uSunDir_ = -1, uSunColor_ = -1, uAmbient_ = -1, uCamPos_ = -1;
  std::vector<Instance> instances_;
  std::vector<std::pair<MeshHandle, size_t>> runs_;
  std::vector<size_t> order_;
  std::vector<float> depth_;
};

class EffectsPass {
 public:
  bool Init(std::string* error);
  ~EffectsPass();
  void Draw(const DrawList& list, const ViewState& view, GpuResources& gpu, float particleFraction,
            FrameStats& stats);

 private:
  struct RibbonVertex {
    float pos[3];
    float color[4];
  };
  // 9 floats, 36 bytes: uv starts at byte 12 and colour at byte 20. Attribute pointers must change
  // with this layout.
  struct ParticleVertex {
    float pos[3];
    float uv[2];
    float color[4];
  };
  // Takes the output vector as a parameter, so one routine can fill either alphaRibbons_ or
  // addRibbons_.
  void Ribbon(const std::vector<Vector3>& points, const std::vector<float>& along,
              float w0, float w1, Color c0, Color c1, const ViewState& view,
              std::vector<RibbonVertex>& out);
  GLuint ribbonProgram_ = 0, particleProgram_ = 0;
  GLint uRibbonViewProj_ = -1, uParticleViewProj_ = -1, uParticleTextured_ = -1;
  gl::StreamBuffer ribbonBuffer_, particleBuffer_;
  std::vector<RibbonVertex> alphaRibbons_, addRibbons_;
  std::vector<ParticleVertex> particleVerts_;
  std::vector<uint32_t> particleIndices_;
  std::vector<Vector3> scratchPoints_;
  std::vector<float> scratchAlong_;
};

// Renderer runs this last, at the full target size, after any scaled 3D view has been stretched
// into place.
class UiPass {
 public:
  bool Init(std::string* error);
  ~UiPass();
  void SetFonts(const std::string& regular, const std::string& bold);
  void Draw(const DrawList& list, int width, int height, GpuResources& gpu, FrameStats& stats);

  float MeasureText(std::string_view utf8, float pixelSize, bool bold);
  float LineHeight(float pixelSize, bool bold);

  // Carrying the clip rectangle in each vertex lets quads with different clips share one draw
  // call.
  struct Vertex {
    float pos[2];
    float uv[2];
    float color[4];
    float clip[4];  // pixels: x0, y0, x1, y1
  };

 private:
  void DrawCanvas(const UiCanvas& canvas, int width, int height, GpuResources& gpu, FrameStats& stats);
  void Quad(const UiQuad& q, float scale, GpuResources& gpu, FrameStats& stats);
  void Text(const UiText& t, float scale, GpuResources& gpu, FrameStats& stats);
  // Inside the class this method's name hides the struct of the same name, hence the qualified
  // parameter type.
  void Toast(const zeph::render::Toast& toast, int width, int height, GpuResources& gpu, FrameStats& stats);
  // Vertices go to the current batch; a new texture ends the batch.
  void UseTexture(GLuint texture, FrameStats& stats);
  void SetClip(bool clipped, const UiRect& clip, float scale);
  void Flush(FrameStats& stats);
  GLuint program_ = 0, atlasTexture_ = 0;
  GLint uScreen_ = -1;
  gl::StreamBuffer buffer_;
  std::vector<Vertex> verts_;
  GLuint batchTexture_ = 0;
  // Bounds far beyond any pixel position, so nothing is cut until SetClip narrows them.
  float clip_[4] = {-1e9f, -1e9f, 1e9f, 1e9f};
  std::unique_ptr<FontAtlas> font_;
  int atlasRevision_ = -1;
};

}  // namespace zeph::render
