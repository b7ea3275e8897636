// Flight figures: ships flown over the planet by a scripted left stick, afterburner and roll
// buttons, headless. One timed iteration is one frame of 0.02 s holding exactly one physics
// step: the ships' input (Update), flight rules (FixedUpdate), the physics step, gravity
// (LateUpdate) and the buttons' cooldowns. "ship_step" is the time per ship per physics step;
// the target for 60 ships is under 25 us.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "game/flight/faux_gravity_attractor.h"
#include "game/flight/faux_gravity_body_player.h"
#include "game/flight/fixed_button.h"
#include "game/common/ship_hooks.h"
#include "game/flight/third_person_input.h"
#include "game/flight/zeph_input.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "platform/ui/joystick.h"
#include "platform/ui/rect_transform.h"

namespace zeph {
namespace {

constexpr float kDt = 0.02f;
constexpr int kWarmSteps = 100;  // past the start-up second: gravity holds every ship

// Plenty of energy: the afterburner fires whenever its cooldown allows.
class BenchHealth : public Component, public ShipHealthHooks {
 public:
  int energy = 1000000;
  int GetEnergy() const override { return energy; }
  void VeskDischarge(int amount) override { energy -= amount; }
  void SetHitCapsuleEnabled(bool) override {}
  void SetStartingValues(int, int, int) override {}
  void SetHealthBarColor(Color) override {}
};

FixedButton* MakeButton(World& w, Transform& parent, const char* name, Vector2 at) {
  GameObject* go = CreateUiObject(w, name, &parent);
  RectTransformOf(*go)->sizeDelta = {100, 100};
  RectTransformOf(*go)->anchoredPosition = at;
  go->AddComponent<Image>();
  for (const char* child : {"Frame", "Icon", "Mask"}) {
    Image* img = CreateUiObject(w, child, &go->transform())->AddComponent<Image>();
    img->raycastTarget = false;
    img->imageType = ImageType::Filled;
  }
  return go->AddComponent<FixedButton>();
}

struct FlightScene {
  explicit FlightScene(int ships) : world(Options()), scope(world) {
    GameObject* planet = world.CreateGameObject("Planet");
    planet->AddComponent<SphereCollider>()->radius = 70;
    planet->AddComponent<FauxGravityAttractor>()->gravityenabled = true;

    world.ctx<EventSystem>().SetScreenSize({1920, 1080});
    GameObject* root = CreateUiObject(world, "Controls");
    root->SetActive(false);
    RectTransformOf(*root)->Stretch();
    root->AddComponent<Canvas>();
    GameObject* area = CreateUiObject(world, "LeftJoystick", &root->transform());
    RectTransformOf(*area)->sizeDelta = {300, 300};
    RectTransformOf(*area)->anchoredPosition = {-600, -200};
    area->AddComponent<Image>();
    GameObject* knob = CreateUiObject(world, "Handle", &area->transform());
    RectTransformOf(*knob)->sizeDelta = {100, 100};
    stick = area->AddComponent<Joystick>();
    stick->handle = RectTransformOf(*knob);
    stick->deadZone = 0;
    auto* input = root->AddComponent<ZephInput>();
    input->LeftJoystick = stick;
    input->RLButton = rollLeft = MakeButton(world, root->transform(), "RollLeftButton", {300, 0});
    input->RRButton = rollRight = MakeButton(world, root->transform(), "RollRightButton", {450, 0});
    input->afterBurnerButton = burner = MakeButton(world, root->transform(), "AfterBurnerButton", {600, 0});
    root->SetActive(true);

    Random& r = world.random();
    for (int i = 0; i < ships; ++i) {
      const Vector3 up = r.onUnitSphere();
      const Quaternion heading = Quaternion::AngleAxis(r.Range(0.0f, 360.0f), up) *
                                 Quaternion::FromToRotation(Vector3::up(), up);
      GameObject* go = world.CreateGameObject("Ship");
      go->transform().SetPositionAndRotation(up * 78.5f, heading);
      auto* rb = go->AddComponent<Rigidbody>();
      rb->drag = 0.5f;
      rb->useGravity = false;
      rb->freezeRotation = true;
      auto* capsule = go->AddComponent<CapsuleCollider>();
      capsule->radius = 1.5f;
      capsule->height = 6;
      capsule->direction = CapsuleDirection::Z;
      go->AddComponent<FauxGravityBodyPlayer>()->SetEnabled(false);
      go->AddComponent<BenchHealth>();
      controllers.push_back(go->AddComponent<ThirdPersonInput>());
    }
    world.Tick(kDt);  // layout, then the stick can be pressed
    const Rect& rect = RectTransformOf(*area)->worldRect();
    centre = rect.center();
    radius = rect.width * 0.5f;
    world.ctx<EventSystem>().PointerDown(0, centre);
    for (int i = 0; i < kWarmSteps; ++i) Step();
  }

  static World::Options Options() {
    World::Options o;
    o.settingsPath = ":memory:";
    return o;
  }

  // The script, in 4 s phases: push, push and turn right, turn left, pull back, then again;
  // the afterburner and the rolls are pressed now and then.
  void Script() {
    static const Vector2 kPhases[] = {{0, 1}, {0.8f, 0.6f}, {-1, 0}, {0, -1}, {0.3f, 0.95f}};
    const int phase = (step / 200) % 5;
    const Vector2 axis = kPhases[phase];
    world.ctx<EventSystem>().PointerMove(0, centre + axis * radius);
    burner->Pressed = step % 500 == 10;
    rollLeft->Pressed = step % 330 == 50;
    rollRight->Pressed = step % 330 == 200;
  }
  void Step() {
    Script();
    world.Tick(kDt);
    ++step;
  }

  World world;
  World::Scope scope;
  Joystick* stick = nullptr;
  FixedButton* rollLeft = nullptr;
  FixedButton* rollRight = nullptr;
  FixedButton* burner = nullptr;
  std::vector<ThirdPersonInput*> controllers;
  Vector2 centre;
  float radius = 1;
  int step = 0;
};

void BM_FlyShips(benchmark::State& state) {
  const int ships = static_cast<int>(state.range(0));
  FlightScene scene(ships);
  for (auto _ : state) scene.Step();
  // Still skimming the planet after the run.
  float worst = 0;
  for (ThirdPersonInput* s : scene.controllers)
    worst = std::max(worst, std::fabs(s->transform().position().magnitude() - 79));
  state.counters["ship_step"] = benchmark::Counter(static_cast<double>(state.iterations()) * ships,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["max_band_error"] = worst;
}
BENCHMARK(BM_FlyShips)->Arg(60)->Arg(1)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zeph

BENCHMARK_MAIN();
