/*
 * Spawns, moves and retires particles, and works out the colour, size and position each one is
 * drawn with. Play resets the cycle state; each Simulate call then moves the live particles before
 * emitting new ones through Spawn, which Emit also calls directly. The playing, paused and
 * cycle-done flags decide whether a step does nothing, only moves particles, or emits as well. All
 * randomness comes from the system's own generator, so the number and order of draws are part of a
 * repeatable run.
 */
#include "platform/render/components/particle_system.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/world.h"
#include "platform/render/components/render_registry.h"

namespace zeph {

ZEPH_ENUM(ParticleSimulationSpace, Local, World)
ZEPH_ENUM(ParticleShape, Point, Sphere, Cone)
ZEPH_REFLECT_STRUCT(ParticleColorKey, time, color)
ZEPH_REFLECT(ParticleSystem, Component, duration, looping, playOnAwake, startDelay, startLifetime,
             startSpeed, startSize, startColor, lifetimeVariation, speedVariation, sizeVariation,
             gravityModifier, simulationSpace, maxParticles, emissionEnabled, rateOverTime,
             burstCount, shape, shapeRadius, shapeAngle, colorOverLifetime, sizeOverLifetimeEnd,
             additive, texture)

// ---------------------------------------------------------------- lifecycle
void ParticleSystem::Awake() {
  // Seeding happens once, because each seed takes a number from the World's generator and a second
  // one would shift later draws there.
  if (!seeded_) {
    random_.InitState(world().random().NextU64());
    seeded_ = true;
  }
}

void ParticleSystem::OnEnable() {
  world().ctx<RenderRegistry>().particles.Add(this);
  // Starts this system alone; a child system decides by its own playOnAwake in its own OnEnable.
  if (playOnAwake) Play(false);
}

void ParticleSystem::OnDisable() {
  if (RenderRegistry* r = FindRegistry(world())) r->particles.Remove(this);
  // An inactive system shows nothing and starts afresh when shown again.
  particles_.clear();
  playing_ = paused_ = false;
}

// ---------------------------------------------------------------- control
template <class Fn>
void ParticleSystem::ForTree(bool withChildren, Fn&& fn) {
  if (!withChildren) return fn(*this);
  for (ParticleSystem* p : gameObject().GetComponentsInChildren<ParticleSystem>()) fn(*p);
}

void ParticleSystem::Play(bool withChildren) {
  ForTree(withChildren, [](ParticleSystem& p) {
    // Resuming keeps the time, delay and owed fraction; only a stopped system goes through the
    // reset below.
    if (p.paused_) {
      p.paused_ = false;
      return;
    }
    if (p.playing_) return;
    p.playing_ = true;
    p.time_ = 0;
    p.delayLeft_ = std::max(0.0f, p.startDelay);
    p.emitCarry_ = 0;
    p.bursted_ = false;
    p.cycleDone_ = false;
  });
}

void ParticleSystem::Stop(bool withChildren, ParticleStopBehavior behavior) {
  ForTree(withChildren, [behavior](ParticleSystem& p) {
    p.playing_ = false;
    p.paused_ = false;
    if (behavior == ParticleStopBehavior::StopEmittingAndClear) p.particles_.clear();
  });
}

void ParticleSystem::Pause(bool withChildren) {
  ForTree(withChildren, [](ParticleSystem& p) {
    if (p.playing_) p.paused_ = true;
  });
}

void ParticleSystem::Clear(bool withChildren) {
  ForTree(withChildren, [](ParticleSystem& p) { p.particles_.clear(); });
}

void ParticleSystem::Emit(int count) { Spawn(count); }

bool ParticleSystem::isEmitting() const {
  return playing_ && !paused_ && !cycleDone_ && emissionEnabled;
}

// ---------------------------------------------------------------- simulation
void ParticleSystem::Spawn(int count) {
  // Emit can arrive before Awake has run, and the generator needs its seed first.
  if (!seeded_) Awake();
  const bool worldSpace = simulationSpace == ParticleSimulationSpace::World;
  const Transform& t = transform();
  // Particles beyond maxParticles are dropped, not owed to a later step.
  for (int i = 0; i < count && static_cast<int>(particles_.size()) < maxParticles; ++i) {
    Particle p;
    Vector3 pos, dir;
    switch (shape) {
      case ParticleShape::Point:
        dir = random_.onUnitSphere();
        break;
      case ParticleShape::Sphere:
        pos = random_.insideUnitSphere() * shapeRadius;
        // A point almost at the centre has no usable direction to normalize, so a random one
        // stands in.
        dir = pos.sqrMagnitude() > 1e-12f ? pos.normalized() : random_.onUnitSphere();
        break;
      case ParticleShape::Cone: {
        Vector2 disc = random_.insideUnitCircle();
        pos = Vector3(disc.x, disc.y, 0) * shapeRadius;
        // Directions inside the cone: tilt the forward axis by up to shapeAngle.
        float tilt = random_.Range(0.0f, std::clamp(shapeAngle, 0.0f, 90.0f)) * Scalar::Deg2Rad;
        float around = random_.Range(0.0f, 2 * Scalar::PI);
        dir = {std::sin(tilt) * std::cos(around), std::sin(tilt) * std::sin(around), std::cos(tilt)};
        break;
      }
    }
    // Only ever reduces the value: 2 with share 0.5 lands between 1 and 2. A zero share draws no
    // random number, so turning a variation on changes the sequence that follows.
    auto vary = [this](float v, float share) {
      share = std::clamp(share, 0.0f, 1.0f);
      return share > 0 ? v * (1 - share * random_.value()) : v;
    };
    float speed = vary(startSpeed, speedVariation);
    // The floor keeps the age / lifetime divisions in ColorOf and SizeOf away from zero.
    p.lifetime = std::max(1e-3f, vary(startLifetime, lifetimeVariation));
    p.size = vary(startSize, sizeVariation);
    if (worldSpace) {
      p.position = t.TransformPoint(pos);
      p.velocity = t.TransformDirection(dir) * speed;
    } else {
      p.position = pos;
      p.velocity = dir * speed;
    }
    particles_.push_back(p);
  }
}

void ParticleSystem::Simulate(float dt) {
  if (paused_ || dt <= 0) return;
  // Age and move; dead particles leave (order kept, so a run repeats exactly).
  const bool worldSpace = simulationSpace == ParticleSimulationSpace::World;
  Vector3 gravity = Vector3(0, -9.81f * gravityModifier, 0);
  // Local particles are turned with the object when drawn, so gravity is brought into local space
  // to keep pulling down in the world.
  if (!worldSpace && gravityModifier != 0) gravity = transform().InverseTransformVector(gravity);
  size_t out = 0;
  for (size_t i = 0; i < particles_.size(); ++i) {
    Particle p = particles_[i];
    p.age += dt;
    if (p.age >= p.lifetime) continue;
    p.velocity += gravity * dt;
    p.position += p.velocity * dt;
    // Survivors are packed towards the front in place; out never passes i, so no unread particle
    // is overwritten.
    particles_[out++] = p;
  }
  particles_.resize(out);

  // Movement comes before this check so that live particles run out after Stop.
  if (!playing_) return;
  if (cycleDone_) {
    // A finished cycle plays on until its last particle is gone.
    if (particles_.empty()) playing_ = false;
    return;
  }
  if (delayLeft_ > 0) {
    delayLeft_ -= dt;
    if (delayLeft_ > 0) return;
    // The part of the step past the delay is still simulated: 0.1 left and a dt of 0.25 leave 0.15
    // for emission.
    dt = -delayLeft_;
    delayLeft_ = 0;
  }
  float cycleEnd = std::max(1e-3f, duration);
  float remaining = dt;
  // One step can span several cycles. With duration 1, time_ 0.75 and dt 0.5, it emits for 0.25,
  // wraps, bursts again and emits for the other 0.25.
  while (remaining > 0) {
    if (!bursted_) {
      if (emissionEnabled && burstCount > 0) Spawn(burstCount);
      bursted_ = true;
    }
    float step = std::min(remaining, cycleEnd - time_);
    if (emissionEnabled && rateOverTime > 0) {
      // Fractions carry over so the rate holds at any frame rate: 10 per second over 0.25 s owes
      // 2.5, emits 2 and keeps 0.5.
      emitCarry_ += rateOverTime * step;
      int n = static_cast<int>(emitCarry_);
      emitCarry_ -= n;
      Spawn(n);
    }
    time_ += step;
    remaining -= step;
    // The tolerance absorbs float rounding that could leave time_ just short of the end.
    if (time_ >= cycleEnd - 1e-6f) {
      if (!looping) {
        time_ = cycleEnd;
        // playing_ stays true here; later steps clear it once the last particle is gone.
        cycleDone_ = true;
        break;
      }
      time_ = 0;
      bursted_ = false;
    }
  }
}

Color ParticleSystem::ColorOf(const Particle& p) const {
  Color c = startColor;
  if (colorOverLifetime.empty()) return c;
  float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
  const auto& keys = colorOverLifetime;
  Color k = keys.front().color;
  if (t >= keys.back().time) {
    k = keys.back().color;
  } else if (t > keys.front().time) {
    // Finds the first key at or after t, which relies on ascending key times. Between keys at 0.2
    // and 0.6, t = 0.5 blends 0.75 of the way.
    for (size_t i = 1; i < keys.size(); ++i) {
      if (t <= keys[i].time) {
        float span = keys[i].time - keys[i - 1].time;
        // Keys at almost the same time would divide by about zero; the later colour is taken
        // instead.
        float f = span > 1e-6f ? (t - keys[i - 1].time) / span : 1;
        k = Color::Lerp(keys[i - 1].color, keys[i].color, f);
        break;
      }
    }
  }
  return {c.r * k.r, c.g * k.g, c.b * k.b, c.a * k.a};
}

float ParticleSystem::SizeOf(const Particle& p) const {
  float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
  // Linear from 1 at birth to sizeOverLifetimeEnd: size 2 with an end of 0.5 is 1.5 at half life.
  return p.size * (1 + (sizeOverLifetimeEnd - 1) * t);
}

Vector3 ParticleSystem::WorldPositionOf(const Particle& p) const {
  return simulationSpace == ParticleSimulationSpace::World ? p.position : transform().TransformPoint(p.position);
}

}  // namespace zeph
