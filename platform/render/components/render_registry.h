// RenderRegistry: the World's live render components, kept in enable order so the front-end
// walks short lists instead of every object, and so the visual simulation (animator poses,
// trail points, particles) runs in one defined place — after LateUpdate, before drawing — in
// headless runs too. Components add themselves in OnEnable and leave in OnDisable.
#pragma once

#include <algorithm>
#include <vector>

#include "platform/engine/frame_order.h"
#include "platform/engine/world_system.h"

namespace zeph {

class Animator;
class Camera;
class Light;
class LineRenderer;
class MeshRenderer;
class ParticleSystem;
class TrailRenderer;
class World;

class RenderRegistry : public WorldSystem {
 public:
  explicit RenderRegistry(World& world) : world_(world) {}

  int order() const override { return frame_order::kRenderRegistry; }
  // Steps animators, trails and particles by the frame's game delta (time scale applies).
  void OnRender(World& world) override;

  template <class T>
  struct List {
    std::vector<T*> items;
    void Add(T* c) {
      if (std::find(items.begin(), items.end(), c) == items.end()) items.push_back(c);
    }
    void Remove(T* c) {
      auto it = std::find(items.begin(), items.end(), c);
      if (it != items.end()) items.erase(it);
    }
  };

  List<Camera> cameras;
  List<Light> lights;
  List<MeshRenderer> meshes;
  List<LineRenderer> lines;
  List<TrailRenderer> trails;
  List<ParticleSystem> particles;
  List<Animator> animators;

  World& world() const { return world_; }

 private:
  World& world_;
};

// The registry of c's World if it exists (never creates one: for OnDisable during teardown).
RenderRegistry* FindRegistry(const World& world);

}  // namespace zeph
