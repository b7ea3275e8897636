/*
 * Keeps enabled cameras and lights listed in the world's RenderRegistry and converts points
 * between world, viewport and screen. The conversions share one view-projection matrix, rebuilt on
 * each call from the camera's transform, its lens fields and the aspect of its part of the Screen.
 * Nothing is cached, so a changed field or a resized screen counts at the next call.
 */
#include "platform/render/components/camera.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/reflect.h"
#include "platform/engine/world.h"
#include "platform/render/components/display.h"
#include "platform/render/components/render_registry.h"

namespace zeph {

ZEPH_ENUM(CameraClearFlags, Skybox, SolidColor, DepthOnly, Nothing)
ZEPH_ENUM(LightType, Directional, Point)
ZEPH_REFLECT_STRUCT(ViewportRect, x, y, width, height)
ZEPH_REFLECT(Camera, Component, fieldOfView, nearClipPlane, farClipPlane, depth, orthographic,
             orthographicSize, clearFlags, backgroundColor, cullingMask, rect)
ZEPH_REFLECT(Light, Component, type, color, intensity, range)

// ---------------------------------------------------------------- camera
void Camera::OnEnable() { world().ctx<RenderRegistry>().cameras.Add(this); }
void Camera::OnDisable() {
  if (RenderRegistry* r = FindRegistry(world())) r->cameras.Remove(this);
}

Camera* Camera::main(const World& world) {
  if (RenderRegistry* r = FindRegistry(world))
    for (Camera* c : r->cameras.items)
      if (c->CompareTag("MainCamera")) return c;
  return nullptr;
}

Camera* Camera::main() {
  World* w = World::Current();
  return w ? main(*w) : nullptr;
}

// Returned by value, so enabling or disabling cameras while walking the result does not disturb
// the loop.
std::vector<Camera*> Camera::allCameras(const World& world) {
  if (RenderRegistry* r = FindRegistry(world)) return r->cameras.items;
  return {};
}

float Camera::aspect() const {
  const Screen& s = Screen::Of(world());
  // At least one pixel each way keeps the ratio finite and above zero. A 1920x1080 screen with a
  // half-width rect gives 960 / 1080, about 0.89.
  float w = std::max(1.0f, s.width * rect.width), h = std::max(1.0f, s.height * rect.height);
  return w / h;
}

namespace {
glm::mat4 ViewProjection(const Camera& c) {
  const Transform& t = c.transform();
  // Built from position and rotation only; the object's scale stays out of the view.
  glm::mat4 camera = glm::translate(glm::mat4(1.0f), ToGlm(t.position())) *
                     glm::mat4_cast(glm::normalize(ToGlm(t.rotation())));
  float nearClip = std::max(1e-4f, c.nearClipPlane);
  // The far plane is pushed just past the near one, since equal planes would divide by zero in the
  // projection.
  float farClip = std::max(nearClip * 1.001f, c.farClipPlane);
  float a = c.aspect();
  glm::mat4 proj = c.orthographic
                       ? glm::orthoLH_NO(-c.orthographicSize * a, c.orthographicSize * a,
                                         -c.orthographicSize, c.orthographicSize, nearClip, farClip)
                       : glm::perspectiveLH_NO(glm::radians(std::clamp(c.fieldOfView, 1.0f, 179.0f)),
                                               a, nearClip, farClip);
  return proj * glm::inverse(camera);
}
}  // namespace

Vector3 Camera::WorldToViewportPoint(Vector3 p) const {
  glm::vec4 clip = ViewProjection(*this) * glm::vec4(ToGlm(p), 1.0f);
  float depthAlong = Vector3::Dot(p - transform().position(), transform().forward());
  // In perspective w is the depth, so a point level with the camera has no projection; the
  // viewport centre is returned instead. Points behind the camera still get an x and y, and the
  // negative z tells them apart.
  if (std::abs(clip.w) < 1e-8f) return {0.5f, 0.5f, depthAlong};
  glm::vec3 ndc = glm::vec3(clip) / clip.w;
  return {ndc.x * 0.5f + 0.5f, ndc.y * 0.5f + 0.5f, depthAlong};
}

Vector3 Camera::WorldToScreenPoint(Vector3 p) const {
  Vector3 v = WorldToViewportPoint(p);
  const Screen& s = Screen::Of(world());
  // The viewport fraction is placed inside rect first: x 0.5 in a rect with x 0.5 and width 0.5,
  // on a screen 1920 wide, gives pixel 1440.
  return {(rect.x + v.x * rect.width) * s.width, (rect.y + v.y * rect.height) * s.height, v.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 v) const {
  glm::mat4 inv = glm::inverse(ViewProjection(*this));
  // Two points on the ray through the viewport point, then the one at distance z along forward.
  glm::vec4 a = inv * glm::vec4(v.x * 2 - 1, v.y * 2 - 1, -1, 1);
  // Clip depths -1 and 1 are the near and far planes, so the pair spans the view volume in both
  // projections.
  glm::vec4 b = inv * glm::vec4(v.x * 2 - 1, v.y * 2 - 1, 1, 1);
  Vector3 pa = FromGlm(glm::vec3(a) / a.w), pb = FromGlm(glm::vec3(b) / b.w);
  Vector3 fwd = transform().forward();
  float da = Vector3::Dot(pa - transform().position(), fwd), db = Vector3::Dot(pb - transform().position(), fwd);
  if (std::abs(db - da) < 1e-8f) return pa;
  // Depth grows evenly along the ray, so a plain ratio finds the point. With planes at 0.3 and
  // 1000, z = 10 gives t = 9.7 / 999.7, about 0.0097.
  float t = (v.z - da) / (db - da);
  return pa + (pb - pa) * t;
}

// ---------------------------------------------------------------- light
void Light::OnEnable() { world().ctx<RenderRegistry>().lights.Add(this); }
void Light::OnDisable() {
  if (RenderRegistry* r = FindRegistry(world())) r->lights.Remove(this);
}

}  // namespace zeph
