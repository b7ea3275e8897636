// EnetTransport on its own against a vesk server: the per-tick stream batch, split where the
// server's caps would refuse it, reliable streams, and values the server's decoder would refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "online_support.h"

namespace zeph::test {
namespace {

class TransportTest : public ::testing::Test {
 protected:
  TransportTest() : server(OnlineServerConfig()) {
    std::string error;
    EXPECT_TRUE(server.Start(&error)) << error;
    address = "127.0.0.1:" + std::to_string(server.port());
  }
  // Polls both transports into their event lists until done() holds (3 s at most).
  bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 3s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      a.Poll(aEvents);
      b.Poll(bEvents);
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(1ms);
    }
  }
  template <class E>
  static size_t Count(const std::vector<NetEvent>& events) {
    size_t n = 0;
    for (const NetEvent& e : events) n += std::holds_alternative<E>(e) ? 1 : 0;
    return n;
  }
  // A creates a room (A is master), B joins it.
  void Room() {
    a.Connect({address, "1014", "Ann"});
    b.Connect({address, "1014", "Bob"});
    ASSERT_TRUE(PollUntil([&] {
      return Count<net_event::ConnectedToMaster>(aEvents) == 1 && Count<net_event::ConnectedToMaster>(bEvents) == 1;
    }));
    RoomOptions six;
    six.maxPlayers = 6;
    a.CreateRoom("Room 1234", six, PlayerInit{"Ann", {}});
    ASSERT_TRUE(PollUntil([&] { return Count<net_event::JoinedRoom>(aEvents) == 1; }));
    b.JoinRandomRoom(PlayerInit{"Bob", {}});
    ASSERT_TRUE(PollUntil([&] { return Count<net_event::JoinedRoom>(bEvents) == 1; }));
    aEvents.clear();
    bEvents.clear();
  }
  std::vector<net_event::Stream> Streams() const {
    std::vector<net_event::Stream> out;
    for (const NetEvent& e : bEvents)
      if (auto* s = std::get_if<net_event::Stream>(&e)) out.push_back(*s);
    return out;
  }

  vesk::VeskServer server;
  std::string address;
  EnetTransport a{OnlineClient::Fast()}, b{OnlineClient::Fast()};
  std::vector<NetEvent> aEvents, bEvents;
};

TEST_F(TransportTest, OneTicksStreamsCrossInBatchesTheServerAccepts) {
  Room();
  // Every view of the tick reaches B once, in the order A sent them, with its values.
  auto expectEveryView = [&](int views, const std::function<std::vector<NetValue>(int)>& valuesOf) {
    ASSERT_TRUE(PollUntil([&] { return Streams().size() >= static_cast<size_t>(views); }))
        << Streams().size() << " of " << views;
    PollUntil([] { return false; }, 100ms);  // nothing more may follow
    const std::vector<net_event::Stream> got = Streams();
    ASSERT_EQ(got.size(), static_cast<size_t>(views));
    for (int i = 0; i < views; ++i) {
      EXPECT_EQ(got[i].sender, 1);
      EXPECT_EQ(got[i].viewId, i + 1);
      EXPECT_TRUE(got[i].values == valuesOf(i + 1)) << "view " << i + 1;
    }
    for (const NetEvent& e : aEvents)
      EXPECT_FALSE(std::holds_alternative<net_event::Stream>(e)) << "streams go to the others only";
  };

  // 300 scene views (the master streams those): more entries than one message may hold. The
  // server merges what arrives in one pass, which depends on timing: a few ticks make a merged
  // relay (and any fault in splitting it) very likely.
  for (int tick = 0; tick < 4; ++tick) {
    SCOPED_TRACE(tick);
    bEvents.clear();
    auto small = [&](int id) { return std::vector<NetValue>{id, tick + 0.5f, std::string("x")}; };
    for (int id = 1; id <= 300; ++id) a.SendStream(StreamMessage{id, small(id), false});
    a.Flush();
    expectEveryView(300, small);
  }

  // Ten views of 12 KB each: more bytes than the server's 64 KiB message cap.
  bEvents.clear();
  auto big = [](int id) { return std::vector<NetValue>{std::string(12000, char('a' + id))}; };
  for (int id = 1; id <= 10; ++id) a.SendStream(StreamMessage{id, big(id), false});
  a.Flush();
  expectEveryView(10, big);
  const auto counters = server.Snapshot().total.counters;
  EXPECT_EQ(counters.droppedMalformed, 0u);
  EXPECT_EQ(counters.droppedOversized, 0u);
}

TEST_F(TransportTest, ReliableStreamsArriveAndRefusableValuesAreDroppedHere) {
  Room();
  LogCapture capture;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<NetValue> good{1, 2, 3}, bad{nan}, huge(5, NetValue(std::string(15000, 'q')));
  a.SendStream(StreamMessage{7, good, true});
  a.SendStream(StreamMessage{8, bad, false});
  a.SendStream(StreamMessage{9, huge, false});
  a.SendStream(StreamMessage{10, good, false});
  a.Flush();
  ASSERT_TRUE(PollUntil([&] { return Streams().size() == 2; }));
  std::vector<int> ids;
  for (const auto& s : Streams()) ids.push_back(s.viewId);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int>{7, 10}));
  EXPECT_TRUE(capture.Contains("Stream of view 8 not sent"));
  EXPECT_TRUE(capture.Contains("Stream of view 9 not sent: larger than the server's message cap"));

  // A call with a value the server would refuse is dropped with a warning; the next one goes.
  std::vector<NetValue> args{nan};
  a.SendRpc(RpcMessage{7, "VeskRpcSyncCountdown", args, NetTarget::Others, NetDelivery::Others, false});
  args = {2.5f};
  a.SendRpc(RpcMessage{7, "VeskRpcSyncCountdown", args, NetTarget::Others, NetDelivery::Others, false});
  a.Flush();  // the calls of a send tick leave together
  ASSERT_TRUE(PollUntil([&] { return Count<net_event::Rpc>(bEvents) == 1; }));
  PollUntil([] { return false; }, 150ms);  // also lets the server's counters refresh
  ASSERT_EQ(Count<net_event::Rpc>(bEvents), 1u);
  for (const NetEvent& e : bEvents)
    if (auto* r = std::get_if<net_event::Rpc>(&e)) {
      EXPECT_EQ(*r->args[0].get<float>(), 2.5f);
    }
  EXPECT_TRUE(capture.Contains("Remote call \"VeskRpcSyncCountdown\" on view 7 not sent"));
  EXPECT_EQ(server.Snapshot().total.counters.droppedMalformed, 0u);
}

}  // namespace
}  // namespace zeph::test
