// The cargo escort in a headless World: the allied ship's drift, glide, hold and following of
// the player; the mission sequence of destinations, supply drops and victory on its timetable;
// the ambush release.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../combat/combat_fixture.h"
#include "game/ai/allied_ship_ai.h"
#include "game/ai/cargo_mission.h"
#include "game/ui/system_message.h"
#include "game/ui/text_to_speech.h"
#include "platform/core/log.h"
#include "platform/physics/rigidbody.h"
#include "platform/ui/text.h"

namespace zeph {
namespace {

// Builds ships, drop zones, message text and speech in a bare world and checks the escort against
// the clock. A test lays out its objects, then advances time through Play, which steps the world
// and files new message lines and speech under the world time at which they came. The Find helpers
// search those records, which grow through the whole test, so they return the first match. Zones
// start switched off; a test opens them by hand or leaves that to CargoTargets, which also sends
// the ship from one to the next.
class CargoTest : public test::CombatTest {
 protected:
  // The warp template has to be registered before a ship leaves, because RTB makes an instance of
  // it. The text object must exist and be linked to the message component before the first Play,
  // which reads it every frame.
  CargoTest() {
    world.templates().Add("TestWarp", nlohmann::json{{"name", "TestWarp"}}, "test");
    GameObject* host = world.CreateGameObject("SystemMessage");
    notice = host->AddComponent<SystemMessage>();
    noticeText = world.CreateGameObject("NoticeText")->AddComponent<Text>();
    notice->systemText = noticeText;
    world.CreateGameObject("TTS")->AddComponent<TextToSpeech>();
  }

  // A cargo ship at `at` facing +z: a rigid body without gravity and a trigger hit box.
  AlliedShipAI* Cargo(Vector3 at, GameObject* destination = nullptr) {
    GameObject* go = world.CreateGameObject("Cargo");
    go->SetTag("VIP");
    go->transform().SetPosition(at);
    auto* rb = go->AddComponent<Rigidbody>();
    rb->useGravity = false;
    // Physics contacts cannot turn the body, so a change of heading in these tests comes from the
    // ship's own steering.
    rb->freezeRotation = true;
    go->AddComponent<SphereCollider>()->isTrigger = true;
    auto* ai = go->AddComponent<AlliedShipAI>();
    ai->isCargo = true;
    // These are units a second when gliding. Drifting gives 2 * 57 * 0.02 = 2.28, well under the
    // maximum of 10, so the limit does not disturb the measured speeds.
    ai->moveSpeed = 2;
    ai->maxSpeed = 10;
    ai->warpPrefab = TemplateRef{"TestWarp"};
    // Without a destination the ship gets its target later: the player when nothing else directs
    // it, or destination 0 when a CargoTargets is in the world.
    ai->TargetLocation = destination;
    return ai;
  }
  // A closed destination: a drop zone with its marker and supply-drop effect.
  GameObject* Destination(const std::string& name, Vector3 at, float radius = 12) {
    GameObject* go = world.CreateGameObject(name);
    go->SetTag("DropZone");
    go->transform().SetPosition(at);
    // The radius decides whether a ship held 10 units short is taken. With the default of 12 it is
    // already inside; with 4 it stays outside and the zone never interferes.
    auto* zone = go->AddComponent<SphereCollider>();
    zone->isTrigger = true;
    zone->radius = radius;
    go->AddComponent<DetectCargoArrival>();
    // The order in which the children are attached matters: the marker is child 0 of the zone, the
    // ring child 0 and the effect child 1 of the marker. Effect finds the supply drop by these
    // positions.
    GameObject* marker = world.CreateGameObject("Marker");
    marker->transform().SetParent(&go->transform(), false);
    world.CreateGameObject("Ring")->transform().SetParent(&marker->transform(), false);
    GameObject* effect = world.CreateGameObject("SupplyDrop");
    effect->transform().SetParent(&marker->transform(), false);
    // The effect is switched off by itself, so opening the zone does not show it; it has to be
    // turned on separately when the drop starts.
    effect->SetActive(false);
    go->SetActive(false);
    return go;
  }
  // Walks by child index and checks no bounds, so it works only for objects laid out by
  // Destination.
  GameObject* Effect(GameObject* destination) {
    return &destination->transform().children()[0]->children()[1]->gameObject();
  }

  // Frames of 1/50 s (one physics step each) with the messages and spoken lines they bring.
  struct Said {
    // The time is taken after the frame has run, so it can be up to one frame of 0.02 s later than
    // the event. For speech the line is the complete log line, not just the spoken words.
    float at;
    std::string line;
  };
  void Play(float seconds) {
    // Adding a half rounds to the nearest frame, so a product that lands just below a whole number
    // does not lose one: 2.9 s gives 145 frames. A negative duration runs none.
    const int frames = static_cast<int>(seconds * 50 + 0.5f);
    for (int i = 0; i < frames; ++i) {
      const std::string before = noticeText->text;
      const int spoken = log.Count("Speaking \"");
      world.Run(1, 0.02f);
      const float t = world.time().time;
      // Only growth counts as a new message, and the old text is taken to be the start of the new
      // one. A frame in which the text is cleared or shortened records nothing.
      if (noticeText->text != before && noticeText->text.size() > before.size()) {
        std::string added = noticeText->text.substr(before.size());
        // Splits the added tail at line breaks and drops empty pieces. If "A" becomes "A\nB", the
        // tail is "\nB": the first break yields an empty piece, then "B" is stored.
        size_t start = 0;
        while (start < added.size()) {
          size_t end = added.find('\n', start);
          if (end == std::string::npos) end = added.size();
          if (end > start) shown.push_back({t, added.substr(start, end - start)});
          start = end + 1;
        }
      }
      // The scan runs over the whole log and keeps overwriting, so the newest spoken line remains.
      // A frame adds at most one speech entry, even if several lines were spoken in it.
      if (log.Count("Speaking \"") > spoken)
        for (const LogLine& l : log.lines())
          if (l.text.find("Speaking \"") != std::string::npos) lastSpoken = l.text;
      if (log.Count("Speaking \"") > spoken) spoken_.push_back({t, lastSpoken});
    }
  }
  // Needs the exact line. The pointer leads into the vector, so it can dangle once a later Play
  // adds a message; read what you need from it first.
  const Said* FindShown(const std::string& text) const {
    for (const Said& s : shown)
      if (s.line == text) return &s;
    return nullptr;
  }
  // Matches a part of the line, because the stored log line has more around the spoken words. The
  // pointer has the same short life as that of FindShown.
  const Said* FindSpoken(const std::string& text) const {
    for (const Said& s : spoken_)
      if (s.line.find(text) != std::string::npos) return &s;
    return nullptr;
  }

  LogCapture log;
  SystemMessage* notice = nullptr;
  Text* noticeText = nullptr;
  std::vector<Said> shown, spoken_;
  std::string lastSpoken;
};

// The ship starts 60 units away and has to cover 60 - 22 = 38 of them. The 30 s run leaves time
// for that at moveSpeed 2 and then shows that it stays there.
TEST_F(CargoTest, WithoutADestinationItFollowsThePlayerAndStops22Short) {
  GameObject* player = world.CreateGameObject("Player");
  player->SetTag("Team1");
  player->transform().SetPosition({0, 0, 60});
  AlliedShipAI* ai = Cargo({0, 0, 0});
  Play(0.1f);
  EXPECT_EQ(ai->TargetLocation.get(), player);
  EXPECT_FLOAT_EQ(ai->targetDistance, AlliedShipAI::kFollowDistance);
  Play(30);
  EXPECT_NEAR(Vector3::Distance(ai->transform().position(), player->transform().position()), 22, 0.1f);
}

// The small radius of 4 keeps the zone from pulling the ship in, so the final 10 units come from
// the ship's own hold. The same ship is watched first with the target closed, then open.
TEST_F(CargoTest, AClosedDestinationDriftsForwardThenTheOpenOneIsGlidedToAndHeld) {
  GameObject* dest = Destination("Dest", {40, 0, 20}, 4);
  AlliedShipAI* ai = Cargo({0, 0, 0}, dest);
  auto* rb = ai->GetComponent<Rigidbody>();
  Play(1);
  // Drifting: thrust along its forward axis, curving about its up axis by d.z * moveSpeed deg/s.
  EXPECT_NEAR(rb->velocity().magnitude(), 2 * 57 * 0.02f, 1e-3);
  EXPECT_GT(ai->transform().position().z, 1.5f);
  const Vector3 heading = ai->transform().forward();
  EXPECT_GT(heading.x, 0.0f) << "curved towards +x (d.z > 0)";
  dest->SetActive(true);
  Play(0.1f);
  const Vector3 toDest = (dest->transform().position() - ai->transform().position()).normalized();
  EXPECT_GT(Vector3::Dot(ai->transform().forward(), toDest), 0.999f) << "faces the open destination at once";
  // Taken after the first frames of gliding, so the turn towards the target is over. Two seconds
  // at 2 units a second must then shorten the distance by 4.
  const float before = ai->distance;
  Play(2);
  EXPECT_NEAR(before - ai->distance, 4, 0.15f) << "glides at moveSpeed";
  // The trip began about 44.7 units away and ends at 10, so less than 35 units remain, some 17 s
  // of gliding. The rest of the 40 s shows that the hold lasts.
  Play(40);
  EXPECT_NEAR(Vector3::Distance(ai->transform().position(), dest->transform().position()), 10, 0.1f)
      << "10 units short (the zone's trigger is out of reach)";
  EXPECT_EQ(rb->velocity(), Vector3::zero()) << "held at zero velocity within 10 units";
}

// The destination is open and 50 units off, so without the order to stay the ship would glide up
// to 10 units further in the 5 s. The position is compared exactly for that reason.
TEST_F(CargoTest, AfterPrepareForRtbItStaysUntilRtbLeavesTheWarpEffect) {
  GameObject* dest = Destination("Dest", {0, 0, 50});
  dest->SetActive(true);
  AlliedShipAI* ai = Cargo({0, 0, 0}, dest);
  Play(1);
  ai->prepareforRTB();
  const Vector3 at = ai->transform().position();
  Play(5);
  EXPECT_EQ(ai->transform().position(), at);
  ai->RTB();
  EXPECT_FALSE(ai->gameObject().activeSelf());
  // The effect is found by the template's name and must stand where the ship was when it was
  // switched off.
  GameObject* warp = world.Find("TestWarp");
  ASSERT_NE(warp, nullptr);
  EXPECT_EQ(warp->transform().position(), at);
}

TEST_F(CargoTest, TheShipAnnouncesItsArrivalAfter3Seconds) {
  Cargo({0, 0, 0});
  Play(2.9f);
  EXPECT_TRUE(shown.empty());
  Play(0.2f);
  ASSERT_NE(FindShown("Our cargo ship has arrived, defend it from the enemy interceptors."), nullptr);
  EXPECT_NE(FindSpoken("Cargo has arrived, we need protection from the enemy interceptors"), nullptr);
}

// Three destinations 30 units apart on a line: the whole sequence on its timetable.
TEST_F(CargoTest, ThreeDestinationsOpenOnTheirTimetableAndTheLastDropSendsTheShipHome) {
  std::vector<GameObject*> dests;
  for (int i = 0; i < 3; ++i) dests.push_back(Destination("Dest" + std::to_string(i), {0, 0, 12.0f + 30 * i}));
  GameObject* manager = world.CreateGameObject("DropZoneManager");
  manager->SetTag("DropZoneManager");
  auto* mission = manager->AddComponent<CargoTargets>();
  for (GameObject* d : dests) mission->cargoTargetDestinations.emplace_back(d);
  GameObject* guards = world.CreateGameObject("Guards1");
  guards->SetActive(false);
  // Entries match destinations by index: nothing for 0, the guards for 1. The list is shorter than
  // the three destinations, so the last one has no entry at all.
  mission->cargoTargetGuards = {nullptr, guards};  // the first destination opens alone
  AlliedShipAI* ai = Cargo({0, 0, 0});
  ai->moveSpeed = 4;
  auto* rb = ai->GetComponent<Rigidbody>();
  rb->SetVelocity(Vector3::zero());
  Play(0.1f);
  EXPECT_EQ(ai->TargetLocation.get(), dests[0]) << "directed to destination 0 at once";
  // Together with the 0.1 s before, this reaches 34.9 s; the next 0.2 s cross the opening at 35 s.
  // Most time checks here straddle their moment in this way.
  Play(34.8f);
  EXPECT_FALSE(dests[0]->activeSelf());
  Play(0.2f);
  EXPECT_TRUE(dests[0]->activeSelf()) << "opens at 35 s";
  // It drifted forward until 10 units short of the closed destination and was held there, inside
  // the zone's reach: the zone takes it as it opens.
  Play(2);
  const Said* reached = FindShown("Our cargo ship has reached its destination.");
  ASSERT_NE(reached, nullptr);
  EXPECT_NEAR(reached->at, 35 + 2, 0.1f);
  const Said* commence = FindShown("Commence supply drop.");
  ASSERT_NE(commence, nullptr);
  EXPECT_FLOAT_EQ(reached->at, commence->at);
  // The wait is worked out from the recorded arrival, not from the start of the test, so earlier
  // rounding does not shift the check. It stops 0.1 s before the 15 s are over.
  Play(reached->at + 15 - world.time().time - 0.1f);
  EXPECT_EQ(FindShown("Move to next destination."), nullptr);
  Play(0.2f);
  const Said* next = FindShown("Move to next destination.");
  ASSERT_NE(next, nullptr) << "the drop lasts 15 s after its 2 s start";
  EXPECT_NE(FindSpoken("Cargo ship moving to next destination"), nullptr);
  EXPECT_FALSE(dests[0]->activeSelf()) << "served and switched off";
  // The index moves on as soon as the drop ends, although the next zone opens only 15 s later.
  EXPECT_EQ(mission->ctr, 1);
  Play(next->at + 15 - world.time().time - 0.1f);
  EXPECT_FALSE(dests[1]->activeSelf());
  EXPECT_FALSE(guards->activeSelf());
  Play(0.2f);
  EXPECT_TRUE(dests[1]->activeSelf()) << "the next destination opens 15 s after the drop";
  EXPECT_TRUE(guards->activeSelf()) << "with its guards";
  EXPECT_EQ(ai->TargetLocation.get(), dests[1]);
  // Long enough for both remaining trips, each with its drop of 17 s, and for the departure. The
  // index ends at 2, the last destination, because the final drop ends the mission instead of
  // advancing it.
  Play(300);
  EXPECT_EQ(mission->ctr, 2);
  const Said* done = FindShown("Mission accomplished, return to base.");
  ASSERT_NE(done, nullptr);
  EXPECT_NE(FindSpoken("Mission accomplished, returning to base"), nullptr);
  EXPECT_FALSE(ai->gameObject().activeSelf()) << "left through the warp";
  ASSERT_NE(world.Find("TestWarp"), nullptr);
  // Every destination served exactly one arrival: three drops.
  int drops = 0;
  for (const Said& s : shown) drops += s.line == "Commence supply drop.";
  EXPECT_EQ(drops, 3);
}

TEST_F(CargoTest, InADropZoneTheShipIsPulledToTheCentreAndHeldFor17Seconds) {
  GameObject* dest = Destination("Dest", {0, 0, 14});
  GameObject* manager = world.CreateGameObject("DropZoneManager");
  manager->SetTag("DropZoneManager");
  auto* mission = manager->AddComponent<CargoTargets>();
  mission->cargoTargetDestinations.emplace_back(dest);
  AlliedShipAI* ai = Cargo({0, 0, 0});
  dest->SetActive(true);  // open at once: the release at 35 s finds it open
  Play(0.1f);
  // Set after the first frames, in which the ship gets its target. Left at the usual 10 units, the
  // glide would end short of the centre.
  ai->targetDistance = 1;  // glide all the way in
  float entered = -1;
  // One frame at a time, for at most 20 s, so the entry time is known to within 0.02 s; the later
  // checks count from it.
  for (int i = 0; i < 50 * 20 && entered < 0; ++i) {
    Play(0.02f);
    if (dest->GetComponent<DetectCargoArrival>()->triggered) entered = world.time().time;
  }
  ASSERT_GT(entered, 0);
  Play(1);
  const float pulled = Vector3::Distance(ai->transform().position(), dest->transform().position());
  EXPECT_LT(pulled, 3) << "pulled in at up to 8 units a second";
  // This brings the total to 2.05 s after the entry, just past the 2 s start of the drop. The 15 s
  // that follow end just past 17 s.
  Play(1.05f);
  EXPECT_TRUE(ai->unloading);
  EXPECT_TRUE(Effect(dest)->activeSelf());
  const Said* reached = FindShown("Our cargo ship has reached its destination.");
  ASSERT_NE(reached, nullptr);
  EXPECT_NEAR(reached->at - entered, 2, 0.03f);
  Play(15);
  EXPECT_FALSE(ai->unloading);
  EXPECT_FALSE(dest->activeSelf()) << "a zone serves one arrival";
  EXPECT_FALSE(Effect(dest)->activeSelf());
  EXPECT_EQ(FindShown("Move to next destination."), nullptr) << "one destination: straight to the victory";
  EXPECT_NE(FindShown("Mission accomplished, return to base."), nullptr);
}

TEST_F(CargoTest, AnAmbushReleasesItsFourHiddenShips4SecondsAfterTheCargoComesAndGoes3Later) {
  GameObject* level = world.CreateGameObject("Level");
  GameObject* trigger = world.CreateGameObject("Ambush");
  trigger->transform().SetParent(&level->transform(), false);
  trigger->transform().SetPosition({0, 0, 30});
  auto* zone = trigger->AddComponent<SphereCollider>();
  zone->isTrigger = true;
  zone->radius = 5;
  trigger->AddComponent<DetectCargoProximity>();
  // Weak references rather than plain pointers, because the trigger is destroyed during the test
  // and a check must be able to ask whether an object still exists.
  std::vector<Ref<GameObject>> hidden;
  GameObject* other = world.CreateGameObject("Marker");
  other->transform().SetParent(&trigger->transform(), false);
  for (int i = 0; i < 4; ++i) {
    GameObject* s = world.CreateGameObject("Raider" + std::to_string(i));
    // The layer is what sets the ambushers apart from the other child, which keeps its default
    // layer and therefore stays with the trigger.
    s->SetLayer(DetectCargoProximity::kAmbushLayer);
    s->transform().SetParent(&trigger->transform(), false);
    s->SetActive(false);
    hidden.emplace_back(s);
  }
  Ref<GameObject> otherRef(other);
  GameObject* dest = Destination("Dest", {0, 0, 60});
  dest->SetActive(true);
  AlliedShipAI* ai = Cargo({0, 0, 0}, dest);
  ai->moveSpeed = 10;
  float entered = -1;
  for (int i = 0; i < 50 * 10 && entered < 0; ++i) {
    Play(0.02f);
    // The zone's radius of 5 plus 0.5 for the ship's own hit box. At 10 units a second the ship
    // crosses to the far side in about 1.1 s, so the release 4 s later does not depend on it
    // staying inside.
    if (Vector3::Distance(ai->transform().position(), trigger->transform().position()) < 5 + 0.5f)
      entered = world.time().time;
  }
  ASSERT_GT(entered, 0);
  Play(3.8f);
  for (auto& s : hidden) EXPECT_FALSE(s->activeSelf());
  Play(0.4f);
  for (auto& s : hidden) {
    EXPECT_TRUE(s->activeSelf());
    EXPECT_EQ(s->transform().parent(), &level->transform()) << "left the trigger for its parent";
  }
  EXPECT_EQ(otherRef->transform().parent(), &trigger->transform());
  // Now 7.3 s after the entry, past 4 + 3. The raiders survive only because they were moved to the
  // level first; destroying the trigger takes its remaining children with it.
  Play(3.1f);
  EXPECT_FALSE(otherRef) << "the trigger and its other child are gone";
  for (auto& s : hidden) EXPECT_TRUE(s);
}

}  // namespace
}  // namespace zeph
