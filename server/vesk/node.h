// The room logic of one worker, as a state machine without sockets: the transport reports
// connects, received bytes and disconnects with the current time; the node answers by
// appending to its Outbox. It owns the rooms that live on this worker and the sessions of the
// peers connected to it.
//
// Trust rules kept here: every relayed event carries the sender's actor number taken from the
// session, never from the message; only an object's owner (or the master client, for room
// objects and scene views) may stream or destroy it; players may only change their own
// properties; forbidden, malformed, oversized and rate-exceeding messages are dropped, counted
// and never change a room.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <queue>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/net/wire/codec.h"
#include "server/vesk/config.h"
#include "server/vesk/directory.h"
#include "server/vesk/outbox.h"
#include "server/vesk/room.h"
#include "server/vesk/stats.h"

namespace zeph::vesk {

// Counts shared by the workers of one process.
struct ProcessShared {
  std::atomic<int> rooms{0};
  std::atomic<int> sessions{0};
  struct Worker {
    NodeRecord record;
    std::atomic<int> load{0};  // sessions on that worker
  };
  std::deque<Worker> workers;  // by worker index
};

class VeskNode {
 public:
  VeskNode(const ServerConfig& config, Directory& directory, ProcessShared& shared,
           int workerIndex, uint64_t seed);
  ~VeskNode();

  const std::string& id() const { return self_.id; }

  void OnConnect(PeerId peer, int64_t nowUs, std::string remote = {});
  void OnReceive(PeerId peer, uint8_t channel, std::span<const uint8_t> bytes, int64_t nowUs);
  // data: the ENet disconnect data (wire::kDisconnectClientLeave: left on purpose; 0: timeout).
  void OnDisconnect(PeerId peer, uint32_t data, int64_t nowUs);
  // Sends the state streams collected since the last flush (newest per view).
  void Flush(int64_t nowUs);
  // Timers: handshake timeouts, rejoin windows, empty rooms. Call every few milliseconds; it
  // costs what falls due, not a pass over every session and room.
  void Tick(int64_t nowUs);
  // Tells every peer the server is closing, disconnects them and closes every room.
  void Shutdown(int64_t nowUs, const std::string& reason);

  Outbox& outbox() { return out_; }
  // gauges = false: counters and latency only, without the pass over sessions and rooms.
  NodeSnapshot Snapshot(bool gauges = true) const;
  // The node's own counters (not reset).
  const NodeCounters& counters() const { return counters_; }
  LatencyHistogram& latency() { return latency_; }

  // Inspection, for tests and logs.
  const Room* FindRoom(std::string_view name) const;
  size_t RoomCount() const { return rooms_.size(); }
  size_t SessionCount() const { return sessions_.size(); }

 private:
  struct Session {
    PeerId peer = 0;
    std::string remote;
    int64_t connectedUs = 0;
    bool welcomed = false;
    bool closing = false;  // kicked or refused: ignore whatever else arrives
    std::string nickname;
    Room* room = nullptr;
    int32_t actor = 0;
    // Rate window: one second, each kind counted against its own cap.
    int64_t windowStartUs = 0;
    uint32_t windowCount[3] = {0, 0, 0};  // by RateKind
    uint32_t windowDrops = 0;             // any kind
    bool windowNoticed[3] = {false, false, false};
    uint32_t strikes = 0;
  };
  enum RateKind : uint8_t { kOtherMessages = 0, kCalls = 1, kStreamMessages = 2 };

  // Dispatch.
  // Starts a new window when a second has passed (kicking after rate-strikes windows with
  // drops); false when the session was kicked.
  bool RollRateWindow(Session& s, int64_t now);
  // How many of n items of a kind fit this window (the rest are dropped, counted and noticed).
  uint32_t TakeRate(Session& s, RateKind kind, uint32_t n);
  void Handle(Session& s, net::wire::ClientMessage&& m, int64_t now);
  void OnHello(Session& s, net::wire::Hello& m);
  void OnCreate(Session& s, net::wire::CreateRoom& m, int64_t now);
  void OnJoinRandom(Session& s, net::wire::JoinRandomRoom& m, int64_t now);
  void OnJoin(Session& s, net::wire::JoinRoom& m, int64_t now);
  void OnRejoin(Session& s, net::wire::RejoinRoom& m, int64_t now);
  void OnLeave(Session& s, const net::wire::LeaveRoom& m, int64_t now);
  void OnSetPlayerProperties(Session& s, net::wire::SetPlayerProperties& m, int64_t now);
  void OnSetRoomProperties(Session& s, net::wire::SetRoomProperties& m, int64_t now);
  void OnSetNickname(Session& s, net::wire::SetNickname& m, int64_t now);
  void OnSetRoomState(Session& s, const net::wire::SetRoomState& m, int64_t now);
  void OnRpc(Session& s, net::wire::Rpc& m, int64_t now);
  void OnRpcBatch(Session& s, net::wire::RpcBatch& m, int64_t now);
  // Stores a relayed call for later joiners; false (answered BufferFull) when the room is full.
  bool BufferCall(Session& s, Room& room, int32_t viewId, int64_t now);
  void OnInstantiate(Session& s, net::wire::Instantiate& m, int64_t now);
  void OnDestroy(Session& s, const net::wire::Destroy& m, int64_t now);
  void OnStream(Session& s, net::wire::Stream& m, int64_t now);
  void OnLoadLevel(Session& s, net::wire::LoadLevel& m, int64_t now);

  // Rooms and members.
  Room* CreateLocalRoom(Session& s, net::wire::CreateRoom& m, int64_t now, net::wire::ErrorCode& err,
                        std::string& why);
  void JoinLocal(Session& s, Room& room, net::Properties props, bool created, int64_t now);
  void RejoinLocal(Session& s, Room& room, Actor& a, int64_t now);
  void RemoveActor(Room& room, int32_t number, bool inactive, int64_t now);
  void SwitchMasterIfNeeded(Room& room, int64_t now);
  void CloseRoom(Room& room, const char* why);
  void PublishRoom(const Room& room);
  net::wire::Joined JoinedFor(const Room& room, const Actor& a, bool created, bool rejoined) const;
  void DetachSession(Session& s, bool forGood, int64_t now);

  // Output.
  // Sends one sender's streams of this flush to peers_, split where a receiver would refuse them.
  void Relay(PendingStream& p);
  void SendTo(PeerId peer, net::wire::ServerMessage&& m, int64_t stampUs = 0);
  void SendToRoom(Room& room, net::wire::ServerMessage&& m, int32_t exceptActor, int64_t stampUs);
  void ErrorTo(Session& s, net::wire::ErrorCode code, std::string message, net::wire::MessageType request,
               int64_t stampUs = 0);
  void JoinFailedTo(Session& s, net::wire::MessageType request, net::wire::ErrorCode code, std::string message);
  void Forbidden(Session& s, net::wire::MessageType request, std::string message, int64_t now);
  void Kick(Session& s, net::wire::ErrorCode code, const std::string& message, int64_t now);
  void Redirect(Session& s, const Placement& p, std::string token, net::wire::RedirectAction action);

  std::string NewToken(size_t bytes);
  int PickWorkerForNewRoom() const;
  static std::string Quote(std::string_view s);

  const ServerConfig& cfg_;
  Directory& dir_;
  ProcessShared& shared_;
  int worker_;
  NodeRecord self_;
  std::mt19937_64 rng_;
  std::vector<std::string> masterKeys_;  // cfg_.masterRoomProperties, parsed

  std::unordered_map<PeerId, Session> sessions_;
  std::unordered_map<std::string, std::unique_ptr<Room>> rooms_;
  std::vector<Room*> roomsWithStreams_;
  uint64_t nextRoomId_ = 1;
  uint8_t channel_ = 0;  // channel of the message being handled
  int64_t lastRoomTimersUs_ = 0;
  // Rejoin windows (actor > 0) and empty rooms (actor == 0), soonest first. An entry whose
  // room or actor changed since is skipped when it falls due.
  struct Timer {
    int64_t dueUs = 0;
    uint64_t roomId = 0;
    std::string room;
    int32_t actor = 0;
    bool operator>(const Timer& o) const { return dueUs > o.dueUs; }
  };
  std::priority_queue<Timer, std::vector<Timer>, std::greater<>> timers_;
  std::deque<std::pair<int64_t, PeerId>> handshakes_;  // connect time, peer; oldest first
  void EmptyRoomTimer(const Room& room);

  Outbox out_;
  net::wire::Bytes scratch_;
  std::vector<PeerId> peers_;
  NodeCounters counters_;
  LatencyHistogram latency_;
};

}  // namespace zeph::vesk
