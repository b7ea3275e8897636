/*
 * Tests how cameras are found in a world, how they project points to the screen and back, and how
 * their fields load from JSON. The projection tests place a camera by its transform and compare
 * pixels worked out from the screen size, the field of view and the viewport rectangle. The last
 * test covers the quality levels, which need no world.
 */
#include <gtest/gtest.h>

#include "platform/engine/document.h"
#include "platform/engine/world.h"
#include "platform/render/components/camera.h"
#include "platform/render/components/display.h"
#include "support/test_world.h"

namespace zeph {
namespace {

using CameraTest = test::WorldTest;

TEST_F(CameraTest, MainIsTheFirstEnabledCameraTaggedMainCamera) {
  GameObject* sky = world.CreateGameObject("SkyCamera");
  sky->AddComponent<Camera>();
  GameObject* player = world.CreateGameObject("PlayerCamera");
  player->SetTag("MainCamera");
  Camera* cam = player->AddComponent<Camera>();
  // SkyCamera was created first but has no tag, so it is passed over. It still counts in
  // allCameras.
  EXPECT_EQ(Camera::main(world), cam);
  EXPECT_EQ(Camera::main(), cam);  // through World::Current
  EXPECT_EQ(Camera::allCameras(world).size(), 2u);

  // Disabling the component and deactivating its object each take the camera out of the search.
  // There is no fallback to the untagged one.
  cam->SetEnabled(false);
  EXPECT_EQ(Camera::main(world), nullptr);
  EXPECT_EQ(Camera::allCameras(world).size(), 1u);
  cam->SetEnabled(true);
  player->SetActive(false);
  EXPECT_EQ(Camera::main(world), nullptr);
}

TEST_F(CameraTest, WorldToScreenPointFollowsTheViewAndTheScreen) {
  // Pixel results depend on this size, so it is set before any point is projected.
  Screen::Of(world) = {1280, 720};
  GameObject* go = world.CreateGameObject("Camera");
  Camera* cam = go->AddComponent<Camera>();
  go->transform().SetPosition({0, 0, -10});
  struct Case {
    Vector3 world;
    float x, y;  // expected pixels
  } cases[] = {
      {{0, 0, 0}, 640, 360},  // straight ahead: the centre
      {{0, 0, 50}, 640, 360},
  };
  for (const Case& c : cases) {
    Vector3 s = cam->WorldToScreenPoint(c.world);
    EXPECT_NEAR(s.x, c.x, 0.5f);
    EXPECT_NEAR(s.y, c.y, 0.5f);
  }
  Vector3 right = cam->WorldToScreenPoint({3, 0, 0});
  Vector3 up = cam->WorldToScreenPoint({0, 3, 0});
  EXPECT_GT(right.x, 640);
  // Screen y grows upwards, so a point above the axis gets a larger value and the top row is 720.
  EXPECT_GT(up.y, 360);
  // z holds the depth in front of the camera in world units: from -10 to 0 is 10.
  EXPECT_NEAR(right.z, 10, 1e-4f);
  // The vertical field of view spans the screen height: a point on its edge lands on the top row.
  float half = std::tan(cam->fieldOfView * 0.5f * Scalar::Deg2Rad) * 10;
  EXPECT_NEAR(cam->WorldToScreenPoint({0, half, 0}).y, 720, 0.5f);
  // A camera turned to look right sees +x ahead.
  go->transform().SetRotation(Quaternion::Euler(0, 90, 0));
  // Moved back along x, so that the origin lies straight ahead of the turned camera again.
  go->transform().SetPosition({-10, 0, 0});
  EXPECT_NEAR(cam->WorldToScreenPoint({0, 0, 0}).x, 640, 0.5f);
  // A half-width viewport on the right maps the centre of the view to its middle.
  cam->rect = {0.5f, 0, 0.5f, 1};
  // The viewport covers pixels 640 to 1280, and its middle is 960.
  EXPECT_NEAR(cam->WorldToScreenPoint({0, 0, 0}).x, 960, 0.5f);
}

TEST_F(CameraTest, ViewportPointsRoundTrip) {
  GameObject* go = world.CreateGameObject("Camera");
  Camera* cam = go->AddComponent<Camera>();
  go->transform().SetPositionAndRotation({3, 4, -20}, Quaternion::Euler(10, 20, 0));
  // The third component is the depth at which the point is placed. Without it a viewport position
  // would stand for a whole ray and could not be turned back into one point.
  for (Vector3 v : {Vector3(0.5f, 0.5f, 15), Vector3(0.1f, 0.9f, 5), Vector3(0.8f, 0.3f, 100)}) {
    Vector3 w = cam->ViewportToWorldPoint(v);
    Vector3 back = cam->WorldToViewportPoint(w);
    EXPECT_NEAR(back.x, v.x, 1e-3f);
    EXPECT_NEAR(back.y, v.y, 1e-3f);
    // Depth goes up to 100, so it gets a wider tolerance than the 0 to 1 coordinates.
    EXPECT_NEAR(back.z, v.z, 1e-2f);
  }
}

TEST_F(CameraTest, FieldsLoadFromADocumentByName) {
  nlohmann::json doc = {
      {"name", "GUICamera"},
      {"components",
       {{{"type", "Camera"}, {"enabled", false}, {"fieldOfView", 40}, {"depth", 3},
         {"clearFlags", "DepthOnly"}, {"cullingMask", 32}, {"rect", {{"x", 0.25}, {"width", 0.5}}}},
        {{"type", "Light"}, {"intensity", 0.5}, {"color", "#FFCC00"}}}}};
  BuiltDocument built = BuildDocument(world, doc, "camera.json", false);
  ASSERT_TRUE(built.ok()) << built.error;
  Camera* cam = built.roots[0]->GetComponent<Camera>();
  ASSERT_NE(cam, nullptr);
  EXPECT_FALSE(cam->enabled());
  EXPECT_EQ(cam->fieldOfView, 40);
  EXPECT_EQ(cam->depth, 3);
  EXPECT_EQ(cam->clearFlags, CameraClearFlags::DepthOnly);
  // The culling mask has one bit per layer: 32 is 1 << 5, so layer 5 is seen and layer 0 is not.
  EXPECT_TRUE(cam->SeesLayer(5));
  EXPECT_FALSE(cam->SeesLayer(0));
  EXPECT_FLOAT_EQ(cam->rect.x, 0.25f);
  EXPECT_FLOAT_EQ(cam->rect.width, 0.5f);
  // The document gives just x and width. A member left out of the rectangle keeps its default,
  // here a height of 1.
  EXPECT_FLOAT_EQ(cam->rect.height, 1);
  Light* light = built.roots[0]->GetComponent<Light>();
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->intensity, 0.5f);
  // Colour bytes are scaled to 0 to 1: CC is 204, and 204 / 255 = 0.8.
  EXPECT_NEAR(light->color.g, 0.8f, 1e-3f);

  // An unknown enum name must fail the build, not fall back to a default, and the error has to
  // name the component and field.
  nlohmann::json bad = {{"name", "X"}, {"components", {{{"type", "Camera"}, {"clearFlags", "Sky"}}}}};
  BuiltDocument failed = BuildDocument(world, bad, "bad.json", false);
  EXPECT_FALSE(failed.ok());
  EXPECT_NE(failed.error.find("Camera.clearFlags"), std::string::npos) << failed.error;
}

TEST(QualitySettingsTest, LevelsClampAndDescribeLighterDrawing) {
  QualitySettings q;
  int rev = q.revision();
  // Levels run from 0 to 2, so 7 becomes 2 and -3 becomes 0. The revision rises with the change,
  // which lets a reader notice it.
  q.SetQualityLevel(7);
  EXPECT_EQ(q.GetQualityLevel(), 2);
  EXPECT_GT(q.revision(), rev);
  q.SetQualityLevel(-3);
  EXPECT_EQ(q.GetQualityLevel(), 0);
  // A higher level means less work: both values must fall strictly from each level to the next, so
  // two equal levels would fail.
  for (int i = 1; i < QualitySettings::kLevels; ++i) {
    EXPECT_LT(QualitySettings::Describe(i).renderScale, QualitySettings::Describe(i - 1).renderScale);
    EXPECT_LT(QualitySettings::Describe(i).particleFraction, QualitySettings::Describe(i - 1).particleFraction);
  }
  EXPECT_EQ(QualitySettings::names().size(), 3u);
}

}  // namespace
}  // namespace zeph
