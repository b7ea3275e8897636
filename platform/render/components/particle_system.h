// ParticleSystem: CPU particles (explosions, engine glow, the mining sparkle, the beam's
// lightning). Simulated on the World's game clock once per frame after LateUpdate (headless
// runs too), each system with its own generator seeded from the World's random generator when
// it first wakes, so a seeded run repeats exactly and drawing settings never change the
// simulation (lighter quality levels only draw fewer of the particles).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/random.h"
#include "platform/engine/component.h"
#include "platform/engine/reflect.h"

namespace zeph {

enum class ParticleSimulationSpace {
  Local,  // particles move with the object
  World,  // particles stay where they were emitted
};
enum class ParticleShape {
  Point,   // from the object's position
  Sphere,  // inside a sphere of shapeRadius, moving outward
  Cone,    // from a disc of shapeRadius along the forward axis, spread by shapeAngle
};
enum class ParticleStopBehavior { StopEmitting, StopEmittingAndClear };

// A colour (multiplying startColor) at a point of a particle's life, 0 = born, 1 = gone.
struct ParticleColorKey {
  using ZephStructTag = ParticleColorKey;
  float time = 0;
  Color color = Color::white();
};

class ParticleSystem : public Component {
 public:
  // ---- main ----
  float duration = 5;        // seconds of one emission cycle
  bool looping = true;
  bool playOnAwake = true;   // plays whenever the object becomes active
  float startDelay = 0;
  float startLifetime = 2;   // seconds
  float startSpeed = 5;      // units per second
  float startSize = 1;       // world-space diameter
  Color startColor = Color::white();
  // Random share taken off each particle's lifetime, speed and size (0 = all alike, 1 = 0..full).
  float lifetimeVariation = 0, speedVariation = 0, sizeVariation = 0;
  float gravityModifier = 0; // pulls along the world's -Y, in units per second²
  ParticleSimulationSpace simulationSpace = ParticleSimulationSpace::Local;
  int maxParticles = 1000;

  // ---- emission ----
  bool emissionEnabled = true;  // off: nothing new is emitted, live particles run out
  float rateOverTime = 10;      // particles per second
  int burstCount = 0;           // particles emitted at once at the start of each cycle

  // ---- shape ----
  ParticleShape shape = ParticleShape::Cone;
  float shapeRadius = 0.5f;
  float shapeAngle = 25;        // cone spread, degrees

  // ---- over lifetime ----
  std::vector<ParticleColorKey> colorOverLifetime;  // empty: startColor all life long
  float sizeOverLifetimeEnd = 1;                     // size multiplier at the end of life

  // ---- look ----
  bool additive = true;
  AssetRef texture;  // empty: a soft round dot

  struct Particle {
    Vector3 position;  // simulation space (local or world)
    Vector3 velocity;
    float age = 0;
    float lifetime = 1;
    float size = 1;    // start size
  };

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  // Starts (or resumes) playing from the beginning of a cycle; also the child systems.
  void Play(bool withChildren = true);
  // Stops emitting; live particles run out unless cleared.
  void Stop(bool withChildren = true, ParticleStopBehavior behavior = ParticleStopBehavior::StopEmitting);
  void Pause(bool withChildren = true);
  void Clear(bool withChildren = true);
  // Emits count particles now (even when stopped).
  void Emit(int count);
  // Advances by dt seconds of game time (the registry calls this once per frame).
  void Simulate(float dt);

  bool isPlaying() const { return playing_ && !paused_; }
  bool isPaused() const { return paused_; }
  // Playing lasts from Play until Stop, or until a non-looping cycle is over and its last
  // particle gone. Emitting: playing, emission on, the cycle not over.
  bool isEmitting() const;
  bool isStopped() const { return !playing_ && particles_.empty(); }
  bool isAlive() const { return playing_ || !particles_.empty(); }
  int particleCount() const { return static_cast<int>(particles_.size()); }
  float playbackTime() const { return time_; }  // seconds into the current cycle

  const std::vector<Particle>& particles() const { return particles_; }
  // Colour and size of a particle now (colour over life applied).
  Color ColorOf(const Particle& p) const;
  float SizeOf(const Particle& p) const;
  // Position in world space.
  Vector3 WorldPositionOf(const Particle& p) const;

 private:
  void Spawn(int count);
  template <class Fn>
  void ForTree(bool withChildren, Fn&& fn);
  std::vector<Particle> particles_;
  Random random_;
  bool seeded_ = false;
  bool playing_ = false;
  bool paused_ = false;
  bool bursted_ = false;
  bool cycleDone_ = false;  // a non-looping cycle is over; playing until the particles are gone
  float time_ = 0;          // into the cycle, after the delay
  float delayLeft_ = 0;
  float emitCarry_ = 0;     // fractional particles owed
};

}  // namespace zeph
