// A ship's jumps in one World: the return to base and its timetable, gate exits and team gates,
// refused requests, and the warp areas' hand-over to their attractor and camera zoom.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "game/flight/ship_setup.h"
#include "game/world/teleport_map.h"
#include "game/world/warp_area.h"
#include "game/world/warp_gate.h"
#include "platform/core/log.h"
#include "platform/engine/event.h"
#include "platform/physics/rigidbody.h"
#include "support/test_world.h"
#include "warp_fixture.h"

namespace zeph {
namespace {

// Runs the ship in a single offline World with steps of 0.05 s, so the tests can bracket each
// moment of a jump between two frame counts. Layers and templates are registered in the
// constructor because the objects made later are built from them.
class WarpTest : public test::WorldTest {
 protected:
  WarpTest() {
    content::DefineGameLayers(world);
    test::AddWarpTemplates(world);
  }
  void SetUp() override {
    // ASSERT_TRUE returns from the enclosing function, which a constructor does not allow, so the
    // switch to offline mode is made here. It lets the ship be instantiated through the net
    // service without a server.
    ASSERT_TRUE(world.ctx<NetService>().SetOfflineMode(true));
    Frames(1);
    scene = std::make_unique<test::WarpScene>(world);
  }
  // The team is set before the first frame runs, so the components already see it in their first
  // update. Callers get the ship back after exactly one frame of 0.05 s.
  Teleporter* Spawn(Vector3 at, int team = 1) {
    GameObject* go = world.ctx<NetService>().Instantiate("JumpShip", at, Quaternion::identity());
    EXPECT_NE(go, nullptr);
    go->GetComponent<ThirdPersonInput>()->team = team;
    Frames(1, 0.05f);
    return go->GetComponent<Teleporter>();
  }
  // Frames of 0.05 s until `seconds` more have passed.
  void Run(float seconds) { Frames(static_cast<int>(std::lround(seconds / 0.05f)), 0.05f); }
  Vector3 At(Teleporter* t) { return t->transform().position(); }
  // Builds a gate whose exits lie on a circle of radius 78 around the origin, where the planet is.
  // target and camtarget are filled in step: entry i of one belongs to entry i of the other.
  WarpGate* MakeGate(Vector3 at, int exits, bool teamonly = false, int team = 0) {
    GameObject* g = world.CreateGameObject("Gate");
    g->transform().SetPosition(at);
    auto* trigger = g->AddComponent<SphereCollider>();
    trigger->isTrigger = true;
    trigger->radius = 3;
    auto* gate = g->AddComponent<WarpGate>();
    gate->teamonly = teamonly;
    gate->team = team;
    gate->WarpSpeedFX = TemplateRef{"TestStreak"};
    for (int i = 0; i < exits; ++i) {
      GameObject* exit = world.CreateGameObject("Exit" + std::to_string(i));
      // Exits are 50 degrees apart, beginning at 40. Exit 1 is turned by 90 degrees and so lies at
      // (0, 0, 78).
      const float angle = 40.0f + 50.0f * static_cast<float>(i);
      // The same turn is used for the place and for the rotation, so the up axis of each exit
      // points away from the planet.
      exit->transform().SetPositionAndRotation(Quaternion::Euler(angle, 0, 0) * Vector3{0, 78, 0}, Quaternion::Euler(angle, 0, 0));
      GameObject* cam = world.CreateGameObject("ExitCamera" + std::to_string(i));
      // With false the camera point keeps its local offset and takes on the exit's place and turn,
      // as the bases' camera points do.
      cam->transform().SetParent(&exit->transform(), false);
      cam->transform().SetLocalPosition({0, 8, -22});
      gate->target.push_back(&exit->transform());
      gate->camtarget.push_back(&cam->transform());
    }
    return gate;
  }
  std::unique_ptr<test::WarpScene> scene;
};

TEST_F(WarpTest, ReturningToBaseFromAnywhereFollowsTheTimetable) {
  // The starts are an ordinary point, a point on the far side of the planet and one about 0.7
  // units from the base itself, where the ship must still go through the whole jump.
  const Vector3 starts[] = {{50, 40, 30}, {0, -60, -50}, {0, 78.5f, 0.5f}};
  for (const Vector3 start : starts) {
    // The heights 40, -60 and 78.5 differ, so a failure message tells which start it belongs to.
    SCOPED_TRACE(start.y);
    Teleporter* ship = Spawn(start);
    Run(2.1f);  // the ship's own camera set-up has pointed the chase camera at it
    ASSERT_TRUE(scene->follow->target);
    const Vector3 base = scene->base1->transform().position();
    const Vector3 cam = scene->camPoint(scene->base1).position();
    ship->ReturnToBase();
    EXPECT_TRUE(ship->teleporting);
    EXPECT_EQ(ship->phase(), Teleporter::Phase::Parked);
    // The parking spot is measured from the base's camera point, not from where the ship was, so
    // it is the same for all three starts.
    EXPECT_LT(Vector3::Distance(At(ship), cam + Vector3::up() * Teleporter::kParkDistance), 0.01f);
    EXPECT_FALSE(scene->follow->target) << "the chase camera lets go of the ship";
    EXPECT_EQ(test::CountNamed(world, "TestStreak"), 1) << "a streak where the ship was";
    ASSERT_NE(test::FindNamed(world, "TestStreak"), nullptr);
    EXPECT_LT(Vector3::Distance(test::FindNamed(world, "TestStreak")->transform().position(), start), 0.01f);
    EXPECT_EQ(test::CountNamed(world, "TestFlash"), 1);
    EXPECT_EQ(test::CountNamed(world, "TestGateFlash"), 1);

    // From here each step of the timetable is caught between two checks. The camera moves between
    // 0.65 and 0.75 s, the ship is set down between 1.40 and 1.55 s, and the jump ends between
    // 2.45 and 2.55 s.
    Run(0.65f);
    EXPECT_GT(Vector3::Distance(scene->anchor->transform().position(), cam), 1) << "the camera moves 0.7 s later";
    Run(0.1f);
    EXPECT_LT(Vector3::Distance(scene->anchor->transform().position(), cam), 0.01f);
    Run(0.65f);  // 1.4 s: still parked, and the planet's gravity leaves it there
    EXPECT_GT(Vector3::Distance(At(ship), base), 10000);
    Run(0.15f);  // 1.55 s: set down
    EXPECT_LT(Vector3::Distance(At(ship), base), 0.01f);
    EXPECT_EQ(ship->phase(), Teleporter::Phase::Placed);
    EXPECT_TRUE(ship->teleporting);
    // The departure used the same effect name, and FindNamed returns the first live match. Finding
    // it at the base therefore also shows that the earlier flash no longer comes first.
    ASSERT_NE(test::FindNamed(world, "TestFlash"), nullptr);
    EXPECT_LT(Vector3::Distance(test::FindNamed(world, "TestFlash")->transform().position(), base), 0.01f)
        << "the arrival flash";
    Run(0.9f);  // 2.45 s
    EXPECT_TRUE(ship->teleporting);
    Run(0.1f);  // 2.55 s
    EXPECT_FALSE(ship->teleporting);
    EXPECT_EQ(ship->phase(), Teleporter::Phase::Idle);
    EXPECT_FALSE(scene->follow->target) << "at a base the camera stays at the base's camera point";
    // The next start spawns a ship of its own, so this one has to go at once.
    world.DestroyImmediate(&ship->gameObject());
    // The next round expects exactly one of each effect, so those of this round must have run out
    // by then.
    Run(2);
  }
}

TEST_F(WarpTest, EachTeamReturnsToItsOwnBaseAndLeavingTheCameraKeepsItInPlace) {
  Teleporter* ship = Spawn({30, 30, 30}, 2);
  Run(2.1f);
  // Read after the ship's own camera set-up has had its 2.1 s, so that set-up is not mistaken for
  // a move made by the jump.
  const Vector3 anchorBefore = scene->anchor->transform().position();
  ship->ReturnToBaseLeaveCamera();
  // This is past the 0.7 s at which an ordinary return moves the camera and past the set-down, so
  // an anchor that has not moved by now was left alone.
  Run(1.55f);
  EXPECT_LT(Vector3::Distance(At(ship), scene->base2->transform().position()), 0.01f);
  EXPECT_LT(Vector3::Distance(scene->anchor->transform().position(), anchorBefore), 0.01f);
  // The second base is turned by 180 degrees about x, so its up axis points straight down and the
  // dot product with down is 1.
  EXPECT_NEAR(Vector3::Dot(ship->transform().up(), Vector3::down()), 1, 1e-4f) << "turned like the base";
  // The camera can be sent after the ship in a separate call. It goes to the base of the ship's
  // team, here the second one.
  ship->ReturnCameraToBase();
  Run(0.75f);
  EXPECT_LT(Vector3::Distance(scene->anchor->transform().position(), scene->camPoint(scene->base2).position()), 0.01f);
}

TEST_F(WarpTest, AGateNeverRepeatsItsLastExitUnlessTheRedrawDoes) {
  WarpGate* three = MakeGate({0, 0, 300}, 3);
  WarpGate* other = MakeGate({0, 0, -300}, 3);
  int repeats = 0, counts[3] = {0, 0, 0};
  // Starting from the world's own value lets the first draw be judged like the others, whatever
  // was chosen before.
  int last = WarpGate::lastindex(world);
  for (int i = 0; i < 900; ++i) {
    // The draws alternate between two gates, so a last exit kept per gate would give a different
    // number of repeats.
    const int l = (i % 2 ? three : other)->ChooseExit();  // the last exit is shared by every gate
    ASSERT_GE(l, 0);
    ASSERT_LT(l, 3);
    repeats += l == last;
    ++counts[l];
    last = l;
    EXPECT_EQ(WarpGate::lastindex(world), l);
  }
  // A repeat needs both draws to hit the last exit: about 1 in 9 (1 in 3 without the redraw).
  EXPECT_GT(repeats, 50);
  EXPECT_LT(repeats, 160);
  // An even choice gives each exit about 300 draws, so 200 is a loose lower limit that still
  // catches an exit being favoured or starved.
  for (int c : counts) EXPECT_GT(c, 200);
  // With one exit every redraw gives the same answer, so the gate must accept the repeat instead
  // of looking for another exit.
  WarpGate* single = MakeGate({300, 0, 0}, 1);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(single->ChooseExit(), 0);
}

TEST_F(WarpTest, AShipFlyingIntoAGateJumpsToItsExitAndTheCameraFollowsAgain) {
  // The gate's trigger has a radius of 3, so a ship spawned 20 units away starts outside it.
  WarpGate* gate = MakeGate({0, 78, 20}, 1);
  Teleporter* ship = Spawn({0, 78, 0});
  // Only one frame has run since the spawn, so the test gives the chase camera its target itself.
  // Otherwise the later check that the camera let go would prove nothing.
  scene->follow->target = ship->GetComponent<ThirdPersonInput>()->cameraTarget;
  // The body is put 1 unit from the gate's centre, well inside the trigger, so one frame is enough
  // to start the jump.
  ship->GetComponent<Rigidbody>()->SetPosition({0, 78, 19});
  Frames(1, 0.05f);
  ASSERT_TRUE(ship->teleporting) << "the gate's trigger started the jump";
  EXPECT_EQ(test::CountNamed(world, "TestStreak"), 1) << "the gate's streak at the entry";
  const Transform& exit = *gate->target[0];
  const Transform& cam = *gate->camtarget[0];
  Run(0.75f);
  EXPECT_LT(Vector3::Distance(scene->anchor->transform().position(), cam.position()), 0.01f);
  // Together with the 0.75 s above this makes 1.55 s, just after the set-down.
  Run(0.8f);
  EXPECT_LT(Vector3::Distance(At(ship), exit.position()), 0.05f);
  EXPECT_FALSE(scene->follow->target);
  // At 2.55 s the jump is over. The chase camera is given back at the end of the jump, not at the
  // set-down, where the target was still empty.
  Run(1.0f);
  EXPECT_FALSE(ship->teleporting);
  EXPECT_EQ(scene->follow->target.get(), ship->GetComponent<ThirdPersonInput>()->cameraTarget.get())
      << "with no warp area at the exit the chase camera takes the ship again";
}

TEST_F(WarpTest, ATeamOneShipEnteringATeamTwoGateStaysWhereItIs) {
  // The gate has two proper exits, so the difference in teams is what keeps the ship from jumping.
  MakeGate({0, 76, 20}, 2, true, 2);
  Teleporter* ship = Spawn({0, 76, 0}, 1);
  ship->GetComponent<Rigidbody>()->SetPosition({0, 76, 19});
  // The ship stays inside the trigger for ten frames, so a jump that began a little later would be
  // noticed too.
  Run(0.5f);
  EXPECT_FALSE(ship->teleporting);
  // The half unit leaves room for the pull of the planet; an exit would be much farther away.
  EXPECT_LT(Vector3::Distance(At(ship), {0, 76, 19}), 0.5f);
}

TEST_F(WarpTest, BadJumpRequestsAreRefusedLoggedOnceAndTheShipStays) {
  WarpGate* gate = MakeGate({0, 0, 300}, 1);
  const Vector3 exit = gate->target[0]->position();
  const Quaternion turn = gate->target[0]->rotation();
  const Vector3 cam = gate->camtarget[0]->position();
  // Comparisons with NaN come out false, so a check of the form "distance greater than limit"
  // would let such a position through. It needs a case of its own.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case { const char* what; Vector3 position; Quaternion rotation; Vector3 camposition; };
  // Each request spoils one part of a valid jump and leaves the others right, so position,
  // rotation and camera point are each shown to be checked.
  const Case cases[] = {
      {"no exit there", exit + Vector3{0, 0, 5}, turn, cam},
      {"another rotation", exit, Quaternion::Euler(0, 90, 0) * turn, cam},
      {"another camera point", exit, turn, cam + Vector3{40, 0, 0}},
      {"not a number", {nan, 0, 0}, turn, cam},
  };
  Teleporter* ship = Spawn({0, 78, 0});
  const Vector3 start = At(ship);
  // This capture spans all the cases, while the one inside the loop sees a single case. Both are
  // alive at once, and each receives the lines.
  LogCapture all;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    // The count belongs to the world and keeps growing, so each case compares it with its value
    // just before.
    const int before = Teleporter::refusals(world).count;
    EXPECT_FALSE(ship->Teleport(c.position, c.rotation, c.camposition));
    EXPECT_FALSE(ship->Teleport(c.position, c.rotation, c.camposition));
    // The same request arriving as a call from another client.
    ship->VeskRpcTeleportRequest(c.position, c.rotation, c.camposition, NetMessageInfo{7, nullptr, nullptr});
    ship->VeskRpcTeleportRequest(c.position, c.rotation, c.camposition, NetMessageInfo{7, nullptr, nullptr});
    // Every refused request counts, two made locally and two under actor 7, even when its log line
    // is held back as a repeat.
    EXPECT_EQ(Teleporter::refusals(world).count, before + 4);
    // At most 2 rather than exactly 2: the four cases together log 6 lines, not 8, so some case
    // adds fewer.
    EXPECT_LE(log.Count("refused"), 2) << "once per sender and reason";
    Run(0.2f);
    EXPECT_FALSE(ship->teleporting);
    EXPECT_LT(Vector3::Distance(At(ship), start), 0.5f);
  }
  // Three places asked for (one of them three times), each from the owner and from actor 7.
  EXPECT_EQ(all.Count("refused"), 6);
  // While parked: the second jump is refused and the first one goes on.
  ASSERT_TRUE(ship->Teleport(exit, turn, cam));
  // Taken straight after the jump starts, with no frame in between, so it is the parking spot
  // itself.
  const Vector3 parked = At(ship);
  const int before = Teleporter::refusals(world).count;
  // This asks for a real base with its own camera point, so the jump already under way is the
  // reason for the refusal.
  EXPECT_FALSE(ship->Teleport(scene->base1->transform().position(), Quaternion::identity(),
                              scene->camPoint(scene->base1).position()));
  ship->VeskRpcTeleportRequest(scene->base1->transform().position(), Quaternion::identity(),
                               scene->camPoint(scene->base1).position(), NetMessageInfo{7, nullptr, nullptr});
  EXPECT_EQ(Teleporter::refusals(world).count, before + 2);
  EXPECT_LT(Vector3::Distance(At(ship), parked), 0.01f);
  // No frame has run since the first jump began, so the usual 1.55 s still reaches the set-down. A
  // restarted or redirected jump would not be at this exit.
  Run(1.55f);
  EXPECT_LT(Vector3::Distance(At(ship), exit), 0.01f) << "the first jump lands where it was going";
}

// Adds a second attractor far from the planet, so a hand-over shows as a change from one pointer
// to another.
class WarpAreaTest : public WarpTest {
 protected:
  // A moon far from the planet, its attractor, and a warp area around it.
  WarpArea* MakeMoonArea(bool freeCam, bool insideBase = false) {
    GameObject* moon = world.CreateGameObject("Moon");
    moon->transform().SetPosition({0, 0, 1000});
    auto* a = moon->AddComponent<FauxGravityAttractor>();
    a->gravityenabled = true;
    moonAttractor = a;
    auto* trigger = moon->AddComponent<SphereCollider>();
    trigger->isTrigger = true;
    trigger->radius = 120;
    auto* area = moon->AddComponent<WarpArea>();
    area->attractor = a;
    area->freeCam = freeCam;
    area->insideBase = insideBase;
    return area;
  }
  // Moves the body in one go and runs one frame, which is enough for the area to notice the ship
  // entering or leaving.
  void MoveShip(Teleporter* ship, Vector3 to) {
    ship->GetComponent<Rigidbody>()->SetPosition(to);
    Frames(1, 0.05f);
  }
  // Null until MakeMoonArea has run; the world owns the object it points to.
  FauxGravityAttractor* moonAttractor = nullptr;
};

TEST_F(WarpAreaTest, EnteringHandsTheShipToTheAreasAttractorAndZoomsInToExactlySixteenDegrees) {
  WarpArea* area = MakeMoonArea(false);
  Teleporter* ship = Spawn({0, 78, 0});
  // Shows that the ship begins with the planet's attractor, without which the change below would
  // mean nothing.
  EXPECT_EQ(ship->GetComponent<FauxGravityBody>()->attractor.get(), scene->attractor);
  MoveShip(ship, {0, 78, 1000});
  EXPECT_EQ(ship->GetComponent<FauxGravityBody>()->attractor.get(), moonAttractor);
  EXPECT_TRUE(area->zoomIn);
  EXPECT_EQ(scene->follow->target.get(), ship->GetComponent<ThirdPersonInput>()->cameraTarget.get())
      << "the chase camera takes the ship";
  // 45 degrees at 20 per second: above 16 after 1.40 s, exactly 16 after about 1.45 s.
  Run(1.35f);
  EXPECT_GT(scene->camera->fieldOfView, 16);
  EXPECT_TRUE(area->zoomIn);
  Run(0.15f);
  // Compared exactly, because the last step has to stop on 16 itself rather than on the first
  // value beyond it.
  EXPECT_EQ(scene->camera->fieldOfView, 16.0f);
  EXPECT_FALSE(area->zoomIn);
}

TEST_F(WarpAreaTest, AnOrthographicCameraZoomsToItsOwnSizes) {
  scene->camera->orthographic = true;
  scene->camera->orthographicSize = 150;
  WarpArea* area = MakeMoonArea(false);
  // The flag is set by hand and no ship is spawned, so only the area's zooming is under test.
  area->zoomIn = true;
  // The zoom from 150 to 88 is 62 units and must be done within this second.
  Run(1);
  EXPECT_EQ(scene->camera->orthographicSize, 88.0f);
  EXPECT_FALSE(area->zoomIn);
  area->freeCam = true;
  area->zoomOut = true;
  // Zooming out from 88 to 180 is 92 units. It is still going after 1 s and done after 2 s, so its
  // speed lies between 46 and 92 units a second.
  Run(1);
  EXPECT_TRUE(area->zoomOut);
  Run(1);
  // Zooming out may end a little past its size, while zooming in has to hit 88 exactly.
  EXPECT_GE(scene->camera->orthographicSize, 180.0f);
  EXPECT_FALSE(area->zoomOut);
}

TEST_F(WarpAreaTest, AShipThatAlreadyHasTheAttractorChangesNothing) {
  // A base area is used because a hand-over there would also stop the engine, which gives the test
  // a second sign to look for.
  WarpArea* area = MakeMoonArea(false, true);
  Teleporter* ship = Spawn({0, 78, 1000});  // born inside: its nearest attractor is the moon's
  Frames(1);
  // The whole test rests on this: the ship must own the moon's attractor before it enters again.
  ASSERT_EQ(ship->GetComponent<FauxGravityBody>()->attractor.get(), moonAttractor);
  auto* flight = ship->GetComponent<ThirdPersonInput>();
  MoveShip(ship, {0, 0, 1400});  // out of the area and back in
  // Set while the ship is outside, so the coming entry is the one thing that could bring it back
  // to 0.
  flight->forward_speed = 300;
  MoveShip(ship, {0, 78, 1000});
  EXPECT_FALSE(area->zoomIn);
  EXPECT_EQ(flight->forward_speed, 300) << "no engine stop";
  // This is the angle the scene starts with, so no zoom has run at all.
  EXPECT_EQ(scene->camera->fieldOfView, 45.0f);
}

TEST_F(WarpAreaTest, ABaseAreaStopsTheEngineAndAFreeCameraAreaZoomsOutOnLeaving) {
  WarpArea* area = MakeMoonArea(true, true);
  Teleporter* ship = Spawn({0, 78, 0});
  auto* flight = ship->GetComponent<ThirdPersonInput>();
  flight->forward_speed = 300;
  // Starts well below 45, so the zoom out on leaving has a distance to cover.
  scene->camera->fieldOfView = 20;
  MoveShip(ship, {0, 78, 1000});
  EXPECT_EQ(flight->forward_speed, 0) << "inside a base the engine stops";
  EXPECT_FALSE(area->zoomIn) << "a free-camera area does not zoom in";
  MoveShip(ship, {0, 0, 1400});
  EXPECT_TRUE(area->zoomOut);
  // The 25 degrees from 20 to 45 must be covered in 1.5 s, so the zoom has to make at least about
  // 17 degrees a second.
  Run(1.5f);
  EXPECT_GE(scene->camera->fieldOfView, 45.0f);
  EXPECT_FALSE(area->zoomOut);
}

}  // namespace
}  // namespace zeph

namespace zeph {
namespace {

// The shipped gates: mission 10's and the online map's, each exit with its camera point.
TEST_F(WarpTest, EveryShippedGateLeadsToAKnownExitWithItsCameraPoint) {
  // The expected number of gates is part of each case, since the loop below would pass without
  // checking anything if a template held no gates.
  struct Case { const char* templ; size_t gates; };
  for (const Case c : {Case{"Level10", 1}, Case{"MatchWarpGates", 2}}) {
    SCOPED_TRACE(c.templ);
    GameObject* root = world.Instantiate(c.templ, Vector3::zero(), Quaternion::identity());
    ASSERT_NE(root, nullptr);
    Frames(1);
    const auto gates = root->GetComponentsInChildren<WarpGate>();
    EXPECT_EQ(gates.size(), c.gates);
    for (WarpGate* gate : gates) {
      ASSERT_FALSE(gate->target.empty());
      // The loop uses one index for both lists, so unequal lengths must end the test before it
      // reads past the shorter one.
      ASSERT_EQ(gate->target.size(), gate->camtarget.size());
      EXPECT_TRUE(gate->gameObject().CompareTag("WarpGate"));
      for (size_t i = 0; i < gate->target.size(); ++i) {
        ASSERT_TRUE(gate->target[i]);
        ASSERT_TRUE(gate->camtarget[i]);
        // Asks the teleporter itself whether it accepts this exit, with place, turn and camera
        // point taken from the live objects, as a jump would need them.
        EXPECT_TRUE(Teleporter::IsKnownDestination(world, gate->target[i]->position(), gate->target[i]->rotation(),
                                                   gate->camtarget[i]->position()));
        EXPECT_GT(Vector3::Distance(gate->target[i]->position(), gate->transform().position()), 20)
            << "an exit well away from its gate";
      }
    }
    // Removed at once, so the exits of this template cannot stand in for missing ones when the
    // next is checked against the same world.
    world.DestroyImmediate(root);
  }
}

TEST_F(WarpTest, TheTeleportMapsHomeButtonJumpsTheLocalShipToItsBaseAndClosesTheMap) {
  Teleporter* ship = Spawn({50, 40, 30});
  Run(2.1f);
  GameObject* map = world.CreateGameObject("TeleportMap");
  auto* chooser = map->AddComponent<TeleportMapChooser>();
  // The chooser is not told about the ship; it has to find the local player's teleporter by
  // itself.
  EXPECT_EQ(chooser->LocalTeleporter(), ship);
  std::string error;
  // Called by its text name, so a change to the method's or the component's name has to be made
  // here as well.
  ASSERT_TRUE(UiMethods::Call(*map, "TeleportMapChooser.GoToBase", "", error)) << error;
  EXPECT_FALSE(map->activeSelf()) << "a choice closes the map";
  EXPECT_EQ(ship->phase(), Teleporter::Phase::Parked);
  // The first choice closed the map, so it is opened again to imitate a second press during the
  // jump.
  map->SetActive(true);
  chooser->GoToBase();  // while the jump runs
  // The second press starts nothing, and the count stays at the one jump from the first.
  EXPECT_EQ(chooser->jumpsStarted(), 1);
  // The first jump still lands on time, so the second press did not restart or cancel it.
  Run(1.6f);
  EXPECT_LT(Vector3::Distance(At(ship), scene->base1->transform().position()), 0.01f);
}

}  // namespace
}  // namespace zeph
