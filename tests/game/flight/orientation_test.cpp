/*
 * Exercises two components that overwrite a transform's rotation: one holds the rotation noted on
 * its first frame while the parent turns, the other gives tagged bodies inside a trigger box the
 * box's own rotation. The first acts once a frame, so its tests turn an object, run a frame and
 * then look. The second depends on physics overlaps, so its test runs a few steps before
 * comparing.
 */
#include <gtest/gtest.h>

#include "game/flight/orientation_controller.h"
#include "game/flight/reorient.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "support/test_world.h"

namespace zeph {
namespace {

using OrientationTest = test::WorldTest;

TEST_F(OrientationTest, KeepsTheParentsStartingLocalRotationWhateverTheParentDoes) {
  GameObject* ship = world.CreateGameObject("Ship");
  ship->transform().SetLocalRotation(Quaternion::Euler(0, 45, 0));
  GameObject* marker = world.CreateGameObject("Marker");
  marker->transform().SetParent(&ship->transform(), false);
  auto* keep = marker->AddComponent<OrientationController>();
  Frames(1);
  EXPECT_EQ(keep->m_relativeRotation, Quaternion::Euler(0, 45, 0));
  for (Vector3 e : {Vector3(0, 90, 0), Vector3(30, 10, 80), Vector3(-60, 200, 5)}) {
    ship->transform().SetRotation(Quaternion::Euler(e));
    Frames(1);
    EXPECT_EQ(marker->transform().rotation(), Quaternion::Euler(0, 45, 0));
  }
  keep->m_useRelativeRotation = false;
  // Read while the marker still stands at the held rotation under the last parent pose. With the
  // hold off this local rotation stays as it is, and the world rotation becomes parent times
  // local.
  const Quaternion local = marker->transform().localRotation();
  ship->transform().SetRotation(Quaternion::Euler(0, 10, 0));
  Frames(1);
  EXPECT_EQ(marker->transform().rotation(), Quaternion::Euler(0, 10, 0) * local) << "turns with the parent again";
}

TEST_F(OrientationTest, WithoutAParentItKeepsItsOwnRotation) {
  GameObject* go = world.CreateGameObject("Free");
  go->transform().SetRotation(Quaternion::Euler(10, 20, 30));
  go->AddComponent<OrientationController>();
  Frames(1);
  go->transform().SetRotation(Quaternion::identity());
  Frames(1);
  EXPECT_EQ(go->transform().rotation(), Quaternion::Euler(10, 20, 30));
}

TEST_F(OrientationTest, AReorientZoneTurnsTheShipsInside) {
  GameObject* zone = world.CreateGameObject("Zone");
  zone->transform().SetRotation(Quaternion::Euler(0, 90, 20));
  auto* box = zone->AddComponent<BoxCollider>();
  box->isTrigger = true;
  box->size = {20, 20, 20};
  zone->AddComponent<Reorient>();
  struct Case {
    const char* tag;
    Vector3 at;
    bool turned;
  };
  // The box reaches 10 units each way and its corners about 17.3 from the centre, so the first
  // three ships are inside however it is turned and the one at 40 is outside. The third shows that
  // position alone is not enough: the tag counts too.
  const Case cases[] = {{"Team1", {1, 0, 0}, true},
                        {"Team2", {0, 2, 0}, true},
                        {"Untagged", {0, 0, 3}, false},
                        {"Team1", {40, 0, 0}, false}};  // outside
  std::vector<GameObject*> ships;
  for (const Case& c : cases) {
    GameObject* s = world.CreateGameObject("Ship");
    s->SetTag(c.tag);
    s->transform().SetPosition(c.at);
    auto* rb = s->AddComponent<Rigidbody>();
    rb->useGravity = false;
    s->AddComponent<SphereCollider>();
    ships.push_back(s);
  }
  world.Run(3, 0.02f);
  for (size_t i = 0; i < ships.size(); ++i) {
    SCOPED_TRACE(i);
    const Quaternion q = ships[i]->transform().rotation();
    if (cases[i].turned)
      EXPECT_EQ(q, zone->transform().rotation());
    else
      EXPECT_EQ(q, Quaternion::identity());
  }
}

}  // namespace
}  // namespace zeph
