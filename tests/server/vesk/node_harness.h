// A VeskNode driven without sockets: peers are numbers, time is a counter, and everything the
// node sends is decoded into a per-peer inbox.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/core/log.h"
#include "server/vesk/memory_directory.h"
#include "server/vesk/node.h"

namespace zeph::vesk::test {

namespace w = net::wire;

// The channel is kept beside the decoded message so that a test can also check how it was sent.
struct Received {
  w::ServerMessage message;
  uint8_t channel = 0;
};

class NodeHarness {
 public:
  // The worker entry and its directory record are filled in before the node is built, because the
  // node receives both. It is given the member cfg, since the parameter has been moved from by
  // then.
  explicit NodeHarness(ServerConfig config = {}) : cfg(std::move(config)) {
    Log::SetConsole(false);
    shared.workers.emplace_back();
    shared.workers[0].record = NodeRecord{"node-a", "127.0.0.1", 5055, 0, 0};
    dir.Heartbeat(shared.workers[0].record);
    node = std::make_unique<VeskNode>(cfg, dir, shared, 0, 42);
  }
  ~NodeHarness() { Log::SetConsole(true); }

  // A peer past the handshake.
  PeerId Connect(const std::string& nick = "pilot") {
    // Takes the Welcome out of the inbox, so a test starts with nothing left over from the
    // handshake.
    PeerId p = ConnectRaw();
    Send(p, w::Hello{w::kProtocolVersion, "1014", nick});
    EXPECT_EQ(Take<w::Welcome>(p).size(), 1u);
    return p;
  }
  // Leaves the peer before its Hello. Numbers count up and are not reused, so a peer that left is
  // never confused with a new one.
  PeerId ConnectRaw() {
    PeerId p = nextPeer++;
    node->OnConnect(p, nowUs, "peer" + std::to_string(p));
    return p;
  }
  void Send(PeerId p, const w::ClientMessage& m) {
    const bool stream = std::holds_alternative<w::Stream>(m);
    SendBytes(p, w::Encode(m), stream ? w::kStreamChannel : w::kReliableChannel);
  }
  // Passes the bytes on unchecked and pumps at once, so replies are in the inboxes on return. The
  // clock stays where it is; only Advance moves it.
  void SendBytes(PeerId p, const w::Bytes& bytes, uint8_t channel = w::kReliableChannel) {
    node->OnReceive(p, channel, bytes, nowUs);
    Pump();
  }
  void Disconnect(PeerId p, uint32_t data) {
    node->OnDisconnect(p, data, nowUs);
    Pump();
  }
  void Advance(int64_t ms) {
    // In steps, as the transport ticks.
    for (int64_t t = 0; t < ms; t += 50) {
      // The last step is cut to what remains: 120 ms gives ticks of 50, 50 and 20 ms.
      nowUs += std::min<int64_t>(50, ms - t) * 1000;
      node->Tick(nowUs);
    }
    Pump();
  }
  // Moves what the node queued into the inboxes. An item can address several peers and is decoded
  // again for each, because the message is moved into that peer's inbox.
  void Pump() {
    node->Flush(nowUs);
    Outbox& out = node->outbox();
    for (const Outbox::Item& item : out.items()) {
      for (PeerId p : out.PeersOf(item)) {
        // A disconnect item is only noted; the `continue` keeps it from being decoded as a
        // message.
        if (item.kind == Outbox::Item::Disconnect) {
          disconnected.insert(p);
          continue;
        }
        w::ServerMessage m;
        w::DecodeStatus st = w::DecodeServerMessage(out.DataOf(item), m);
        EXPECT_TRUE(st.ok) << st.error;
        inbox[p].push_back({std::move(m), item.channel});
      }
    }
    // Without this the next Pump would deliver the same items again.
    out.Clear();
  }

  // Removes and returns the messages of type T the peer received, in order.
  template <class T>
  std::vector<T> Take(PeerId p) {
    std::vector<T> out;
    auto& box = inbox[p];
    for (auto it = box.begin(); it != box.end();) {
      if (auto* m = std::get_if<T>(&it->message)) {
        out.push_back(std::move(*m));
        it = box.erase(it);
      } else {
        ++it;
      }
    }
    return out;
  }
  std::vector<Received> TakeAll(PeerId p) {
    std::vector<Received> out = std::move(inbox[p]);
    // A moved-from vector has no guaranteed content, so it is cleared explicitly.
    inbox[p].clear();
    return out;
  }
  void ClearInboxes() { inbox.clear(); }

  // Create (the first) or join random; returns the Joined message.
  w::Joined Create(PeerId p, const std::string& name, int maxPlayers = 6, w::RoomOptions options = {},
                   net::Properties playerProps = {}) {
    Send(p, w::CreateRoom{name, maxPlayers, std::move(options), std::move(playerProps), ""});
    auto j = Take<w::Joined>(p);
    EXPECT_EQ(j.size(), 1u) << "create " << name;
    // The empty Joined lets a test that has already failed go on without reading past the end of
    // `j`.
    return j.empty() ? w::Joined{} : j[0];
  }
  w::Joined JoinRandom(PeerId p, net::Properties playerProps = {}) {
    Send(p, w::JoinRandomRoom{0, std::move(playerProps)});
    auto j = Take<w::Joined>(p);
    EXPECT_EQ(j.size(), 1u) << "join random";
    return j.empty() ? w::Joined{} : j[0];
  }

  ServerConfig cfg;
  // The directory reads the harness clock, so its time moves only with Advance: 1,000,000 us is
  // 1,000 ms. nowUs is declared later, so the clock may not be called while dir is being
  // constructed.
  MemoryDirectory dir{1000000000, [this] { return nowUs / 1000; }};
  ProcessShared shared;
  // Declared after cfg, dir and shared so that it is destroyed before them.
  std::unique_ptr<VeskNode> node;
  int64_t nowUs = 1'000'000;
  PeerId nextPeer = 1;
  std::map<PeerId, std::vector<Received>> inbox;
  // Collects over the whole test; ClearInboxes does not reset it.
  std::set<PeerId> disconnected;
};

}  // namespace zeph::vesk::test
