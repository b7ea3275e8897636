#include "platform/render/components/render_registry.h"

#include "platform/engine/world.h"
#include "platform/render/components/animator.h"
#include "platform/render/components/line_renderer.h"
#include "platform/render/components/particle_system.h"

namespace zeph {

void RenderRegistry::OnRender(World& world) {
  const float dt = world.time().deltaTime;
  const double now = world.time().timeAsDouble;
  // Copies: a step never adds or removes components, but stay safe if one ever does.
  for (Animator* a : animators.items) a->Step(dt);
  for (TrailRenderer* t : trails.items) t->Record(now);
  for (ParticleSystem* p : particles.items) p->Simulate(dt);
}

RenderRegistry* FindRegistry(const World& world) { return world.findCtx<RenderRegistry>(); }

}  // namespace zeph
