#include <array>

#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "platform/render/procedural_mesh.h"
#include "tests/platform/render/gl_fixture.h"

namespace zeph::render {
namespace {

constexpr int kSize = 64;

CameraView SolidCamera(Color background) {
  CameraView c;  // at the origin looking along +Z
  c.clearFlags = ClearFlags::SolidColor;
  c.backgroundColor = background;
  return c;
}

// An unlit (black, emissive) box filling the view's middle.
MeshDraw GlowBox(MeshHandle box, Color emission, float z = 5, Color color = Color::black()) {
  MeshDraw d;
  d.mesh = box;
  d.matrix = TRS({0, 0, z}, Quaternion::identity(), Vector3(2, 2, 2));
  d.material.color = color;
  d.material.emission = emission;
  return d;
}

// A copy, so Centre(Draw(...)) stays valid after the temporary image is gone.
std::array<uint8_t, 4> Centre(const Image& img) {
  const uint8_t* p = img.Pixel(img.width / 2, img.height / 2);
  return {p[0], p[1], p[2], p[3]};
}

using RendererTest = GlTest;

TEST_F(RendererTest, ClearsAndLightsEmissiveMeshes) {
  DrawList list;
  list.cameras.push_back(SolidCamera(Color(1, 0, 0)));
  Image bg = Draw(list, kSize);
  EXPECT_EQ(bg.width, kSize);
  EXPECT_EQ(Centre(bg)[0], 255);
  EXPECT_EQ(Centre(bg)[1], 0);
  list.meshes.push_back(GlowBox(renderer_->meshes().Builtin("Box"), Color(0, 1, 0)));
  list.sun.enabled = false;  // no highlight: emission alone
  list.ambient = Color::black();
  Image img = Draw(list, kSize);
  EXPECT_EQ(Centre(img)[0], 0);
  EXPECT_GE(Centre(img)[1], 250);
  EXPECT_EQ(img.Pixel(1, 1)[0], 255);  // corners still background
}

TEST_F(RendererTest, SunLightsFacesTowardItAndCanBeSwitchedOff) {
  DrawList list;
  list.cameras.push_back(SolidCamera(Color::black()));
  MeshDraw d;
  d.mesh = renderer_->meshes().Builtin("Box");
  d.matrix = TRS({0, 0, 5}, Quaternion::identity(), Vector3(2, 2, 2));
  list.meshes.push_back(d);
  list.ambient = Color(0.1f, 0.1f, 0.1f);
  list.sun.direction = {0, 0, 1};  // travelling away from the camera: lights the facing side
  uint8_t lit = Centre(Draw(list, kSize))[0];
  list.sun.direction = {0, 0, -1};  // from behind
  uint8_t behind = Centre(Draw(list, kSize))[0];
  list.sun.direction = {0, 0, 1};
  list.sun.enabled = false;
  uint8_t off = Centre(Draw(list, kSize))[0];
  EXPECT_GT(lit, 200);
  EXPECT_NEAR(behind, 26, 4);  // ambient only
  EXPECT_NEAR(off, 26, 4);
}

TEST_F(RendererTest, OpaqueInstancesOfOneMeshShareOneDraw) {
  MeshHandle box = renderer_->meshes().Builtin("Box");
  MeshHandle sphere = renderer_->meshes().Builtin("Sphere");
  struct Case {
    int boxes, spheres, translucentBoxes;
    int meshDraws;
  } cases[] = {
      {500, 0, 0, 1},
      {500, 1, 0, 2},
      {10, 10, 0, 2},
      {0, 0, 3, 1},   // translucent run of one mesh
      {5, 0, 3, 2},   // opaque run, then the translucent run
  };
  for (const Case& c : cases) {
    DrawList list;
    list.cameras.push_back(SolidCamera(Color::black()));
    for (int i = 0; i < c.boxes + c.spheres; ++i) {
      MeshDraw d = GlowBox(i % 2 && i / 2 < c.spheres ? sphere : box, Color(1, 1, 1), 5.0f + i * 0.01f);
      list.meshes.push_back(d);
    }
    // With the sphere count reached, the rest are boxes; order in the list must not matter.
    int spheresPlaced = 0;
    for (MeshDraw& d : list.meshes) spheresPlaced += d.mesh == sphere;
    ASSERT_EQ(spheresPlaced, c.spheres);
    for (int i = 0; i < c.translucentBoxes; ++i)
      list.meshes.push_back(GlowBox(box, Color(0, 0, 0), 4.0f - i, Color(1, 1, 1, 0.5f)));
    FrameStats stats;
    Draw(list, kSize, &stats);
    EXPECT_EQ(stats.meshDrawCalls, c.meshDraws) << c.boxes << " " << c.spheres << " " << c.translucentBoxes;
    EXPECT_EQ(stats.meshInstances, c.boxes + c.spheres + c.translucentBoxes);
  }
}

TEST_F(RendererTest, TranslucentMeshesBlendOverWhatIsBehind) {
  MeshHandle box = renderer_->meshes().Builtin("Box");
  DrawList list;
  list.cameras.push_back(SolidCamera(Color::black()));
  // Listed first but nearer: must still be drawn after the opaque one.
  list.meshes.push_back(GlowBox(box, Color(0, 0, 1), 4, Color(0, 0, 0, 0.5f)));
  list.meshes.push_back(GlowBox(box, Color(1, 0, 0), 8));
  const std::array<uint8_t, 4> p = Centre(Draw(list, kSize));
  EXPECT_NEAR(p[0], 128, 8);  // half of the red behind
  EXPECT_NEAR(p[2], 128, 8);  // half of the blue glass (its emission is scaled by its alpha)
}

TEST_F(RendererTest, CamerasDrawInDepthOrderWithinTheirViewports) {
  DrawList list;
  CameraView top = SolidCamera(Color(0, 0, 1));
  top.depth = 1;
  top.rect = {0, 0, 0.5f, 1};  // left half
  CameraView under = SolidCamera(Color(1, 0, 0));
  under.depth = 0;
  list.cameras = {top, under};  // list order is not draw order
  Image img = Draw(list, kSize);
  EXPECT_EQ(img.Pixel(kSize / 4, kSize / 2)[2], 255);  // blue drawn last on the left
  EXPECT_EQ(img.Pixel(kSize / 4, kSize / 2)[0], 0);
  EXPECT_EQ(img.Pixel(3 * kSize / 4, kSize / 2)[0], 255);  // red alone on the right

  list.cameras[1].enabled = false;
  Image only = Draw(list, kSize);
  EXPECT_EQ(only.Pixel(3 * kSize / 4, kSize / 2)[0], 0);  // nothing drawn there: cleared black
  FrameStats stats;
  Draw(list, kSize, &stats);
  EXPECT_EQ(stats.cameras, 1);
}

TEST_F(RendererTest, CullingMaskHidesOtherLayers) {
  DrawList list;
  CameraView cam = SolidCamera(Color::black());
  cam.cullingMask = ~(1u << 5);
  list.cameras.push_back(cam);
  MeshDraw d = GlowBox(renderer_->meshes().Builtin("Box"), Color(1, 1, 1));
  d.layer = 5;
  list.meshes.push_back(d);
  EXPECT_EQ(Centre(Draw(list, kSize))[0], 0);
  list.meshes[0].layer = 4;
  EXPECT_EQ(Centre(Draw(list, kSize))[0], 255);
}

TEST_F(RendererTest, ParticlesAreOneDrawPerMaterial) {
  DrawList list;
  list.cameras.push_back(SolidCamera(Color::black()));
  for (int b = 0; b < 10; ++b) {
    ParticleBatch batch;
    batch.additive = b < 7;
    for (int i = 0; i < 20; ++i) batch.particles.push_back({{i * 0.1f - 1, b * 0.1f - 0.5f, 5}, 0.3f, Color(1, 1, 0)});
    list.particles.push_back(batch);
  }
  FrameStats stats;
  Image img = Draw(list, kSize, &stats);
  EXPECT_EQ(stats.effectDrawCalls, 2);  // additive and alpha
  EXPECT_EQ(stats.particles, 200);
  EXPECT_GT(Centre(img)[0], 100);
  RenderSettings light;
  light.particleFraction = 0.5f;
  renderer_->SetSettings(light);
  Draw(list, kSize, &stats);
  EXPECT_EQ(stats.particles, 100);
}

TEST_F(RendererTest, LinesAndTrailsFaceTheCamera) {
  DrawList list;
  list.cameras.push_back(SolidCamera(Color::black()));
  LineDraw line;
  line.points = {{-3, 0, 5}, {3, 0, 5}};
  line.startWidth = line.endWidth = 0.5f;
  list.lines.push_back(line);
  // A line pointing straight away from the camera has no width on screen at its middle only if
  // it is not turned toward the camera; a ribbon seen edge-on would vanish.
  TrailDraw trail;
  trail.points = {{{0, 1.5f, 5}, 0.0f}, {{0, 1.5f, 9}, 0.5f}, {{0, 1.5f, 13}, 2.0f}};  // last too old
  trail.time = 1;
  trail.startWidth = trail.endWidth = 0.5f;
  trail.startColor = trail.endColor = Color(0, 1, 0, 1);
  trail.additive = false;
  list.trails.push_back(trail);
  FrameStats stats;
  Image img = Draw(list, kSize, &stats);
  EXPECT_EQ(Centre(img)[0], 255);
  EXPECT_EQ(stats.effectDrawCalls, 1);  // both alpha-blended: one draw
  // The trail's head, above the centre, is green.
  bool green = false;
  for (int y = 0; y < kSize / 2; ++y) green = green || img.Pixel(kSize / 2, y)[1] > 200;
  EXPECT_TRUE(green);
}

UiCanvas FullCanvas() {
  UiCanvas c;
  c.referenceResolution = {100, 100};
  return c;
}

TEST_F(RendererTest, FillAmountsCutQuads) {
  struct Case {
    FillMethod method;
    int origin;
    bool clockwise;
    float amount;
    // Four quadrant centres (top-left, top-right, bottom-left, bottom-right) expected filled.
    bool tl, tr, bl, br;
  } cases[] = {
      {FillMethod::None, 0, true, 0.3f, true, true, true, true},
      {FillMethod::Horizontal, 0, true, 0.5f, true, false, true, false},
      {FillMethod::Horizontal, 1, true, 0.5f, false, true, false, true},
      {FillMethod::Vertical, 0, true, 0.5f, false, false, true, true},
      {FillMethod::Vertical, 1, true, 0.5f, true, true, false, false},
      {FillMethod::Radial360, 2, true, 0.25f, false, true, false, false},   // from the top, clockwise
      {FillMethod::Radial360, 2, false, 0.25f, true, false, false, false},
      {FillMethod::Radial360, 0, true, 0.5f, true, false, true, false},     // from the bottom, clockwise: left half
      {FillMethod::Radial360, 1, true, 0.75f, true, false, true, true},     // from the right: all but top-right
      {FillMethod::Horizontal, 0, true, 0.0f, false, false, false, false},
  };
  for (const Case& c : cases) {
    DrawList list;
    UiCanvas canvas = FullCanvas();
    UiQuad& q = canvas.AddQuad({0, 0, 100, 100}, Color::white());
    q.fill = c.method;
    q.fillOrigin = c.origin;
    q.fillClockwise = c.clockwise;
    q.fillAmount = c.amount;
    list.canvases.push_back(canvas);
    Image img = Draw(list, kSize);
    auto on = [&](int x, int y) { return img.Pixel(x, y)[0] > 128; };
    int a = kSize / 4, b = 3 * kSize / 4;
    SCOPED_TRACE(static_cast<int>(c.method) * 100 + c.origin * 10 + static_cast<int>(c.amount * 4));
    EXPECT_EQ(on(a, a), c.tl);
    EXPECT_EQ(on(b, a), c.tr);
    EXPECT_EQ(on(a, b), c.bl);
    EXPECT_EQ(on(b, b), c.br);
  }
}

TEST_F(RendererTest, UiQuadsAndTextBatchUntilASpriteIntervenes) {
  DrawList list;
  UiCanvas canvas = FullCanvas();
  for (int i = 0; i < 50; ++i) canvas.AddQuad({float(i), 0, 1, 10}, Color(1, 0, 0));
  canvas.AddText({0, 50, 100, 50}, "Batched text", 10);
  list.canvases.push_back(canvas);
  FrameStats stats;
  Draw(list, kSize, &stats);
  EXPECT_EQ(stats.uiDrawCalls, 1);
  EXPECT_EQ(stats.uiQuads, 50);
  EXPECT_EQ(stats.glyphs, 11);

  Image sprite;
  sprite.width = sprite.height = 2;
  sprite.rgba.assign(16, 200);
  UiQuad& s = list.canvases[0].AddQuad({80, 80, 10, 10}, Color::white());
  s.texture = renderer_->textures().Add(sprite);
  list.canvases[0].AddQuad({0, 90, 10, 10}, Color(0, 1, 0));
  Draw(list, kSize, &stats);
  EXPECT_EQ(stats.uiDrawCalls, 3);  // atlas, sprite, atlas
  EXPECT_EQ(stats.drawCalls, 3);
}

TEST_F(RendererTest, CanvasIsDrawnUprightWithItsOriginBottomLeft) {
  DrawList list;
  UiCanvas canvas = FullCanvas();
  canvas.AddQuad({0, 75, 25, 25}, Color(0, 1, 0));  // top-left corner in canvas units
  list.canvases.push_back(canvas);
  list.overlay.referenceResolution = {100, 100};
  list.overlay.AddQuad({75, 0, 25, 25}, Color(0, 0, 1));  // bottom-right
  Image img = Draw(list, kSize);
  EXPECT_EQ(img.Pixel(4, 4)[1], 255);                  // row 0 is the top of the screen
  EXPECT_EQ(img.Pixel(kSize - 4, kSize - 4)[2], 255);
  EXPECT_EQ(img.Pixel(kSize - 4, 4)[1], 0);
}

TEST_F(RendererTest, TextDrawsInItsRunColoursAndAlignment) {
  DrawList list;
  UiCanvas canvas = FullCanvas();
  UiText& t = canvas.AddText({0, 0, 100, 100}, "RRRR", 30, Color(1, 0, 0));
  t.runs.push_back({"\nGGGG", Color(0, 1, 0)});
  t.alignment = TextAnchor::MiddleCenter;
  list.canvases.push_back(canvas);
  const int size = 128;
  Image img = Draw(list, size);
  int redTop = 0, greenBottom = 0, wrong = 0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const uint8_t* p = img.Pixel(x, y);
      if (p[0] > 128 && p[1] < 64) (y < size / 2 ? redTop : wrong)++;
      if (p[1] > 128 && p[0] < 64) (y >= size / 2 ? greenBottom : wrong)++;
    }
  EXPECT_GT(redTop, 50);
  EXPECT_GT(greenBottom, 50);
  EXPECT_EQ(wrong, 0);
  // Centred: nothing in the outer columns.
  EXPECT_LT(Mean(img, 0, 0, 6, size).r, 1);
  EXPECT_LT(Mean(img, size - 6, 0, size, size).g, 1);
}

TEST_F(RendererTest, MissingFontAndTextureShowPlaceholdersWithOneWarning) {
  LogCapture log;
  RenderSettings s;
  s.fontPath = "/nonexistent/font.ttf";
  s.boldFontPath = "/nonexistent/bold.ttf";
  renderer_->SetSettings(s);
  DrawList list;
  UiCanvas canvas = FullCanvas();
  canvas.AddText({0, 0, 100, 100}, "Hello", 20, Color(1, 1, 1));
  UiQuad& q = canvas.AddQuad({50, 0, 50, 50}, Color(0, 0, 1));
  q.texture = renderer_->textures().Load("/nonexistent/sprite.png");
  list.canvases.push_back(canvas);
  Image a = Draw(list, kSize);
  Image b = Draw(list, kSize);
  EXPECT_GT(Mean(a, 0, 0, kSize / 2, kSize / 4).r, 10);  // boxes where the text is
  EXPECT_EQ(a.Pixel(3 * kSize / 4, 3 * kSize / 4)[2], 255);  // plain blue quad
  EXPECT_EQ(log.Warnings(), 2);  // one for the font, one for the texture
  EXPECT_TRUE(log.Contains("font.ttf"));
  EXPECT_TRUE(log.Contains("sprite.png"));
}

TEST_F(RendererTest, UnknownMeshHandleDrawsTheMagentaPlaceholder) {
  DrawList list;
  list.cameras.push_back(SolidCamera(Color::black()));
  list.ambient = Color::white();
  list.sun.enabled = false;
  MeshDraw d;
  d.mesh = 9999;
  d.matrix = TRS({0, 0, 5}, Quaternion::identity(), Vector3(2, 2, 2));
  list.meshes.push_back(d);
  const std::array<uint8_t, 4> p = Centre(Draw(list, kSize));
  EXPECT_GT(p[0], 200);
  EXPECT_LT(p[1], 60);
  EXPECT_GT(p[2], 200);
}

TEST_F(RendererTest, ReducedRenderScaleStillFillsTheTarget) {
  RenderSettings s;
  s.renderScale = 0.5f;
  renderer_->SetSettings(s);
  DrawList list;
  list.cameras.push_back(SolidCamera(Color(0, 0, 1)));
  list.meshes.push_back(GlowBox(renderer_->meshes().Builtin("Box"), Color(1, 1, 0)));
  UiCanvas canvas = FullCanvas();
  canvas.AddQuad({0, 0, 10, 10}, Color(0, 1, 0));
  list.canvases.push_back(canvas);
  Image img = Draw(list, kSize);
  EXPECT_EQ(img.Pixel(kSize - 2, 1)[2], 255);  // 3D view stretched to the corner
  EXPECT_GT(Centre(img)[0], 240);
  EXPECT_EQ(img.Pixel(1, kSize - 2)[1], 255);  // UI at full size
}

TEST_F(RendererTest, StarFieldDrawsOnlyForSkyboxCameras) {
  DrawList list;
  CameraView sky;
  sky.clearFlags = ClearFlags::Skybox;
  sky.backgroundColor = Color::black();
  list.cameras.push_back(sky);
  FrameStats stats;
  Image img = Draw(list, 256, &stats);
  EXPECT_EQ(stats.skyDrawCalls, 1);
  int bright = 0;
  for (size_t i = 0; i < img.rgba.size(); i += 4) bright += img.rgba[i] > 60;
  EXPECT_GT(bright, 20);
  list.cameras[0].clearFlags = ClearFlags::SolidColor;
  Draw(list, 256, &stats);
  EXPECT_EQ(stats.skyDrawCalls, 0);
}

}  // namespace
}  // namespace zeph::render
