/*
 * Turns the components registered in a World into a DrawList for one frame. Build resets the
 * counters and poses, then appends cameras, the sun, meshes, lines, trails and particles to the
 * list, passing surface and stroke colours through the team palette. Mesh and texture handles come
 * from caches that outlive the frame, while animator poses are kept for a single Build because
 * transforms move between frames.
 */
#include "platform/render/frontend/scene_adapter.h"

#include <algorithm>

#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/render/components/animator.h"
#include "platform/render/components/camera.h"
#include "platform/render/components/line_renderer.h"
#include "platform/render/components/mesh_renderer.h"
#include "platform/render/components/particle_system.h"
#include "platform/render/components/render_registry.h"
#include "platform/render/components/team_palette.h"
#include "platform/render/procedural_mesh.h"

// Sections: resources · poses · cameras and light · meshes · lines and trails · particles

namespace zeph::render {

// ---------------------------------------------------------------- resources
MeshHandle SceneAdapter::Resolve(MeshFilter& f) {
  // Looks in three places: the handle kept on the filter, the cache shared by key, then the mesh
  // library. A changed key makes the filter's handle stale. A handle of 0 is cached by key as
  // well, so a mesh that gave none is not requested again every frame.
  std::string key = f.meshKey();
  if (key.empty()) return 0;
  if (f.renderCache.handle && f.renderCache.key == key) return f.renderCache.handle;
  MeshHandle h;
  if (auto it = meshCache_.find(key); it != meshCache_.end()) {
    h = it->second;
  } else {
    if (f.mesh == "Planet") {
      PlanetSettings s;
      s.radius = f.planet.radius;
      // Limits the detail of the generated mesh: a setting of 9 is built as 7, a negative one as
      // 0.
      s.subdivisions = std::clamp(f.planet.subdivisions, 0, 7);
      s.seed = static_cast<uint32_t>(f.planet.seed);
      s.heightAmplitude = f.planet.heightAmplitude;
      s.seaLevel = f.planet.seaLevel;
      h = meshes_.Add(MakePlanet(s), key);
    } else if (f.mesh.find('.') != std::string::npos || f.mesh.find('/') != std::string::npos) {
      // A dot or slash marks a file path; a bare name such as "Cube" goes to the built-in meshes.
      h = meshes_.Load(f.mesh);
    } else {
      h = meshes_.Builtin(f.mesh);
    }
    meshCache_[key] = h;
  }
  f.renderCache = {key, h};
  return h;
}

TextureHandle SceneAdapter::Texture(const std::string& path) {
  // No path gives handle 0. Other results are kept by path, 0 included, so each path is loaded
  // once.
  if (path.empty()) return 0;
  if (auto it = textureCache_.find(path); it != textureCache_.end()) return it->second;
  TextureHandle h = textures_.Load(path);
  textureCache_[path] = h;
  return h;
}

// ---------------------------------------------------------------- poses
// The pose as a world-space correction: W · P · W⁻¹, so a renderer's matrix M becomes
// W · P · W⁻¹ · M (the pose applied in the animator object's local space).
const glm::mat4* SceneAdapter::PoseOf(Animator* a) {
  // Worked out once per animator and Build, then shared by everything under it. Build must clear
  // poses_ first, or a moved object would keep its old correction.
  if (!a) return nullptr;
  auto it = poses_.find(a);
  if (it == poses_.end()) {
    // With the object scaled by 2, a pose that lifts by 1 in local space becomes a lift of 2 in
    // the world; with no scale or rotation it stays 1.
    const glm::mat4& w = a->transform().localToWorldMatrix();
    glm::mat4 pose = TRS(a->posePosition(), a->poseRotation(), Vector3::one());
    it = poses_.emplace(a, w * pose * glm::inverse(w)).first;
  }
  return &it->second;
}

namespace {
// A skybox without stars is cleared to the background colour instead. The return after the switch
// serves values outside the enum.
ClearFlags ToClear(CameraClearFlags f, bool stars) {
  switch (f) {
    case CameraClearFlags::Skybox: return stars ? ClearFlags::Skybox : ClearFlags::SolidColor;
    case CameraClearFlags::SolidColor: return ClearFlags::SolidColor;
    case CameraClearFlags::DepthOnly: return ClearFlags::DepthOnly;
    case CameraClearFlags::Nothing: return ClearFlags::Nothing;
  }
  return ClearFlags::Skybox;
}

// Lines and trails share their stroke: widths, team-mapped colours, blending and layer.
template <class Renderer, class Draw>
void CopyStrokeStyle(const Renderer& r, const TeamPalette& palette, Draw& d) {
  d.startWidth = r.startWidth;
  d.endWidth = r.endWidth;
  d.startColor = palette.Apply(r.startColor);
  d.endColor = palette.Apply(r.endColor);
  d.additive = r.additive;
  d.layer = r.gameObject().layer();
}
}  // namespace

void SceneAdapter::Build(World& world, DrawList& out) {
  stats_ = {};
  poses_.clear();
  RenderRegistry* reg = FindRegistry(world);
  const RenderEnvironment& env = world.ctx<RenderEnvironment>();
  const TeamPalette& palette = world.ctx<TeamPalette>();
  // Set before the registry test, so a World without one still yields ambient light and a disabled
  // sun.
  out.ambient = env.ambientLight;
  out.sun.enabled = false;
  if (!reg) return;
  // Spares each component the search through its parents when no animator is registered.
  const bool animated = !reg->animators.items.empty();
  auto animatorOf = [&](const Component& c) -> Animator* {
    return animated ? c.GetComponentInParent<Animator>() : nullptr;
  };

  // ---------------------------------------------------------------- cameras and light
  for (Camera* c : reg->cameras.items) {
    CameraView v;
    Vector3 p = c->transform().position();
    Quaternion q = c->transform().rotation();
    if (const glm::mat4* pose = PoseOf(animatorOf(*c))) {
      // Built with unit scale so that the camera's own scale stays out of the matrix; the position
      // is then read from its fourth column and the rotation from its upper 3x3 part.
      glm::mat4 m = *pose * TRS(p, q, Vector3::one());
      p = FromGlm(glm::vec3(m[3]));
      q = FromGlm(glm::quat_cast(glm::mat3(m)));
    }
    v.position = p;
    v.rotation = q;
    v.fieldOfView = c->fieldOfView;
    v.nearClip = c->nearClipPlane;
    v.farClip = c->farClipPlane;
    v.orthographic = c->orthographic;
    v.orthographicSize = c->orthographicSize;
    v.depth = c->depth;
    v.rect = {c->rect.x, c->rect.y, c->rect.width, c->rect.height};
    v.clearFlags = ToClear(c->clearFlags, env.stars);
    v.backgroundColor = c->backgroundColor;
    v.cullingMask = static_cast<uint32_t>(c->cullingMask);
    out.cameras.push_back(v);
    ++stats_.cameras;
  }
  const Light* sun = nullptr;
  // The strongest directional light is the sun. On a tie the earlier one stays: intensities 1, 1.5
  // and 1.5 pick the second.
  for (const Light* l : reg->lights.items)
    if (l->type == LightType::Directional && (!sun || l->intensity > sun->intensity)) sun = l;
  if (sun) {
    out.sun.enabled = true;
    out.sun.direction = sun->transform().forward();
    out.sun.color = sun->color;
    out.sun.intensity = sun->intensity;
  }

  // ---------------------------------------------------------------- meshes
  for (MeshRenderer* r : reg->meshes.items) {
    MeshFilter* f = r->filter();
    if (!f) continue;
    MeshHandle h = Resolve(*f);
    if (!h) continue;
    MeshDraw d;
    d.mesh = h;
    d.matrix = r->transform().localToWorldMatrix();
    // The correction is in world space, so it multiplies from the left, after the object's own
    // matrix.
    if (const glm::mat4* pose = PoseOf(animatorOf(*r))) d.matrix = *pose * d.matrix;
    const zeph::Material& m = r->drawnMaterial();
    d.material.color = palette.Apply(m.drawColor());
    d.material.emission = m.emission;
    d.layer = r->gameObject().layer();
    if (d.material.color.a <= 0) continue;  // fully cloaked
    out.meshes.push_back(d);
    ++stats_.meshes;
  }

  // ---------------------------------------------------------------- lines and trails
  size_t firstLine = out.lines.size();
  for (const LineRenderer* lr : reg->lines.items) {
    if (lr->positions.size() < 2) continue;
    LineDraw d;
    lr->WorldPoints(d.points);
    CopyStrokeStyle(*lr, palette, d);
    out.lines.push_back(std::move(d));
    ++stats_.lines;
  }
  // Lines draw by sorting order; equal orders keep enable order.
  if (out.lines.size() - firstLine > 1) {
    // Must skip the same short lines as the loop above, so that order[i] belongs to
    // out.lines[firstLine + i]. Orders 5, 0, 5 give the indices 1, 0, 2. Lines already in the list
    // before this Build are not moved.
    std::vector<int> order;
    for (const LineRenderer* lr : reg->lines.items)
      if (lr->positions.size() >= 2) order.push_back(lr->sortingOrder);
    std::vector<size_t> idx(order.size());
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = i;
    std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return order[a] < order[b]; });
    std::vector<LineDraw> sorted;
    sorted.reserve(idx.size());
    // Goes through a second vector because writing in place would overwrite lines still to be
    // read.
    for (size_t i : idx) sorted.push_back(std::move(out.lines[firstLine + i]));
    std::move(sorted.begin(), sorted.end(), out.lines.begin() + static_cast<std::ptrdiff_t>(firstLine));
  }

  const double now = world.time().timeAsDouble;
  if (drawTrails) {
    for (const TrailRenderer* t : reg->trails.items) {
      // An emitting trail with no laid points passes here but is dropped below, since its head
      // alone makes no stroke.
      if (t->time <= 0 || (t->points().empty() && !t->emitting)) continue;
      TrailDraw d;
      d.time = t->time;
      // The age is subtracted in double and only then narrowed: near 100,000 seconds a float moves
      // in steps of about 0.008.
      for (const auto& p : t->points()) d.points.push_back({p.position, static_cast<float>(now - p.birth)});
      // The head follows the object between laid points.
      if (t->emitting) d.points.push_back({t->transform().position(), 0});
      if (d.points.size() < 2) continue;
      CopyStrokeStyle(*t, palette, d);
      out.trails.push_back(std::move(d));
      ++stats_.trails;
    }
  }

  // ---------------------------------------------------------------- particles
  for (const ParticleSystem* ps : reg->particles.items) {
    if (ps->particles().empty()) continue;
    ParticleBatch b;
    b.additive = ps->additive;
    b.texture = Texture(ps->texture.path);
    b.layer = ps->gameObject().layer();
    b.particles.reserve(ps->particles().size());
    for (const auto& p : ps->particles())
      b.particles.push_back({ps->WorldPositionOf(p), ps->SizeOf(p), palette.Apply(ps->ColorOf(p))});
    // Counted before the move below, after which the batch's particle list can no longer be relied
    // on.
    stats_.particles += static_cast<int>(b.particles.size());
    out.particles.push_back(std::move(b));
    ++stats_.particleSystems;
  }
}

}  // namespace zeph::render
