// State streams: observed components written by the owner each send tick and read by the
// others; the transform-sync component gliding remote copies.
#include <gtest/gtest.h>

#include "net_test_support.h"
#include "platform/net/client/player.h"
#include "platform/net/client/transform_sync.h"

namespace zeph::test {
namespace {

// Two clients on one in-process relay. Ann creates the room and Bob joins it; the pump between the
// two steps lets the room come into being before Bob asks for a random one.
class StreamTest : public ::testing::Test {
 protected:
  StreamTest() : relay(LocalRelayServer::Create()), a(relay, "Ann"), b(relay, "Bob"), all{&a, &b} {
    for (Client* x : all) x->Connect(all);
    a.net.CreateRoom("Room 1234", 6);
    Pump(all);
    b.net.JoinRandomRoom();
    Pump(all);
  }
  template <class T>
  T* On(Client& x, int viewId) {
    // View ids are shared between clients but Find looks in the current world, so the scope
    // selects whose copy is returned. The result is null when that client has no such view or the
    // object has no T.
    World::Scope s(x.world);
    NetView* v = NetView::Find(viewId);
    return v ? v->gameObject().GetComponent<T>() : nullptr;
  }
  // Frames of 1/60 s for every client.
  void Seconds(float s) { Pump(all, static_cast<int>(s * 60 + 0.5f)); }
  // Declared before the clients because members are initialised in declaration order and both
  // clients are built from the relay.
  std::shared_ptr<LocalRelayServer> relay;
  Client a, b;
  std::vector<Client*> all;
};

TEST_F(StreamTest, TheOwnerWritesEachSendTickAndTheOthersRead) {
  GameObject* board = a.net.InstantiateRoomObject("Scoreboard", {}, Quaternion::identity());
  const int id = board->GetComponent<NetView>()->ViewID();
  Counter* mine = board->GetComponent<Counter>();
  mine->a = 3;
  mine->b = 2;
  mine->c = 1;
  Pump(all);
  Counter* copy = On<Counter>(b, id);
  ASSERT_NE(copy, nullptr);
  // Ticks may already have passed while the copy was being created, so the checks below compare
  // growth from here instead of totals.
  const int writes = mine->writes, reads = copy->reads;
  Seconds(1);
  EXPECT_GE(mine->writes - writes, 9);  // 10 per second of the 60 frames' clock
  EXPECT_LE(mine->writes - writes, 10);
  EXPECT_EQ(copy->reads - reads, mine->writes - writes) << "Unreliable: every tick travels";
  EXPECT_EQ(copy->writes, 0) << "the copy never writes";
  EXPECT_EQ(copy->a, 3);
  EXPECT_EQ(copy->c, 1);

  // At 20 per second a tick falls on every third of the 60 frames; the bound of 19 allows for
  // where the window starts.
  a.net.SetSerializationRate(20);
  const int w2 = mine->writes;
  Seconds(1);
  EXPECT_GE(mine->writes - w2, 19);
}

TEST_F(StreamTest, OnChangeSendsOnlyWhatChangedAndTheMasterWritesRoomObjects) {
  GameObject* board = a.net.InstantiateRoomObject("Scoreboard", {}, Quaternion::identity());
  NetView* view = board->GetComponent<NetView>();
  view->synchronization = ViewSynchronization::UnreliableOnChange;
  const int id = view->ViewID();
  Pump(all);
  Counter* copy = On<Counter>(b, id);
  ASSERT_NE(copy, nullptr);
  Seconds(1);
  EXPECT_EQ(copy->reads, 1) << "the first state, then nothing while it stays the same";
  // One changed field is enough to send the state again, and only once: reads goes from 1 to 2
  // over a full second of ticks.
  board->GetComponent<Counter>()->b = 7;
  Seconds(1);
  EXPECT_EQ(copy->reads, 2);
  EXPECT_EQ(copy->b, 7);

  // The new master writes the room object once the old one leaves.
  a.net.LeaveRoom(false);
  Pump(all);
  Seconds(0.5f);
  ASSERT_NE(On<NetView>(b, id), nullptr) << "room objects stay";
  EXPECT_TRUE(On<NetView>(b, id)->IsMine());
  EXPECT_GT(copy->writes, 0);
}

TEST_F(StreamTest, AnExplicitObservedListChoosesTheComponents) {
  GameObject* ship = a.net.Instantiate("Ship", {}, Quaternion::identity());
  NetView* view = ship->GetComponent<NetView>();
  Counter* counter = ship->AddComponent<Counter>();
  // Only the counter is listed, which leaves the ship's transform sync out of the stream.
  view->observed = {Ref<Component>(counter)};
  view->synchronization = ViewSynchronization::Unreliable;
  Pump(all);
  // Every copy is set up alike, since the stream is read in the order it was written.
  NetView* copyView = On<NetView>(b, view->ViewID());
  Counter* copyCounter = copyView->gameObject().AddComponent<Counter>();
  copyView->observed = {Ref<Component>(copyCounter)};
  // Moves the owner's ship so that the last check means something: the copy must stay at the
  // origin, where the ship was created.
  ship->transform().SetPosition({40, 0, 0});
  counter->a = 5;
  Seconds(1);
  EXPECT_GT(counter->writes, 0);
  EXPECT_GT(copyCounter->reads, 0);
  EXPECT_EQ(copyCounter->a, 5);
  EXPECT_EQ(On<NetView>(b, view->ViewID())->transform().position(), Vector3(0, 0, 0))
      << "the transform sync is not observed";
}

TEST_F(StreamTest, RemoteCopiesGlideToTheOwnersPoseAndJumpFarMoves) {
  GameObject* ship = a.net.Instantiate("Ship", {10, 0, 0}, Quaternion::identity());
  const int id = ship->GetComponent<NetView>()->ViewID();
  Seconds(0.2f);
  Transform& copy = On<NetView>(b, id)->transform();
  EXPECT_EQ(copy.position(), Vector3(10, 0, 0));

  ship->transform().SetPositionAndRotation({12, 0, 0}, Quaternion::Euler(0, 90, 0));
  // Frame by frame until the copy starts to move, then it must move steadily to the target.
  int frames = 0;
  // At 10 sends per second a tick comes about every 6 frames, so 30 frames are ample, and the cap
  // ends the loop if no state arrives.
  while (copy.position() == Vector3(10, 0, 0) && frames < 30) {
    Pump(all, 1);
    ++frames;
  }
  ASSERT_LT(frames, 30) << "a send tick arrived";
  float last = copy.position().x;
  EXPECT_GT(last, 10.0f);
  EXPECT_LT(last, 12.0f) << "glides, does not jump";
  for (int i = 0; i < 10; ++i) {
    Pump(all, 1);
    // Equality is allowed because the copy rests once it has reached the target, which it must do
    // within these ten frames, about 0.17 s.
    EXPECT_GE(copy.position().x, last);
    last = copy.position().x;
  }
  EXPECT_EQ(copy.position(), Vector3(12, 0, 0));
  EXPECT_EQ(copy.rotation(), Quaternion::Euler(0, 90, 0));

  ship->transform().SetPosition({500, 0, 0});
  frames = 0;
  // 13 lies just past the old pose at 12, so the loop stops on the first frame that moves the copy
  // noticeably. A glide would then be somewhere short of 500 and fail the check below.
  while (copy.position().x < 13 && frames < 30) {
    Pump(all, 1);
    ++frames;
  }
  EXPECT_EQ(copy.position(), Vector3(500, 0, 0)) << "a far move jumps";
  EXPECT_EQ(ship->transform().position(), Vector3(500, 0, 0)) << "the owner is never moved by the stream";
}

}  // namespace
}  // namespace zeph::test
