// The story ship's jumps back to base in the real game: at the start of a mission, after its
// victory (the chase camera waits at the base), and the replayed mission whose camera follows the
// ship again; mission 10's gate takes the ship to the far side of the planet.
#include <gtest/gtest.h>

#include <string>

#include "game/flight/cameras/smooth_follow.h"
#include "game/flight/third_person_input.h"
#include "game/flow/game_manager.h"
#include "game/flow/game_world.h"
#include "game/flow/level_manager.h"
#include "game/flow/mission.h"
#include "platform/physics/rigidbody.h"
#include "game/world/teleporter.h"
#include "support/scenario_steps.h"
#include "support/ui_driver.h"

namespace zeph {
namespace {

namespace ui = test::ui;

class WarpScenario : public test::ScenarioTest {
 protected:
  SmoothFollow* Chase() { return world().Find("CameraAnchor")->GetComponent<SmoothFollow>(); }
  Transform* ShipCameraTarget() {
    return gm().storyPlayer->GetComponent<ThirdPersonInput>()->cameraTarget.get();
  }
  Teleporter* Jumper() { return gm().storyPlayer->GetComponent<Teleporter>(); }
};

TEST_F(WarpScenario, AfterAVictoryTheCameraWaitsAtTheBaseAndAReplayFollowsTheShipAgain) {
  OpenLevelMap();
  StartToHangar();
  test::LaunchFromHangar(world(), gm());
  EXPECT_EQ(Chase()->target.get(), ShipCameraTarget()) << "the chase camera follows after the start's jump";
  for (GameObject* t : world().FindGameObjectsWithTag("Team2")) world().Destroy(t);
  world().Run(1);
  ASSERT_EQ(gm().gameState, GameState::GAMEEND);
  // "Return to Base" 1 s in, the jump 4 s later.
  ASSERT_TRUE(RunUntil([&] { return Jumper()->teleporting; }, 6));
  EXPECT_FALSE(Chase()->target);
  GameObject* base = world().Find("WarpAreaTeam1");
  ASSERT_TRUE(RunUntil([&] { return Shown(gm().victoryPanel); }, 3));
  // Set down 1.5 s after the jump began, it flies on for the 0.5 s until its engine stops.
  EXPECT_LT(Vector3::Distance(gm().storyPlayer->transform().position(), base->transform().position()), 8);
  EXPECT_LT(Vector3::Distance(world().Find("CameraAnchor")->transform().position(),
                              base->transform().GetChild(0)->position()),
            0.01f);
  gm().RestartGame();
  world().Run(2);
  ASSERT_TRUE(ui::Click(world(), "Canvas/LevelSelectPanel/StartButton"));
  ASSERT_TRUE(RunUntil([&] { return gm().gameStarted; }, 4));
  world().Run(1);
  EXPECT_EQ(Chase()->target.get(), ShipCameraTarget()) << "the replayed mission's camera follows the ship";
}

TEST_F(WarpScenario, MissionTensGateTakesTheShipToTheFarSideAndTheCameraFollows) {
  OpenLevelMap();
  LevelManager* lm = LevelManager::Instance(world());
  int mission = -1;
  for (int i = 0; i < static_cast<int>(lm->missions().size()); ++i)
    if (lm->missions()[static_cast<size_t>(i)]->level.name == "Level10") mission = i;
  ASSERT_GE(mission, 0);
  gm().SetLevel(mission);
  gm().StartGame();
  ASSERT_TRUE(RunUntil([&] { return Shown(gm().inventoryPanel); }, 5));
  test::LaunchFromHangar(world(), gm());
  GameObject* gate = world().Find("Level10/WarpGate");
  GameObject* exit = world().Find("Level10/WarpExit");
  ASSERT_NE(gate, nullptr);
  ASSERT_NE(exit, nullptr);
  ASSERT_FALSE(Jumper()->teleporting);
  // The ship flies into the gate.
  gm().storyPlayer->GetComponent<Rigidbody>()->SetPosition(gate->transform().position());
  ASSERT_TRUE(RunUntil([&] { return Jumper()->teleporting; }, 0.2f));
  EXPECT_FALSE(Chase()->target);
  world().Run(96);  // 1.6 s
  EXPECT_LT(Vector3::Distance(gm().storyPlayer->transform().position(), exit->transform().position()), 2);
  EXPECT_LT(Vector3::Distance(world().Find("CameraAnchor")->transform().position(),
                              exit->transform().GetChild(0)->position()),
            0.01f)
      << "the camera came to the exit's camera point";
  ASSERT_TRUE(RunUntil([&] { return !Jumper()->teleporting; }, 1.5f));
  EXPECT_EQ(Chase()->target.get(), ShipCameraTarget()) << "the chase camera takes the ship on the far side";
}

}  // namespace
}  // namespace zeph
