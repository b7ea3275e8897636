/*
 * Builds two demo scenes in code and keeps them moving. Registration hands the scene manager a
 * small JSON document per scene: one object with one RenderShowcase component, whose kind selects
 * the content. Awake then creates the planet, ships, effects and HUD, and records in ships_,
 * shots_ and planet_ what has to move. Update combines those records with the running time_, so an
 * orbiting object's place follows from its stored numbers and not from where it was a frame ago.
 * The kind must be set before Awake, because the content is chosen and built there.
 */
#include "platform/render/frontend/showcase.h"

#include <cmath>
#include <string>

#include "platform/engine/reflect.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "platform/render/components/animator.h"
#include "platform/render/components/camera.h"
#include "platform/render/components/line_renderer.h"
#include "platform/render/components/mesh_renderer.h"
#include "platform/render/components/particle_system.h"
#include "platform/render/controls/control_bindings.h"
#include "platform/render/frontend/ui_build.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/joystick.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"

// Sections: scenes · shared pieces · test scene · performance scene · HUD · motion

namespace zeph {
// The scene documents give the kind as the words "Test" and "Perf", so renaming a value here means
// changing the strings in RegisterShowcaseScenes too.
ZEPH_ENUM(render::ShowcaseKind, Test, Perf)
}

namespace zeph::render {

ZEPH_REFLECT(RenderShowcase, Component, kind)

// ---------------------------------------------------------------- scenes
void RegisterShowcaseScenes(SceneManager& scenes) {
  // The inner lambda keeps the bare pointer and may run long after this function has returned.
  // That works because the callers pass string literals, which live as long as the program; a
  // temporary string's c_str() would dangle.
  auto doc = [](const char* kind) {
    return [kind]() -> nlohmann::json {
      return {{"objects", {{{"name", "Showcase"}, {"components", {{{"type", "RenderShowcase"}, {"kind", kind}}}}}}}};
    };
  };
  scenes.Register(kRenderTestSceneIndex, "RenderTest", {"", doc("Test")});
  scenes.Register(kRenderPerfSceneIndex, "RenderPerf", {"", doc("Perf")});
}

// ---------------------------------------------------------------- shared pieces
namespace {
const Color kTeam1(0.35f, 0.6f, 1, 1), kTeam2(1, 0.42f, 0.38f, 1);

// The position is local: relative to the parent if there is one, otherwise to the world.
GameObject* MakeObject(World& w, const std::string& name, Vector3 position, Transform* parent = nullptr) {
  GameObject* go = w.CreateGameObject(name);
  if (parent) go->transform().SetParent(parent, false);
  go->transform().SetLocalPosition(position);
  return go;
}

MeshRenderer* AddMesh(GameObject* go, const std::string& mesh, Color color) {
  go->AddComponent<MeshFilter>()->mesh = mesh;
  MeshRenderer* r = go->AddComponent<MeshRenderer>();
  r->material.color = color;
  return r;
}

// The camera has to stand at its place before LookAt turns it to the origin, where both scenes put
// their planet. The perf camera at (0, 60, -170) is about 180 units from there, well inside the
// far plane of 1000.
void AddCameraAndSun(World& w, Vector3 cameraAt, float fov) {
  GameObject* cam = MakeObject(w, "Main Camera", cameraAt);
  cam->SetTag("MainCamera");
  Camera* c = cam->AddComponent<Camera>();
  c->fieldOfView = fov;
  c->farClipPlane = 1000;
  cam->transform().LookAt(Vector3::zero());
  GameObject* sun = MakeObject(w, "Daylight", {0, 50, 0});
  Light* l = sun->AddComponent<Light>();
  l->intensity = 1.15f;
  // Both cameras sit at negative z and look towards positive z. A light heading the same way falls
  // on the side of the planet that they see.
  sun->transform().SetForward(Vector3(0.6f, -0.4f, 0.7f).normalized());
  w.ctx<RenderEnvironment>().ambientLight = {0.16f, 0.17f, 0.22f, 1};
}

// The object must already be at its final position: particles live in world space, so those born
// during the warm-up stay where they were emitted. All settings come before the warm-up loop for
// the same reason. Its 60 steps of 1/60 s add up to one second, the start lifetime, which brings
// the count near its steady level, about 70 for a rate of 70.
ParticleSystem* AddBurst(GameObject* go, Color hot, float size, int rate) {
  ParticleSystem* ps = go->AddComponent<ParticleSystem>();
  ps->shape = ParticleShape::Sphere;
  ps->shapeRadius = 0.4f;
  ps->startSpeed = 3;
  ps->speedVariation = 0.6f;
  ps->startLifetime = 1;
  ps->startSize = size;
  ps->sizeVariation = 0.4f;
  ps->rateOverTime = static_cast<float>(rate);
  ps->simulationSpace = ParticleSimulationSpace::World;
  // The end colour is derived from hot: green drops to 30 percent, blue and alpha to zero. An
  // orange of (1, 0.55, 0.1) fades out at (1, 0.165, 0, 0).
  ps->colorOverLifetime = {{0, Color(1, 1, 0.7f, 1)}, {0.35f, hot}, {1, Color(hot.r, hot.g * 0.3f, 0, 0)}};
  // Warm up, so a screenshot of the first frames already shows a full burst.
  for (int i = 0; i < 60; ++i) ps->Simulate(1.0f / 60);
  return ps;
}

// Gives a point on a circle around the origin whose plane is turned about the x axis by tilt, both
// angles in radians. The distance from the origin is the radius whatever the tilt. At a quarter
// turn, tilt 0 gives (0, 0, radius) and a tilt of a quarter turn gives (0, radius, 0).
Vector3 OrbitPoint(float radius, float angle, float tilt) {
  return {radius * std::cos(angle), radius * std::sin(angle) * std::sin(tilt),
          radius * std::sin(angle) * std::cos(tilt)};
}
}  // namespace

// ---------------------------------------------------------------- test scene
void RenderShowcase::Awake() {
  if (kind == ShowcaseKind::Perf) BuildPerf();
  else BuildTest();
}

void RenderShowcase::BuildTest() {
  World& w = world();
  AddCameraAndSun(w, {0, 3, -30}, 50);
  GameObject* planet = MakeObject(w, "Planet", Vector3::zero());
  MeshFilter* pf = planet->AddComponent<MeshFilter>();
  pf->mesh = "Planet";
  pf->planet.radius = 10;
  pf->planet.seed = 7;
  planet->AddComponent<MeshRenderer>();
  planet_ = &planet->transform();

  GameObject* ship = MakeObject(w, "Ship", {-7, 4, -16});
  ship->transform().SetRotation(Quaternion::Euler(10, 60, 0));
  ship->transform().SetLocalScale({1.6f, 1.6f, 1.6f});
  // Mesh and Animator sit on a child, which leaves the ship's own transform free for the drift in
  // Update. The trail's object is a second child, so it is carried along.
  GameObject* model = MakeObject(w, "Model", Vector3::zero(), &ship->transform());
  AddMesh(model, "ShipFighter", Color(0.85f, 0.88f, 0.92f));
  Animator* anim = model->AddComponent<Animator>();
  anim->preset = AnimatorPreset::Ship;
  anim->blendTime = 0;
  anim->Rebind();
  anim->SetBool("BankRight", true);
  GameObject* engine = MakeObject(w, "EngineTrail", {0, 0, -1}, &ship->transform());
  TrailRenderer* trail = engine->AddComponent<TrailRenderer>();
  trail->time = 1.5f;
  trail->startWidth = 0.5f;
  trail->startColor = Color(0.4f, 0.8f, 1, 0.9f);
  trail->endColor = Color(0.2f, 0.4f, 1, 0);
  // A radius of 0 marks a mover without an orbit: place() in Update skips it, and the ship keeps
  // the position and rotation set above.
  ships_.push_back({&ship->transform(), 0, 0, 0, 0});

  GameObject* beam = MakeObject(w, "Beam", Vector3::zero());
  LineRenderer* lr = beam->AddComponent<LineRenderer>();
  // The far end is about 9 units from the origin, inside the planet's radius of 10, so the beam
  // runs into the ground instead of stopping in the air.
  lr->positions = {{-5.6f, 4.2f, -13.5f}, {1.5f, 2.2f, -8.6f}};
  lr->SetWidth(0.35f, 0.15f);
  lr->SetColors(Color(0.3f, 0.9f, 1, 1), Color(0.2f, 0.5f, 1, 0.5f));
  lr->additive = true;

  AddBurst(MakeObject(w, "Explosion", {7, 5, -12}), Color(1, 0.55f, 0.1f, 0.9f), 1.3f, 70);
  BuildHud(false);
}

// ---------------------------------------------------------------- performance scene
void RenderShowcase::BuildPerf() {
  World& w = world();
  AddCameraAndSun(w, {0, 60, -170}, 50);
  GameObject* planet = MakeObject(w, "Planet", Vector3::zero());
  MeshFilter* pf = planet->AddComponent<MeshFilter>();
  pf->mesh = "Planet";
  pf->planet.radius = 50;
  pf->planet.seed = 3;
  planet->AddComponent<MeshRenderer>();
  planet_ = &planet->transform();

  for (int i = 0; i < 40; ++i) {
    GameObject* ship = MakeObject(w, "Ship" + std::to_string(i), Vector3::zero());
    // Even ships get the first team colour and odd ones the second; every third ship is a bomber,
    // 14 of the 40.
    MeshRenderer* r = AddMesh(ship, i % 3 == 0 ? "ShipBomber" : "ShipFighter", i % 2 ? kTeam2 : kTeam1);
    ship->transform().SetLocalScale({1.5f, 1.5f, 1.5f});
    // Picks ships 3, 13, 23 and 33. The colour goes to the renderer's instance material, over the
    // team colour that AddMesh put into material.
    if (i % 10 == 3) r->instanceMaterial().SetColor("_Color", Color(0.75f, 0.75f, 0.75f, 0.3f));  // cloaked
    if (i < 20) {
      TrailRenderer* t = ship->AddComponent<TrailRenderer>();
      t->time = 1.2f;
      t->startWidth = 0.8f;
      t->minVertexDistance = 0.5f;
      t->startColor = i % 2 ? Color(1, 0.5f, 0.4f, 0.8f) : Color(0.4f, 0.7f, 1, 0.8f);
    }
    // The remainders spread the orbits without random numbers, so each run looks the same. Radii
    // go from 58 to 64, clear of the planet's 50. Ship 13 gets radius 62.5, speed 0.43 radians per
    // second, phase 7.93 and tilt 4.81.
    ships_.push_back({&ship->transform(), 58 + (i % 5) * 1.5f, 0.25f + (i % 7) * 0.03f, i * 0.61f, i * 0.37f});
  }
  for (int i = 0; i < 500; ++i) {
    GameObject* shot = MakeObject(w, "Shot" + std::to_string(i), Vector3::zero());
    MeshRenderer* r = AddMesh(shot, "Capsule", i % 2 ? Color(1, 0.5f, 0.3f) : Color(0.4f, 0.8f, 1));
    r->material.emission = i % 2 ? Color(0.8f, 0.3f, 0.1f) : Color(0.2f, 0.5f, 0.9f);
    shot->transform().SetLocalScale({0.25f, 0.6f, 0.25f});
    // Shots circle at 55 to 63 units and at 0.6 to 0.8 radians per second, faster than any ship.
    // The tilt repeats after 40 shots, so they share 40 orbit planes; shot 100 has radius 56 and
    // tilt 7.4.
    shots_.push_back({&shot->transform(), 55.0f + (i % 9), 0.6f + (i % 5) * 0.05f, i * 0.113f, (i % 40) * 0.37f});
  }
  for (int i = 0; i < 10; ++i) {
    // Ten steps of 0.63 radians make 6.3, about one full turn, so the bursts spread around the
    // planet.
    Vector3 at = OrbitPoint(57, i * 0.63f, i * 0.9f);
    AddBurst(MakeObject(w, "Explosion" + std::to_string(i), at), i % 2 ? Color(1, 0.5f, 0.1f, 0.9f) : Color(0.4f, 0.7f, 1, 0.9f),
             2.2f, 60);
  }
  BuildHud(true);
  // Ships and shots were created at the origin, inside the planet. This call moves them to their
  // orbits without waiting for the first regular Update.
  Update();
}

// ---------------------------------------------------------------- HUD
void RenderShowcase::BuildHud(bool full) {
  World& w = world();
  // The button paths bound below begin with this object's name, so "HUD" has to stay the same in
  // both places.
  GameObject* hud = CreateUiObject(w, "HUD");
  hud->AddComponent<Canvas>();
  const Color dim(0.8f, 0.85f, 0.95f, 1), panel(0.05f, 0.08f, 0.14f, 0.6f);
  ui::AddLabel(w, hud, "Title", 40, 24, 900, 80,
               "<color=#59B3FF>Zeph</color> front-end <color=orange>" + std::string(full ? "perf" : "test") + "</color>",
               56, Color::white())->fontStyle = FontStyle::Bold;
  ui::AddLabel(w, hud, "Subtitle", 42, 100, 900, 40, "planet, ship, beam, particles and a canvas", 28, dim);

  Slider* thrust = ui::AddSlider(ui::Corner(w, "ThrustSlider", hud, {0, 0}, 60, 80, 640, 28), 0, 100, false,
                                 Color(0.3f, 0.75f, 1, 1), Color::white());
  thrust->value = 65;
  ui::AddImage(&thrust->gameObject(), Color(1, 1, 1, 0.25f));

  Joystick* aim = ui::AddJoystick(ui::Corner(w, "RightJoystick", hud, {1, 0}, 80, 60, 260, 260),
                                  Color(1, 1, 1, 0.18f), Color(1, 1, 1, 0.55f));
  // Keys and pads drive the showcase's controls as they drive the game's.
  ControlBindings& keys = w.ctx<ControlBindings>();
  keys.BindAxis("Aim", aim->gameObject());
  // Builds one button with a cooldown sweep and a centred label; fill is the share of the circle
  // that the sweep covers, 0.4 being 40 percent.
  auto button = [&](const std::string& name, Vector2 corner, float x, float y, float fill, const std::string& label) {
    GameObject* b = ui::Corner(w, name, hud, corner, x, y, 140, 140);
    ui::AddImage(b, panel);
    b->AddComponent<Button>();
    GameObject* maskGo = ui::Node(w, "Cooldown", b, 0, 0, 140, 140);
    Image* mask = ui::AddImage(maskGo, Color(0.2f, 0.6f, 1, 0.55f));
    mask->imageType = ImageType::Filled;
    mask->fillMethod = zeph::FillMethod::Radial360;
    mask->fillOrigin = 2;
    mask->fillAmount = fill;
    // The mask covers the whole button, so it must not take the presses meant for the button
    // beneath it.
    mask->raycastTarget = false;
    ui::AddLabel(w, b, "Counter", 0, 0, 140, 140, label, 40, Color::white(), zeph::TextAnchor::MiddleCenter);
  };
  button("FirstSkillButton", {1, 0}, 400, 100, 0.4f, "1");
  keys.BindButton("Skill1", "HUD/FirstSkillButton");
  // The test scene's HUD ends here; what follows is extra load for the perf scene.
  if (!full) return;

  Joystick* move = ui::AddJoystick(ui::Corner(w, "LeftJoystick", hud, {0, 0}, 80, 160, 300, 300),
                                   Color(1, 1, 1, 0.18f), Color(1, 1, 1, 0.55f));
  keys.BindAxis("Move", move->gameObject());
  const char* names[] = {"SecondSkillButton", "ThirdSkillButton", "afterBurnerButton", "RLButton", "RRButton",
                         "RepairButton", "RechargeButton", "DashButton"};
  // Lays the buttons out in two rows of four above the first one, 160 apart for a size of 140. For
  // i = 5 that is x 560, y 420, fill 0.5 and label "7". For i = 0 the fill is 0, and UiAdapter
  // emits no quad for such a mask.
  for (int i = 0; i < 8; ++i)
    button(names[i], {1, 0}, 400 + static_cast<float>(i % 4) * 160, 100 + static_cast<float>(1 + i / 4) * 160,
           0.1f * i, std::to_string(i + 2));
  // Actions pair with names by index, so the two orders must agree: entry 2 binds Afterburner to
  // HUD/afterBurnerButton. Seven actions meet eight names, which leaves DashButton without a
  // binding here.
  const char* actions[] = {"Skill2", "Skill3", "Afterburner", "RollLeft", "RollRight", "Repair", "Recharge"};
  for (int i = 0; i < 7; ++i) keys.BindButton(actions[i], std::string("HUD/") + names[i]);
  const char* bars[] = {"healthSlider", "energySlider"};
  for (int i = 0; i < 2; ++i) {
    Slider* s = ui::AddSlider(ui::Corner(w, bars[i], hud, {0, 1}, 60, 170 + i * 50.0f, 520, 24), 0, 100, false,
                              i ? Color(0, 0.4f, 1, 1) : Color(0.68f, 0.96f, 0.39f, 1), Color(1, 1, 1, 0));
    s->value = 80 - i * 25;
  }
  const char* readouts[][2] = {{"goldText", "12,480 G"}, {"mineralText", "Mineral 340"}, {"metalText", "Metal 95"},
                               {"popDisplay", "Population 1,204"}, {"objectiveText", "Enemies Left: 7"},
                               {"blueText", "Blue lives 3"}, {"redText", "Red lives 2"}};
  for (int i = 0; i < 7; ++i)
    ui::AddLabel(w, hud, readouts[i][0], 1400, 24 + i * 44.0f, 480, 40, readouts[i][1], 30, dim, zeph::TextAnchor::MiddleRight);
  const char* feed[] = {"<color=#4D66FF>Ana</color> splashed <color=#FF6680>Bo</color>",
                        "<color=#FF6680>Cy</color> splashed <color=#4D66FF>Dee</color>",
                        "<color=#4D66FF>Eli</color> splashed <color=#FF6680>Fox</color>",
                        "<color=red>Our cargo ship has been destroyed!</color>"};
  for (int i = 0; i < 4; ++i) ui::AddLabel(w, hud, "KillFeed" + std::to_string(i), 40, 300 + i * 45.0f, 800, 40, feed[i], 30, Color::white());
}

// ---------------------------------------------------------------- motion
void RenderShowcase::Update() {
  time_ += world().time().deltaTime;
  // Six degrees per second, one turn a minute. The reference yields null once the planet is gone,
  // and the spin is then skipped.
  if (Transform* p = planet_.get()) p->SetRotation(Quaternion::Euler(0, time_ * 6, 0));
  // Places a mover at its angle for the current time and turns it towards a point slightly further
  // along the orbit, with up pointing away from the planet. The lead must not be 0, or there would
  // be no direction to look in; a positive one faces the way of travel, as the speeds are
  // positive.
  auto place = [&](const Mover& m, float lead) {
    Transform* t = m.t.get();
    if (!t || m.radius <= 0) return;
    float a = m.phase + time_ * m.speed;
    Vector3 p = OrbitPoint(m.radius, a, m.tilt);
    Vector3 ahead = OrbitPoint(m.radius, a + lead, m.tilt);
    t->SetPosition(p);
    t->SetRotation(Quaternion::LookRotation(ahead - p, p.normalized()));
  };
  for (const Mover& m : ships_) place(m, 0.05f);
  for (const Mover& m : shots_) place(m, 0.02f);
  // The test scene's ship drifts, so its trail shows.
  if (kind == ShowcaseKind::Test && !ships_.empty())
    if (Transform* s = ships_[0].t.get()) s->Translate({0, 0, 6 * world().time().deltaTime}, Space::Self);
}

}  // namespace zeph::render
