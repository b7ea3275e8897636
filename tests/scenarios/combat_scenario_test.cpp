// Combat in the real mission 1, played through the UI: the player's ship is fed from its
// ShipHealth on the HUD, the afterburner pays from it, and a careless pilot who hovers next to
// the enemy fighter is shot down and loses the mission.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "game/combat/ship_health.h"
#include "game/ai/enemy_ai.h"
#include "game/combat/weapon_controller.h"
#include "game/flight/third_person_input.h"
#include "game/flow/game_manager.h"
#include "game/flow/game_world.h"
#include "game/ui/player_gui_ref.h"
#include "platform/render/controls/control_bindings.h"
#include "platform/ui/slider.h"
#include "support/scenario_steps.h"
#include "support/test_world.h"
#include "support/ui_driver.h"

namespace zeph {
namespace {

using test::GameWorld;
namespace ui = test::ui;

// Fights in the first mission with the real ship, HUD and enemies. SetUp passes the first-run
// notice, the map and the hangar, waits for the three Team2 objects, and keeps raw pointers to the
// player's ship and its ShipHealth, which are valid only while that ship exists in the world. The
// tests then act through buttons, control bindings or direct damage and compare the ship's own
// numbers with the HUD sliders. The directory is declared before the world so that the world is
// destroyed first.
class CombatScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    g = std::make_unique<GameWorld>((dir.path() / "zeph.sqlite").string());
    ASSERT_TRUE(g->Boot());
    ASSERT_NO_FATAL_FAILURE(test::AgreeOnFirstRun(world(), gm()));
    ASSERT_NO_FATAL_FAILURE(test::StartToHangar(world(), gm()));
    ASSERT_TRUE(ui::Click(world(), "Canvas/MenuMusic/InventoryPanel/ResumeButton"));
    ASSERT_TRUE(RunUntil([&] { return world().FindGameObjectsWithTag("Team2").size() == 3; }, 3));
    ship = gm().storyPlayer.get();
    ASSERT_NE(ship, nullptr);
    health = ship->GetComponent<ShipHealth>();
    ASSERT_NE(health, nullptr);
  }
  World& world() { return g->world; }
  GameManager& gm() { return *g->gm(); }
  static bool Shown(const Ref<GameObject>& go) { return test::Shown(go); }
  bool RunUntil(const std::function<bool()>& pred, float seconds) { return test::RunUntil(world(), pred, seconds); }
  float HudHull() { return PlayerGUIRef::Instance(world())->healthSlider->value; }
  float HudEnergy() { return PlayerGUIRef::Instance(world())->energySlider->value; }

  test::TempDir dir;
  std::unique_ptr<GameWorld> g;
  GameObject* ship = nullptr;
  ShipHealth* health = nullptr;
};

TEST_F(CombatScenario, TheHudBarsFollowTheShipAndTheAfterburnerPaysFromIt) {
  // The bar is a percentage of the starting value: 50 left of 200 must show as 25.
  EXPECT_FLOAT_EQ(HudHull(), 100.0f * health->currentHealth / health->startingHealth);
  const int energy = health->GetEnergy();
  // One burst costs 30, so the ship must hold more than that for the full price to be taken.
  ASSERT_GT(energy, 30);
  ASSERT_TRUE(ui::Hold(world(), "Canvas/PlayerPanel/AfterBurnerButton", 0.2f));
  EXPECT_EQ(health->GetEnergy(), energy - 30);
  EXPECT_NEAR(HudEnergy(), 100.0f * (energy - 30) / health->startingEnergy, 0.01f);
  // The share that gets through the armour is worked out before the hit, so the expected hull does
  // not come from the result being tested.
  const int hull = health->DamageVSArmor(60);  // the hero's armour takes its share
  EXPECT_LT(hull, 60);
  const float before = health->currentHealth;
  health->TakeDamage(60, 0);
  EXPECT_NEAR(HudHull(), 100.0f * (before - hull) / health->startingHealth, 0.01f);
}

TEST_F(CombatScenario, KeysAndPadsAimAndFireThroughTheRightStick) {
  auto* guns = ship->GetComponent<WeaponController>();
  ASSERT_NE(guns, nullptr);
  // Without a shot prefab in the mount, a count of zero shots would say nothing about the input.
  ASSERT_FALSE(guns->Weapons[0].m_shotPrefab.empty()) << "the equipment filled the mounts";
  ControlInput in;
  in.aim = {1, 0};  // IJKL's "L", or a pad's right stick pushed right
  // The input stays in force until it is replaced, so one call steers the whole second that
  // follows.
  world().ctx<ControlBindings>().SetInput(in);
  world().RunSeconds(1);
  EXPECT_GT(guns->shotsSpawned(), 0);
  EXPECT_NEAR(guns->Weapons[0].m_cannonRot->localEulerAngles().y, 90, 1) << "both turrets turned right";
  world().ctx<ControlBindings>().SetInput(ControlInput{});
  // The half second lets fire that is already under way run out before the count is taken.
  world().RunSeconds(0.5f);
  const int fired = guns->shotsSpawned();
  world().RunSeconds(1);
  EXPECT_EQ(guns->shotsSpawned(), fired) << "let go: no more triggers";
}

TEST_F(CombatScenario, ACarelessPilotNextToTheFighterIsShotDownAndLoses) {
  GameObject* gunner = nullptr;
  for (GameObject* t : world().FindGameObjectsWithTag("Team2"))
    if (auto* ai = t->GetComponent<EnemyAI>(); ai && ai->isInterceptor) gunner = t;
  ASSERT_NE(gunner, nullptr);
  // Hovering 12 units beside the fighter wherever it flies, at flight height, the engine off.
  auto* pilot = ship->GetComponent<ThirdPersonInput>();
  // The cross product gives a direction at right angles to the fighter's position, and the sum is
  // scaled back to distance 79 from the origin. A fighter at (79, 0, 0) gives (79, -12, 0), which
  // becomes about (78.1, -11.9, 0).
  auto hover = [&] {
    const Vector3 at = gunner->transform().position();
    const Vector3 beside = (at + Vector3::Cross(at, {0, 0, 1}).normalized() * 12).normalized() * 79;
    pilot->TurnOffEngine();
    ship->transform().SetPosition(beside);
  };
  bool died = false;
  // At 60 frames a second this allows 90 seconds of game time. The ship is put back beside the
  // fighter on each frame until it dies, so it cannot drift out of range.
  for (int i = 0; i < 90 * 60 && !died; ++i) {
    if (!health->isDead) hover();
    world().Run(1);
    died = health->isDead;
  }
  ASSERT_TRUE(died) << "the fighter's shots wore the hull down";
  EXPECT_FALSE(Shown(gm().gameOverPanel)) << "the game-over panel comes 2 s after the death";
  // The limit leaves 0.2 s of slack over the delay of 2 s.
  ASSERT_TRUE(RunUntil([&] { return Shown(gm().gameOverPanel); }, 2.2f));
  EXPECT_TRUE(gm().gameOver);
  EXPECT_EQ(world().time().timeScale, 0.0f);
  EXPECT_FLOAT_EQ(HudHull(), 0);
}

}  // namespace
}  // namespace zeph
