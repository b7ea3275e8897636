// Flying the first mission with the main scene's real controls and HUD: the mission is started
// through the menus, the left joystick is held forward by a pointer as a thumb would, and the
// ship, the bars, the gold readout, the chase camera and the hold buttons are checked as the
// player sees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "game/flight/cameras/smooth_follow.h"
#include "game/flight/fixed_button.h"
#include "game/flight/third_person_input.h"
#include "game/flight/zeph_input.h"
#include "game/flow/game_manager.h"
#include "game/common/ship_hooks.h"
#include "game/flow/game_world.h"
#include "game/flow/hud_controls.h"
#include "game/ui/player_gui_ref.h"
#include "platform/core/log.h"
#include "platform/ui/graphic.h"
#include "platform/ui/joystick.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "support/scenario_steps.h"
#include "support/test_world.h"
#include "support/ui_driver.h"

namespace zeph {
namespace {

using test::GameWorld;
namespace ui = test::ui;

const std::string kPanel = "Canvas/PlayerPanel/";

using test::Shown;

class FlightHudScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    g = std::make_unique<GameWorld>();
    ASSERT_TRUE(g->Boot());
    ASSERT_NO_FATAL_FAILURE(StartFirstMission());
  }
  World& world() { return g->world; }
  GameManager& gm() { return *g->gm(); }

  bool RunUntil(const std::function<bool()>& pred, float seconds) { return test::RunUntil(world(), pred, seconds); }

  // Start menu → Single Player → consent → level map → Start → the hangar's Launch.
  void StartFirstMission() {
    ASSERT_NO_FATAL_FAILURE(test::AgreeOnFirstRun(world(), gm()));
    ASSERT_NO_FATAL_FAILURE(test::StartToHangar(world(), gm()));
    ASSERT_NO_FATAL_FAILURE(test::LaunchFromHangar(world(), gm()));
    ASSERT_TRUE(gm().storyPlayer);
    ASSERT_TRUE(gm().PlanetSPInstance);
    hud = PlayerGUIRef::Instance(world());
    ASSERT_NE(hud, nullptr);
    ship = gm().storyPlayer->GetComponent<ThirdPersonInput>();
    ASSERT_NE(ship, nullptr);
    anchor = world().Find("CameraAnchor");
    ASSERT_NE(anchor, nullptr);
  }

  Vector3 ShipPos() { return gm().storyPlayer->transform().position(); }
  float Radius() { return (ShipPos() - gm().PlanetSPInstance->transform().position()).magnitude(); }

  std::unique_ptr<GameWorld> g;
  LogCapture log;
  PlayerGUIRef* hud = nullptr;
  ThirdPersonInput* ship = nullptr;
  GameObject* anchor = nullptr;
};

TEST_F(FlightHudScenario, StickForwardFliesOverThePlanetWithTheBarsAndTheChaseCamera) {
  // The display as the mission starts: full hull and energy, the gold, empty mining readouts,
  // the online screens, the map and the shop button hidden.
  ASSERT_TRUE(Shown(hud->healthSlider) && Shown(hud->healthImage));
  ASSERT_TRUE(Shown(hud->energySlider) && Shown(hud->energyImage));
  ASSERT_TRUE(Shown(hud->thrustSlider) && Shown(hud->thrustImage));
  EXPECT_EQ(hud->healthSlider->value, 100);
  EXPECT_EQ(hud->energySlider->value, 100);
  EXPECT_EQ(hud->healthImage->color, hud->fullHealthColor);
  EXPECT_EQ(hud->energyImage->color, hud->fullEnergyColor);
  ASSERT_TRUE(Shown(hud->UIgoldText));
  EXPECT_EQ(hud->UIgoldText->text, "100");
  EXPECT_EQ(hud->goldText->text, "100 G");
  EXPECT_EQ(hud->objectiveText->text.rfind("Enemies Left: ", 0), 0u) << hud->objectiveText->text;
  // The ship's stocks and the planet's population; no team scores.
  ASSERT_TRUE(hud->mineralText && hud->metalText && hud->popDisplay);
  EXPECT_EQ(hud->mineralText->text, "300");
  EXPECT_EQ(hud->metalText->text, "800");
  EXPECT_EQ(hud->popDisplay->text, "Population: 7,714,576,923");
  for (const Ref<Text>* t : {&hud->blueText, &hud->redText}) {
    ASSERT_TRUE(*t);
    EXPECT_EQ((*t)->text, "");
  }
  for (const Ref<GameObject>* o : {&hud->Victory, &hud->Defeat, &hud->TeleportMap, &hud->ShopButton}) {
    ASSERT_TRUE(*o);
    EXPECT_FALSE((*o)->activeInHierarchy()) << (*o)->name();
  }
  EXPECT_EQ(hud->planetsImage.size(), 3u);
  EXPECT_TRUE(hud->blueCaptureSlider && hud->redCaptureSlider);

  // The set-up put the chase camera on the ship (2 s after it started, before the hangar closed).
  SmoothFollow* follow = anchor->GetComponent<SmoothFollow>();
  ASSERT_NE(follow, nullptr);
  ASSERT_TRUE(follow->target);
  EXPECT_EQ(follow->target.get(), ship->cameraTarget.get());

  const Vector3 p0 = ShipPos();
  const Vector3 forward0 = gm().storyPlayer->transform().forward();
  const Vector3 anchor0 = anchor->transform().position();
  const float thrust0 = hud->thrustSlider->value;
  EXPECT_NEAR(thrust0, ship->forward_speed / ship->forward_max_speed * 100, 0.5f);
  EXPECT_LT(thrust0, 90) << "cruising, not at full speed yet";

  // Thumb on the left stick, pushed up (forward: throttle), for 2 s.
  ASSERT_TRUE(ui::MoveJoystick(world(), kPanel + "LeftJoystick", {0, 1}, 3));
  float rMin = 1e9f, rMax = 0, camMax = 0;
  for (int i = 0; i < 120; ++i) {
    world().Run(1);
    rMin = std::min(rMin, Radius());
    rMax = std::max(rMax, Radius());
    camMax = std::max(camMax, (anchor->transform().position() - ShipPos()).magnitude());
  }
  EXPECT_GT(ZephInput::GetAxis1V(world()), 0.9f);
  EXPECT_GE(rMin, 77.0f);
  EXPECT_LE(rMax, 81.0f);

  // Moved along its forward, not sideways: speed 470..870 commands are 9.4..17.4 u/s.
  const Vector3 moved = ShipPos() - p0;
  const float along = Vector3::Dot(moved, forward0);
  EXPECT_GT(along, 18.0f);
  EXPECT_LT((moved - forward0 * along).magnitude(), along * 0.5f);

  // Throttle up: the bar reads the new speed and turns toward the full-thrust colour.
  EXPECT_GT(hud->thrustSlider->value, thrust0 + 20);
  // (the throttle may overshoot the limit by one step's acceleration; the bar stops at 100)
  EXPECT_NEAR(hud->thrustSlider->value, std::min(100.0f, ship->forward_speed / ship->forward_max_speed * 100), 0.5f);
  EXPECT_GT(hud->thrustImage->color.b, 0.8f);

  // The chase camera kept up: it stays near the ship and travelled with it.
  EXPECT_LT(camMax, 40.0f);
  EXPECT_GT((anchor->transform().position() - anchor0).magnitude(), 18.0f);

  // Still showing; the thumb lets go and the stick centres.
  EXPECT_TRUE(Shown(hud->healthImage) && Shown(hud->energyImage) && Shown(hud->UIgoldText));
  ui::Release(world(), 3);
  EXPECT_EQ(ZephInput::GetAxis1V(world()), 0.0f);
}

// The roll-left button by path: the ship starts a roll, both roll buttons show the shared
// cooldown, and the ship slides 19 units a second to its left for the roll's 0.8 s.
TEST_F(FlightHudScenario, RollLeftButtonRollsTheShip) {
  const Vector3 start = ShipPos();
  const Vector3 right = gm().storyPlayer->transform().right();
  ASSERT_TRUE(ui::Hold(world(), kPanel + "RollLeftButton", 0.1f, 5));
  EXPECT_TRUE(ship->rollLeft);
  const ZephInputStatics& s = ZephInput::statics(world());
  for (const Ref<FixedButton>* b : {&s.RLButton, &s.RRButton}) {
    ASSERT_TRUE(*b);
    EXPECT_TRUE((*b)->skillUsed);
    EXPECT_EQ((*b)->coolDownTime, 5);
    EXPECT_GT((*b)->cooldownMask->fillAmount, 0.9f);
  }
  g->Seconds(1);
  EXPECT_FALSE(ship->rollLeft) << "a roll lasts 0.8 s";
  // Flying on meanwhile moves it along its forward, not its x axis; the planet's curve makes the
  // chord a little shorter than the 15.2 units slid.
  EXPECT_NEAR(Vector3::Dot(ShipPos() - start, right), -15.2f, 1.0f);
  EXPECT_GE(Radius(), 77);
  EXPECT_LE(Radius(), 81);
}

// Skill 1 (the default Energy Shield) pressed by path: the ship pays its energy and the HUD's
// energy bar drops by the same share at once.
TEST_F(FlightHudScenario, ASkillUseDrainsTheEnergyBar) {
  auto* health = gm().storyPlayer->GetComponent<ShipHealthHooks>();
  ASSERT_NE(health, nullptr);
  ASSERT_TRUE(hud->energySlider);
  const int before = health->GetEnergy();
  ASSERT_GT(before, 40);
  EXPECT_EQ(hud->energySlider->value, 100);
  ASSERT_TRUE(ui::Press(world(), kPanel + "AbilityButtons/FirstSkillButton", 2));
  ui::Release(world(), 2);
  const int after = health->GetEnergy();
  EXPECT_EQ(after, before - 40) << "the shield costs 40";
  EXPECT_NEAR(hud->energySlider->value, 100.0f * static_cast<float>(after) / static_cast<float>(before), 0.5f);
  EXPECT_EQ(ZephInput::GetAbilityButton(world(), 0)->counterText()->text, "18") << "the shield's cooldown";
}

// Each hold button of the panel as ZephInput publishes it: pressing it by path holds it, its
// cooldown mask is child 2 and empties with the cooldown, and the counters show their text.
TEST_F(FlightHudScenario, HoldButtonsArePublishedAndPressable) {
  struct Case {
    const char* path;
    std::function<FixedButton*()> published;
    std::function<bool()> down;
    const char* counter;
    std::function<bool(GameObject*)> partOnShip;  // the control's consumer is on the ship
  };
  World& w = world();
  auto always = [](GameObject*) { return true; };
  // A skill button shows when its slot holds a skill.
  auto skill = [](int slot) {
    return [slot](GameObject* ship) {
      const auto* skills = ship->GetComponent<AbilityManagerHooks>();
      return skills && skills->HasSkill(slot);
    };
  };
  auto health = [](GameObject* ship) { return ship->GetComponent<ShipHealthHooks>() != nullptr; };
  auto consumables = [](GameObject* ship) { return ship->GetComponent<ConsumableUseHooks>() != nullptr; };
  const ZephInputStatics& s = ZephInput::statics(w);
  const Case cases[] = {
      {"AbilityButtons/FirstSkillButton", [&] { return ZephInput::GetAbilityButton(w, 0); },
       [&] { return ZephInput::FirstSkillButtonDown(w); }, "", skill(0)},
      {"AbilityButtons/SecondSkillButton", [&] { return ZephInput::GetAbilityButton(w, 1); },
       [&] { return ZephInput::SecondSkillButtonDown(w); }, "", skill(1)},
      {"AbilityButtons/ThirdSkillButton", [&] { return ZephInput::GetAbilityButton(w, 2); },
       [&] { return ZephInput::ThirdSkillButtonDown(w); }, "", skill(2)},
      {"AfterBurnerButton", [&] { return ZephInput::GetAfterBurnerButton(w); },
       [&] { return ZephInput::AfterBurnerButtonDown(w); }, "", health},
      {"RollLeftButton", [&] { return s.RLButton.get(); }, [&] { return ZephInput::RLButtonDown(w); }, "", always},
      {"RollRightButton", [&] { return s.RRButton.get(); }, [&] { return ZephInput::RRButtonDown(w); }, "", always},
      {"RepairButton", [&] { return ZephInput::GetRepairButton(w); },
       [&] { return ZephInput::RepairButtonDown(w); }, "1", consumables},  // a fresh bag's repair kit
      {"RechargeButton", [&] { return s.RechargeButton.get(); },
       [&] { return ZephInput::RechargeButtonDown(w); }, "0", consumables},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    GameObject* go = ui::Find(w, kPanel + c.path);
    ASSERT_NE(go, nullptr);
    FixedButton* b = c.published();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(&b->gameObject(), go);
    ASSERT_TRUE(b->cooldownMask);
    EXPECT_EQ(&b->cooldownMask->gameObject(), &go->transform().GetChild(2)->gameObject());
    // The roll buttons' cooldown belongs to the rolls their presses start (the test above).
    const bool roll = b == s.RLButton.get() || b == s.RRButton.get();
    if (!roll) { EXPECT_EQ(b->cooldownMask->fillAmount, 0); }
    EXPECT_NE(b->iconImage(), nullptr);
    ASSERT_NE(b->counterText(), nullptr);
    EXPECT_EQ(b->counterText()->text, c.counter);

    GameObject* ship = ThirdPersonInput::LocalPlayerInstance(w);
    ASSERT_NE(ship, nullptr);
    if (!c.partOnShip(ship)) {
      // A control that would do nothing is not shown.
      EXPECT_FALSE(ui::IsPressable(w, kPanel + c.path)) << "shown though the ship lacks its part";
      continue;
    }
    ASSERT_TRUE(ui::Press(w, kPanel + c.path, 5));
    EXPECT_TRUE(b->Pressed);
    EXPECT_TRUE(c.down());
    ui::Release(w, 5);
    EXPECT_FALSE(b->Pressed);
    EXPECT_FALSE(c.down());
    if (roll) continue;
    // A skill button counts its cooldown down in whole seconds.
    const bool skillButton = std::string(c.path).rfind("AbilityButtons/", 0) == 0;
    b->StartCooldown(2);
    g->Seconds(0.5f);
    if (skillButton) { EXPECT_EQ(b->counterText()->text, "2"); }
    g->Seconds(0.5f);
    EXPECT_NEAR(b->cooldownMask->fillAmount, 0.5f, 0.05f);
    g->Seconds(1.1f);
    EXPECT_FALSE(b->skillUsed);
    EXPECT_EQ(b->cooldownMask->fillAmount, 0);
    if (skillButton) { EXPECT_EQ(b->counterText()->text, ""); }
  }
  // The consumable counters are the ones the consumables write.
  ZephInput::SetRepairButtonText(w, "2");
  EXPECT_EQ(ui::LabelText(w, kPanel + "RepairButton/Counter"), "2");

  // Pausing hides the controls and both sticks; the published buttons are let go.
  ASSERT_TRUE(ui::Press(w, kPanel + "RollLeftButton", 5));
  ASSERT_TRUE(ui::Click(w, kPanel + "PauseButton"));
  EXPECT_FALSE(ZephInput::RLButtonDown(w));
  EXPECT_FALSE(ui::IsPressable(w, kPanel + "LeftJoystick"));
  ui::Release(w, 5);
}

}  // namespace
}  // namespace zeph
