/*
 * Fills a DrawList from scratch for a given time, with no state kept between calls. LoadDemoAssets
 * must run first for the test and performance scenes, which take their mesh handles from it; the
 * gallery asks the library by name instead. Each builder clears the list, adds a camera, then
 * appends its draws. Variety comes from Hash, which depends only on its arguments, so the same
 * inputs place the same things and motion comes from time alone. Burst, Joystick and OnSphere are
 * the shared pieces the scenes are put together from.
 */
#include "platform/render/demo/demo_scene.h"

#include <cmath>
#include <string>

#include "platform/render/procedural_mesh.h"

// Sections: assets · test scene · performance scene · HUD

namespace zeph::render {

// ---------------------------------------------------------------- assets
DemoAssets LoadDemoAssets(MeshLibrary& meshes) {
  DemoAssets a;
  PlanetSettings small;
  small.radius = 10;
  small.subdivisions = 5;
  small.seed = 7;
  a.smallPlanet = meshes.Add(MakePlanet(small), "DemoPlanetSmall");
  PlanetSettings big;
  big.radius = 50;
  big.subdivisions = 5;
  big.seed = 3;
  a.planet = meshes.Add(MakePlanet(big), "DemoPlanet");
  a.fighter = meshes.Builtin("ShipFighter");
  a.bomber = meshes.Builtin("ShipBomber");
  a.shot = meshes.Add(MakeCapsule(0.5f, 2, 6, 2), "DemoShot");
  a.box = meshes.Builtin("Box");
  a.cone = meshes.Builtin("Cone");
  return a;
}

namespace {
glm::mat4 Trs(Vector3 p, Quaternion q, Vector3 s = Vector3::one()) { return TRS(p, q, s); }

// Mixes an index and a salt into a repeatable value from 0 to 1. The arithmetic is unsigned, so
// overflow wraps and is well defined. Callers use a different salt for each property, so that one
// item's position, direction and phase do not follow each other. Hash(0, 0) is exactly 0.
float Hash(int i, int salt) {
  uint32_t h = static_cast<uint32_t>(i) * 374761393u + static_cast<uint32_t>(salt) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<float>(h ^ (h >> 16)) / 4294967295.0f;
}

void Burst(Vector3 centre, float time, int count, float radius, Color hot, ParticleBatch& out) {
  for (int i = 0; i < count; ++i) {
    // A life lasts 1 / 0.7, about 1.4 seconds, then starts again. The hashed offset spreads the
    // particles over the cycle, so the burst looks continuous.
    float life = std::fmod(time * 0.7f + Hash(i, 1), 1.0f);  // 0..1 of each particle's life
    // Depends on the index alone, so a particle flies along the same ray in every life.
    Vector3 dir = Vector3(Hash(i, 2) - 0.5f, Hash(i, 3) - 0.5f, Hash(i, 4) - 0.5f).normalized();
    Particle p;
    p.position = centre + dir * (radius * life);
    // Shrinks from 0.6 of the radius at birth to 0.25 at the end: 1.8 down to 0.75 for a radius of
    // 3.
    p.size = radius * (0.25f + 0.35f * (1 - life));
    // Cools with age: red stays, green drops to 40 percent, blue and alpha fade to nothing.
    p.color = Color(hot.r, hot.g * (1 - 0.6f * life), hot.b * (1 - life), 1 - life);
    out.particles.push_back(p);
  }
}

// A joystick (base and knob), in canvas units.
void Joystick(UiCanvas& c, Vector2 centre, float radius, Vector2 knob) {
  c.AddQuad({centre.x - radius, centre.y - radius, radius * 2, radius * 2}, Color(1, 1, 1, 0.18f));
  float k = radius * 0.45f;
  // The travel is shortened by the knob's half size, so a knob value within -1..1 stays inside the
  // base. A radius of 140 gives a half size of 63 and a travel of 77.
  Vector2 p = centre + knob * (radius - k);
  c.AddQuad({p.x - k, p.y - k, k * 2, k * 2}, Color(1, 1, 1, 0.55f));
}
}  // namespace

// ---------------------------------------------------------------- test scene
void BuildTestScene(const DemoAssets& a, float time, const DemoControls& controls, DrawList& out) {
  out.Clear();
  out.time = time;
  CameraView cam;
  cam.position = {0, 3, -30};
  cam.rotation = Quaternion::LookRotation(Vector3(0, 0, 0) - cam.position);
  cam.fieldOfView = 50;
  cam.farClip = 500;
  out.cameras.push_back(cam);
  out.sun.direction = {0.6f, -0.4f, 0.7f};
  out.sun.intensity = 1.15f;
  out.ambient = {0.16f, 0.17f, 0.22f, 1};

  MeshDraw planet;
  planet.mesh = a.smallPlanet;
  planet.matrix = Trs({0, 0, 0}, Quaternion::Euler(0, time * 6, 0));
  out.meshes.push_back(planet);

  Vector3 shipPos{-7.0f, 4.0f, -17};
  Quaternion shipRot = Quaternion::Euler(10, 115 + std::sin(time) * 5, -15);
  MeshDraw ship;
  ship.mesh = a.fighter;
  ship.matrix = Trs(shipPos, shipRot, Vector3(1.6f, 1.6f, 1.6f));
  out.meshes.push_back(ship);
  // A cloaked twin: translucent, drawn after the opaque ones.
  MeshDraw ghost = ship;
  // The copy keeps the ship's mesh; only its place and colour change.
  ghost.matrix = Trs(shipPos + Vector3(-1.5f, -4.5f, 1), shipRot, Vector3(1.6f, 1.6f, 1.6f));
  ghost.material.color = Color(0.5f, 0.8f, 1.0f, 0.35f);
  out.meshes.push_back(ghost);

  LineDraw beam;
  // Starts two units ahead of the ship along its own forward axis, so it follows the sway. The
  // fixed end lies about 10.2 from the planet's centre, close to its radius of 10.
  beam.points = {shipPos + shipRot * Vector3(0, 0, 2.0f), Vector3(-1.0f, 5.5f, -8.5f)};
  beam.startWidth = 0.35f;
  beam.endWidth = 0.1f;
  beam.startColor = Color(1.0f, 0.3f, 0.2f, 1);
  beam.endColor = Color(1.0f, 0.8f, 0.3f, 0.9f);
  beam.additive = true;
  out.lines.push_back(beam);

  TrailDraw trail;
  for (int i = 0; i < 16; ++i) {
    // Ages run from 0 to 0.9, inside the trail time of 1 set below. Over that span the points
    // reach from 1.2 to 8.4 units behind the ship.
    float age = i * 0.06f;
    trail.points.push_back({shipPos + shipRot * Vector3(0, 0.1f * i, -1.2f - age * 8), age});
  }
  trail.time = 1;
  trail.startWidth = 0.5f;
  trail.startColor = Color(0.4f, 0.8f, 1.0f, 0.9f);
  trail.endColor = Color(0.4f, 0.8f, 1.0f, 0);
  out.trails.push_back(trail);

  ParticleBatch burst;
  Burst({6, -5, -13}, time, 80, 3.0f, Color(1, 0.8f, 0.3f), burst);
  out.particles.push_back(burst);

  UiCanvas canvas;
  UiText& title = canvas.AddText({40, 960, 1100, 90}, "Zeph ", 64, Color(1, 1, 1));
  title.runs.push_back({"render ", Color(1.0f, 0.55f, 0.1f)});
  title.runs.push_back({"demo", Color(0.3f, 0.8f, 1.0f)});
  title.bold = true;
  canvas.AddText({40, 900, 1100, 60}, "Lit planet, a ship, a beam, particles and a canvas", 32,
                 Color(0.85f, 0.9f, 1.0f));
  // Slider: background, fill, handle.
  UiRect track{60, 60, 640, 36};
  canvas.AddQuad(track, Color(0.15f, 0.16f, 0.2f, 0.9f));
  // Same rectangle as the background; fillAmount alone decides how much of it shows.
  UiQuad& fill = canvas.AddQuad(track, Color(1.0f, 0.55f, 0.1f, 1));
  fill.fill = FillMethod::Horizontal;
  fill.fillAmount = controls.slider;
  // The handle is centred on the end of the fill: 0.65 gives 60 + 640 * 0.65 = 476, so the handle
  // spans 462 to 490.
  float hx = track.x + track.width * controls.slider;
  canvas.AddQuad({hx - 14, track.y - 12, 28, 60}, Color(0.95f, 0.95f, 0.95f, 1));
  // The cast drops the fraction, so 0.999 reads 99%.
  canvas.AddText({60, 100, 640, 50}, "Throttle " + std::to_string(static_cast<int>(controls.slider * 100)) + "%",
                 30, Color(1, 1, 1));
  Joystick(canvas, {1700, 200}, 140, controls.stick);
  UiQuad& cool = canvas.AddQuad({1380, 120, 140, 140},
                                controls.buttonPressed ? Color(1, 1, 1, 0.9f) : Color(0.3f, 0.8f, 1.0f, 0.8f));
  cool.fill = FillMethod::Radial360;
  cool.fillOrigin = 2;
  // Climbs from half to full in four seconds, then jumps back to half.
  cool.fillAmount = std::fmod(time * 0.25f, 1.0f) * 0.5f + 0.5f;
  out.canvases.push_back(std::move(canvas));
}

void BuildMeshGallery(MeshLibrary& meshes, float time, DrawList& out) {
  out.Clear();
  out.time = time;
  CameraView cam;
  cam.position = {0, 2.5f, -9};
  cam.rotation = Quaternion::LookRotation(Vector3(0, 0, 0) - cam.position);
  out.cameras.push_back(cam);
  const char* names[8] = {"Box", "Sphere", "Icosphere", "Capsule", "Cone", "ShipFighter", "ShipBomber", "NoSuchMesh"};
  for (int i = 0; i < 8; ++i) {
    MeshDraw d;
    d.mesh = meshes.Builtin(names[i]);
    // Two rows of four, centred on the origin: the columns fall at x -3.9, -1.3, 1.3 and 3.9.
    float x = (i % 4 - 1.5f) * 2.6f, y = i < 4 ? 1.3f : -1.3f;
    d.matrix = TRS({x, y, 0}, Quaternion::Euler(20, time * 30 + 150, 0), Vector3::one() * (i >= 5 ? 0.9f : 1.0f));
    d.material.color = Color(0.8f, 0.85f, 0.9f);
    out.meshes.push_back(d);
  }
}

// ---------------------------------------------------------------- performance scene
namespace {
// Also uses salt + 1, so a caller must keep that one free for its other hashes; ships pass 10 and
// take their height from 12.
Vector3 OnSphere(int i, int salt, float radius) {
  // Points in the hemisphere facing the camera (-Z side, upper half).
  float u = Hash(i, salt), v = Hash(i, salt + 1);
  float theta = (u - 0.5f) * 1.6f, phi = 0.15f + v * 0.9f;
  // A unit direction times the radius, so the point lies exactly that far from the origin. Theta
  // spans -0.8 to 0.8 and phi 0.15 to 1.05 radians; theta 0 with phi 0.15 points almost straight
  // along -Z.
  return Vector3(std::sin(theta) * std::cos(phi), std::sin(phi), -std::cos(theta) * std::cos(phi)) * radius;
}

void Hud(float time, UiCanvas& c) {
  // Health, shield and energy bars, top left.
  const Color bars[3] = {Color(0.9f, 0.2f, 0.2f), Color(0.3f, 0.7f, 1.0f), Color(1.0f, 0.85f, 0.2f)};
  for (int i = 0; i < 3; ++i) {
    UiRect r{40, 1020 - i * 40.0f, 420, 28};
    c.AddQuad(r, Color(0, 0, 0, 0.5f));
    UiQuad& f = c.AddQuad(r, bars[i]);
    f.fill = FillMethod::Horizontal;
    // Swings between 0.1 and 0.9, each bar one radian ahead of the one before.
    f.fillAmount = 0.5f + 0.4f * std::sin(time + i);
  }
  c.AddText({480, 960, 400, 100}, "HP 742 / 1000\nSH 310\nEN 87", 26);
  // Money, score and team lives, top right.
  UiText& money = c.AddText({1380, 1000, 500, 50}, "Lithium ", 34, Color(0.8f, 0.8f, 0.8f));
  money.runs.push_back({"12,480", Color(1.0f, 0.85f, 0.2f)});
  money.alignment = TextAnchor::UpperRight;
  for (int t = 0; t < 2; ++t)
    for (int i = 0; i < 5; ++i)
      c.AddQuad({1500.0f + i * 70, 940.0f - t * 48, 56, 36},
                t == 0 ? Color(0.3f, 0.6f, 1.0f, 0.9f) : Color(1.0f, 0.35f, 0.3f, 0.9f));
  // Kill feed.
  const char* feed[5] = {"Vex destroyed Mako", "Rook captured beacon B", "Ash destroyed a bomber",
                         "Mako respawned", "Team 2 lost a life"};
  for (int i = 0; i < 5; ++i) {
    UiText& t = c.AddText({1380, 840.0f - i * 36, 500, 34}, "", 24);
    // Assigning replaces the whole run list, unlike the money text above, which appends to its
    // first run.
    t.runs = {{feed[i], Color(1, 1, 1)}, {"  +50", Color(0.5f, 1.0f, 0.5f)}};
    t.alignment = TextAnchor::UpperRight;
  }
  // Minimap frame with blips.
  c.AddQuad({40, 700, 220, 220}, Color(0.05f, 0.1f, 0.15f, 0.7f));
  // The positions do not use time, so the blips stand still. The furthest edge is 50 + 200 + 8 =
  // 258, inside the frame's 260.
  for (int i = 0; i < 16; ++i)
    c.AddQuad({50 + Hash(i, 40) * 200, 710 + Hash(i, 41) * 200, 8, 8},
              i < 8 ? Color(0.3f, 0.7f, 1.0f) : Color(1.0f, 0.3f, 0.3f));
  // System message, centre.
  UiText& msg = c.AddText({460, 640, 1000, 120}, "Enemy carrier approaching from the north pole. Defend the refinery!", 40,
                          Color(1.0f, 0.9f, 0.5f));
  msg.alignment = TextAnchor::MiddleCenter;
  // Joysticks.
  Joystick(c, {260, 240}, 170, {std::sin(time) * 0.6f, std::cos(time) * 0.4f});
  Joystick(c, {1660, 240}, 170, {std::cos(time * 1.3f) * 0.5f, 0.3f});
  // Nine hold buttons with radial cooldowns and labels.
  const char* labels[9] = {"S1", "S2", "S3", "AB", "RL", "RR", "REP", "CHG", "||"};
  for (int i = 0; i < 9; ++i) {
    // Five to a row, by integer division: button 6 is column 1 of row 1, at 730, 230. The step of
    // 170 leaves a gap of 30 between buttons.
    float x = 560 + (i % 5) * 170.0f, y = 60 + (i / 5) * 170.0f;
    c.AddQuad({x, y, 140, 140}, Color(0, 0, 0, 0.45f));
    UiQuad& cd = c.AddQuad({x, y, 140, 140}, Color(0.3f, 0.8f, 1.0f, 0.7f));
    cd.fill = FillMethod::Radial360;
    cd.fillOrigin = 2;
    // A five-second sweep, shifted by 0.11 per button so they do not move together.
    cd.fillAmount = std::fmod(time * 0.2f + i * 0.11f, 1.0f);
    UiText& t = c.AddText({x, y, 140, 140}, labels[i], 36);
    t.alignment = TextAnchor::MiddleCenter;
  }
  c.AddText({860, 1030, 200, 40}, "02:41", 34).alignment = TextAnchor::UpperCenter;
}
}  // namespace

void BuildPerfScene(const DemoAssets& a, float time, DrawList& out) {
  out.Clear();
  out.time = time;
  CameraView cam;
  cam.position = {0, 62, -78};
  cam.rotation = Quaternion::LookRotation(Vector3(0, 40, 0) - cam.position);
  cam.fieldOfView = 60;
  cam.farClip = 1000;
  out.cameras.push_back(cam);
  out.sun.direction = {0.5f, -0.5f, 0.7f};

  MeshDraw planet;
  planet.mesh = a.planet;
  planet.matrix = TRS({0, 0, 0}, Quaternion::Euler(0, time * 2, 0), Vector3::one());
  out.meshes.push_back(planet);

  for (int i = 0; i < 40; ++i) {
    // 54 to 58 from the centre, which is 4 to 8 above the planet's radius of 50.
    Vector3 p = OnSphere(i, 10, 54 + Hash(i, 12) * 4);
    Vector3 up = p.normalized();
    // The cross product gives a heading at right angles to up, so ships fly level with the ground.
    // It cannot be zero: the second vector has no height, while up always has some, as phi starts
    // at 0.15.
    Vector3 fwd = Vector3::Cross(up, Vector3(Hash(i, 13) - 0.5f, 0, 1)).normalized();
    MeshDraw ship;
    ship.mesh = i % 3 == 0 ? a.bomber : a.fighter;
    ship.matrix = TRS(p, Quaternion::LookRotation(fwd, up), Vector3::one() * 1.5f);
    ship.material.color = i < 20 ? Color(0.7f, 0.8f, 1.0f) : Color(1.0f, 0.7f, 0.6f);
    // Indices 9, 19, 29 and 39: two ships of each colour.
    if (i % 10 == 9) ship.material.color.a = 0.35f;  // cloaked
    out.meshes.push_back(ship);
  }
  for (int i = 0; i < 500; ++i) {
    Vector3 p = OnSphere(i, 20, 53 + Hash(i, 22) * 6);
    Vector3 dir = Vector3(Hash(i, 23) - 0.5f, Hash(i, 24) - 0.5f, Hash(i, 25) - 0.5f).normalized();
    // Each shot covers 10 units at 20 per second, then jumps back to its start, so it loops every
    // half second. The hashed offset spreads the jumps out.
    p += dir * std::fmod(time * 20 + Hash(i, 26) * 10, 10.0f);
    MeshDraw shot;
    shot.mesh = a.shot;
    // The 90 degree turn lays the capsule's Y axis, the longest one after scaling, along the
    // direction of flight.
    shot.matrix = TRS(p, Quaternion::LookRotation(dir) * Quaternion::Euler(90, 0, 0), Vector3(0.12f, 0.4f, 0.12f));
    bool team1 = i % 2 == 0;
    shot.material.color = team1 ? Color(0.3f, 0.7f, 1.0f) : Color(1.0f, 0.3f, 0.2f);
    shot.material.emission = team1 ? Color(0.2f, 0.5f, 1.0f) : Color(1.0f, 0.3f, 0.1f);
    out.meshes.push_back(shot);
  }
  for (int i = 0; i < 20; ++i) {
    TrailDraw t;
    // The same salts and height as the ships above, so trail i starts at ship i. Change both
    // together, or the trails come loose from the first 20 ships.
    Vector3 p = OnSphere(i, 10, 54 + Hash(i, 12) * 4);
    Vector3 back = Vector3(Hash(i, 30) - 0.5f, 0.2f, Hash(i, 31) - 0.5f).normalized();
    // Points reach back 14.5 units, with ages up to 1.45, just under the trail time of 1.5. The
    // sine adds a ripple of 0.3 that moves with time.
    for (int k = 0; k < 30; ++k) t.points.push_back({p + back * (k * 0.5f) + Vector3(0, std::sin(k * 0.3f + time), 0) * 0.3f, k * 0.05f});
    t.time = 1.5f;
    t.startWidth = 0.6f;
    t.startColor = Color(0.5f, 0.8f, 1.0f, 0.8f);
    t.endColor = Color(0.5f, 0.8f, 1.0f, 0);
    out.trails.push_back(std::move(t));
  }
  for (int s = 0; s < 10; ++s) {
    ParticleBatch b;
    // Every burst hashes the same particle indices, so the shift of 0.37 per system is what keeps
    // them out of step.
    Burst(OnSphere(s, 50, 55), time + s * 0.37f, 60, 3.5f, Color(1, 0.75f, 0.3f), b);
    out.particles.push_back(std::move(b));
  }
  UiCanvas hud;
  Hud(time, hud);
  out.canvases.push_back(std::move(hud));
  out.toast.text = "Rewarded: 250 lithium";
  out.toast.alpha = 1;
}

}  // namespace zeph::render
