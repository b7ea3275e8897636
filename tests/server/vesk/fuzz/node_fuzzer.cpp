// libFuzzer target: a live room fed arbitrary messages. The input is a sequence of frames
//   [control byte][length, 2 bytes little-endian][message bytes]
// control bits 0-1: sender (0 the master, 1 a member, 2 a peer without handshake, 3 the
// member after a second passes), bit 2: the stream channel instead of the reliable one.
// After every frame the room must be consistent, a frame that does not decode must leave it
// exactly as it was, and everything the server sends must decode.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>

#include "platform/core/log.h"
#include "server/vesk/memory_directory.h"
#include "server/vesk/node.h"

namespace v = zeph::vesk;
namespace w = zeph::net::wire;
using zeph::net::Value;

namespace {

// Aborting turns a broken rule into a crash, which libFuzzer reports together with the input that
// led to it.
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "room invariant broken: %s\n", what);
  std::abort();
}

// Starts from a room "R" with two members, peer 1 as master and peer 2, some objects and a
// buffered call. The node is declared last, so it is destroyed before the config, directory and
// shared state it was built from.
struct Fixture {
  v::ServerConfig cfg;
  int64_t now = 1'000'000;
  // The directory reads the simulated clock, so time moves only when the fuzzer advances now and
  // an input replays the same way. At the start it sees 1'000'000 / 1000 = 1000.
  v::MemoryDirectory dir{1000000000, [this] { return now / 1000; }};
  v::ProcessShared shared;
  std::unique_ptr<v::VeskNode> node;

  Fixture() {
    // Low caps bring the buffer limits close to what a short input can fill; Check holds the room
    // to these same values.
    cfg.maxBufferedEntries = 64;
    cfg.maxBufferedBytes = 8 * 1024;
    cfg.maxEventsPerSecond = 100;
    shared.workers.emplace_back();
    shared.workers[0].record = v::NodeRecord{"node-f", "127.0.0.1", 5055, 0, 0};
    dir.Heartbeat(shared.workers[0].record);
    node = std::make_unique<v::VeskNode>(cfg, dir, shared, 0, 7);
    // Peer 3 connects but sends no Hello below, which makes it the peer without handshake.
    for (v::PeerId p : {1u, 2u, 3u}) node->OnConnect(p, now, "peer");
    Send(1, w::Hello{w::kProtocolVersion, "1014", "a"});
    Send(2, w::Hello{w::kProtocolVersion, "1014", "b"});
    Send(1, w::CreateRoom{"R", 6, {}, {{"pNr", Value(0)}}, ""});
    Send(2, w::JoinRoom{"R", {{"pNr", Value(1)}}, ""});
    Send(1, w::Instantiate{"Ship", {}, {}, {1001, 1002}, false, 0, {}});
    Send(1, w::Instantiate{"Planet", {}, {}, {900}, true, 0, {}});
    Send(2, w::Instantiate{"Ship", {}, {}, {2001}, false, 0, {}});
    // Leaves a buffered call behind, so replay state exists before the first fuzzed frame.
    Send(2, w::Rpc{2001, "VeskRpcSyncVars", zeph::net::NetTarget::AllBuffered, {Value(1)}});
  }
  void Send(v::PeerId p, const w::ClientMessage& m) {
    const w::Bytes b = w::Encode(m);
    node->OnReceive(p, w::kReliableChannel, b, now);
    Drain();
  }
  // Everything the node wants sent must be a valid server message.
  void Drain() {
    node->Flush(now);
    v::Outbox& out = node->outbox();
    for (const v::Outbox::Item& item : out.items()) {
      if (item.kind != v::Outbox::Item::Packet) continue;
      w::ServerMessage m;
      if (!w::DecodeServerMessage(out.DataOf(item), m)) Fail("the server sent a message that does not decode");
    }
    out.Clear();
  }
  const v::Room* room() const { return node->FindRoom("R"); }

  // Text snapshot for comparing the room before and after a frame. Buffer entries appear only by
  // sequence number and objects only by id and owner: object 1001 owned by actor 1 adds
  // "|o1001:1".
  std::string Fingerprint() const {
    const v::Room* r = room();
    if (!r) return "gone";
    std::string s = std::to_string(r->master) + "|" + std::to_string(r->buffer.size()) + "|" +
                    std::to_string(r->bufferBytes) + "|" + zeph::net::PropertiesToString(r->properties) + "|" +
                    r->level.ToString() + "|" + std::to_string(r->isOpen) + std::to_string(r->isVisible);
    for (const auto& [nr, a] : r->actors)
      s += "|a" + std::to_string(nr) + a.nickname + std::to_string(a.active) + zeph::net::PropertiesToString(a.properties);
    for (const auto& [id, o] : r->objects) s += "|o" + std::to_string(id) + ":" + std::to_string(o.owner);
    for (const v::BufferEntry& e : r->buffer) s += "|b" + std::to_string(e.seq);
    return s;
  }

  void Check() const {
    const v::Room* r = room();
    if (!r) return;  // closed once everyone left: nothing left to break
    if (static_cast<int>(r->actors.size()) > r->maxPlayers) Fail("more actors than places");
    const v::Actor* master = r->FindActor(r->master);
    // Master 0 means that there is none, which the next check allows only while no member is
    // active.
    if (r->master != 0 && (!master || !master->active)) Fail("the master is not an active member");
    if (r->master == 0 && r->ActiveCount() > 0) Fail("active members but no master");
    size_t bytes = 0;
    uint64_t lastSeq = 0;
    // Recounts the bytes from the entries themselves. Sequence numbers must rise strictly, and
    // since lastSeq starts at 0 the first one must be at least 1.
    for (const v::BufferEntry& e : r->buffer) {
      bytes += e.bytes->size();
      if (e.seq <= lastSeq) Fail("buffer out of order");
      lastSeq = e.seq;
    }
    if (bytes != r->bufferBytes) Fail("buffer byte count drifted");
    if (r->buffer.size() > cfg.maxBufferedEntries || r->bufferBytes > cfg.maxBufferedBytes) Fail("buffer above its cap");
    // The map holds pointers into objects, so comparing addresses shows that a view leads to the
    // stored element itself and not to a stale one. That element must also list the view.
    for (const auto& [view, object] : r->viewToObject) {
      auto it = r->objects.find(object->primary);
      if (it == r->objects.end() || &it->second != object) Fail("a view points at no object");
      const auto& ids = it->second.viewIds;
      if (std::find(ids.begin(), ids.end(), view) == ids.end()) Fail("a view points at the wrong object");
    }
    // Owner 0 is exempt, as such an object belongs to no actor. An inactive actor still counts as
    // an owner.
    for (const auto& [primary, o] : r->objects)
      if (o.owner != 0 && !r->FindActor(o.owner)) Fail("an object outlived its owner");
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zeph::Log::SetConsole(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fixture f;
  size_t i = 0;
  int frames = 0;
  // A frame needs its three header bytes; the cap of 64 frames bounds the time spent on one input.
  while (i + 3 <= size && frames++ < 64) {
    const uint8_t control = data[i];
    // Bytes 0x2c 0x01 give 44 + 256 = 300. The length is cut to what remains, so a truncated last
    // frame is still delivered; the loop condition keeps the subtraction from wrapping.
    const size_t len = std::min<size_t>(data[i + 1] | (size_t{data[i + 2]} << 8), size - i - 3);
    const std::span<const uint8_t> msg(data + i + 3, len);
    i += 3 + len;
    const int who = control & 3;
    if (who == 3) {  // time passes first, so its timers never count against the frame
      f.now += 1'100'000;
      f.node->Tick(f.now);
      f.Drain();
    }
    const v::PeerId peer = who == 0 ? 1 : who == 2 ? 3 : 2;
    const uint8_t channel = (control & 4) ? w::kStreamChannel : w::kReliableChannel;
    w::ClientMessage probe;
    const bool decodes = static_cast<bool>(w::DecodeClientMessage(msg, probe));
    // Taken after any Tick and right before delivery, so a difference can come only from this
    // frame and the flush after it.
    const std::string before = f.Fingerprint();
    f.node->OnReceive(peer, channel, msg, f.now);
    f.Drain();
    if (!decodes && f.Fingerprint() != before) Fail("a message that does not decode changed the room");
    f.Check();
  }
  return 0;
}
