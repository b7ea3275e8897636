// Shared pieces of the flight controller's tests: the on-screen controls the controller reads,
// a ship health that keeps the energy the afterburner spends, and a ship built in code.
#pragma once

#include <gtest/gtest.h>

#include <string>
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
#include "platform/render/components/animator.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/joystick.h"
#include "platform/ui/rect_transform.h"
#include "support/test_world.h"
#include "support/ui_driver.h"

namespace zeph::test {

// The ship health's side of the flight controller: energy paid for the afterburner and the hit
// capsule switched off during rolls.
class FlightTestHealth : public Component, public ShipHealthHooks {
 public:
  int energy = 100;
  bool hitCapsule = true;
  std::vector<int> discharged;
  int GetEnergy() const override { return energy; }
  void VeskDischarge(int amount) override {
    energy -= amount;
    discharged.push_back(amount);
  }
  void SetHitCapsuleEnabled(bool enabled) override { hitCapsule = enabled; }
  void SetStartingValues(int, int, int e) override { energy = e; }
  void SetHealthBarColor(Color) override {}
};

// The skills' side: counts the resets.
class FlightTestSkills : public Component, public AbilityManagerHooks {
 public:
  int resets = 0;
  void ResetAbilities() override { ++resets; }
  void Disable(float) override {}
};

// The afterburner trail's side: what it was told, in order.
class FlightTestTrail : public Component, public AfterburnerTrail {
 public:
  std::vector<bool> calls;
  void Activate() override { calls.push_back(true); }
  void Deactivate() override { calls.push_back(false); }
};

// The left joystick (no dead zone, so the axes read what the test holds) and the afterburner
// and roll buttons, published through ZephInput.
struct FlightControls {
  Joystick* left = nullptr;
  FixedButton* rollLeft = nullptr;
  FixedButton* rollRight = nullptr;
  FixedButton* afterBurner = nullptr;
};

inline FixedButton* MakeFlightButton(World& w, Transform& parent, const std::string& name, Vector2 at) {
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

inline FlightControls MakeFlightControls(World& w) {
  ui::SetScreen(w, 1920, 1080);
  FlightControls c;
  GameObject* root = CreateUiObject(w, "Controls");
  root->SetActive(false);
  RectTransformOf(*root)->Stretch();
  root->AddComponent<Canvas>();
  GameObject* stick = CreateUiObject(w, "LeftJoystick", &root->transform());
  RectTransformOf(*stick)->sizeDelta = {300, 300};
  RectTransformOf(*stick)->anchoredPosition = {-600, -200};
  stick->AddComponent<Image>();
  GameObject* knob = CreateUiObject(w, "Handle", &stick->transform());
  RectTransformOf(*knob)->sizeDelta = {100, 100};
  c.left = stick->AddComponent<Joystick>();
  c.left->handle = RectTransformOf(*knob);
  c.left->deadZone = 0;
  c.rollLeft = MakeFlightButton(w, root->transform(), "RollLeftButton", {300, 0});
  c.rollRight = MakeFlightButton(w, root->transform(), "RollRightButton", {450, 0});
  c.afterBurner = MakeFlightButton(w, root->transform(), "AfterBurnerButton", {600, 0});
  ZephInput* z = root->AddComponent<ZephInput>();
  z->LeftJoystick = c.left;
  z->RLButton = c.rollLeft;
  z->RRButton = c.rollRight;
  z->afterBurnerButton = c.afterBurner;
  root->SetActive(true);
  return c;
}

// Holds the left stick at (h, v); (0, 0) lets go of it.
inline void HoldStick(World& w, Vector2 axis) {
  if (axis == Vector2{0, 0}) {
    ui::Release(w);
    return;
  }
  ASSERT_TRUE(ui::MoveJoystick(w, "Controls/LeftJoystick", axis));
}

// A ship at position with a rigid body (no drag, so speeds are exact), a hit capsule, a player
// gravity body left off for the controller to switch on, the test health and the controller.
inline ThirdPersonInput* MakeShip(World& w, Vector3 position, Quaternion rotation = Quaternion::identity(),
                                  bool withAnimator = true) {
  GameObject* go = w.CreateGameObject("Ship");
  go->transform().SetPositionAndRotation(position, rotation);
  auto* rb = go->AddComponent<Rigidbody>();
  rb->drag = 0;
  rb->useGravity = false;
  rb->freezeRotation = true;
  auto* capsule = go->AddComponent<CapsuleCollider>();
  capsule->radius = 1.5f;
  capsule->height = 6;
  capsule->direction = CapsuleDirection::Z;
  go->AddComponent<FauxGravityBodyPlayer>()->SetEnabled(false);
  go->AddComponent<FlightTestHealth>();
  go->AddComponent<FlightTestSkills>();
  if (withAnimator) {
    GameObject* model = w.CreateGameObject("Model");
    model->transform().SetParent(&go->transform(), false);
    model->AddComponent<Animator>()->preset = AnimatorPreset::Ship;
  }
  return go->AddComponent<ThirdPersonInput>();
}

inline float Yaw(Quaternion from, Quaternion to) {
  const Vector3 up = from * Vector3::up();
  return Vector3::SignedAngle(from * Vector3::forward(), to * Vector3::forward(), up);
}

}  // namespace zeph::test
