// What the master answers, without any networking: the REST interface under /api/servers and
// the signalling channel's messages. The network front (server.h) and the fuzzer call these.
//
//   PUT /api/servers/{id}                 register or replace a record (body: the record's JSON);
//                                         id 0 asks the master for a fresh id; reply: the record
//   PUT /api/servers/players/{id}/{count} update the player count (and keep the record alive)
//   PUT /api/servers/delete/{id}          remove the record
//   GET /api/servers                      {"Items":[records]}
// The record's ipaddress is always the address the request came from. Only that address may
// update or remove it. Refusals carry {"error": text} and a 4xx status.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "server/master/config.h"
#include "server/master/record_store.h"

namespace zeph::master {

struct ApiReply {
  int status = 200;
  std::string body;
};

// Per address token bucket: `rate` a second, up to `burst` at once.
class RateLimiter {
 public:
  RateLimiter(uint32_t rate, uint32_t burst) : rate_(rate), burst_(burst) {}
  bool Allow(const std::string& address, int64_t nowMs);
  void Prune(int64_t nowMs);  // forgets addresses whose bucket is full again

 private:
  struct Bucket {
    double tokens;
    int64_t lastMs;
  };
  uint32_t rate_, burst_;
  std::unordered_map<std::string, Bucket> buckets_;
};

// The record's JSON ({"port":..,"playerCount":..,"maxPlayers":..,"gameName":..,"ipaddress":..,"serverId":..}).
std::string RecordJson(const HostRecord& r);

class MasterApi {
 public:
  MasterApi(RecordStore& store, const MasterConfig& cfg, std::function<int64_t()> newId)
      : store_(store), cfg_(cfg), newId_(std::move(newId)) {}
  ApiReply Handle(std::string_view method, std::string_view target, std::string_view body,
                  const std::string& peer, int64_t nowMs);
  int Expire(int64_t nowMs);  // removes records not updated for the record ttl

 private:
  // The list reply is made once and reused until a record changes here, one expires, or
  // list-cache-ms passes (another process may write the same store).
  void Changed() { listValid_ = false; }
  std::string listBody_;
  bool listValid_ = false;
  int64_t listMadeMs_ = 0;
  ApiReply Register(int64_t id, std::string_view body, const std::string& peer, int64_t nowMs);
  ApiReply Update(int64_t id, int64_t count, const std::string& peer, int64_t nowMs);
  ApiReply Remove(int64_t id, const std::string& peer);
  ApiReply List(int64_t nowMs);
  RecordStore& store_;
  const MasterConfig& cfg_;
  std::function<int64_t()> newId_;
};

// A whole decimal number without sign or grouping, 1..19 digits, within int64; else -1.
int64_t ParseDecimal(std::string_view text);
// "a.b.c.d:port" with a dotted IPv4 address and a port 1..65535.
bool ParseIpv4Endpoint(std::string_view text, std::string* ip, int* port);

// Where the hosts of games are when several processes share the records: the hub says which
// games it hosts here, and hands over connect requests for games whose host is on another one.
class HostDirectory {
 public:
  virtual ~HostDirectory() = default;
  virtual void Hosting(int64_t sid, uint64_t channel) = 0;
  virtual void Left(int64_t sid, uint64_t channel) = 0;
  // Passes `text` to the host channel of `sid` on another process; false when none hosts it.
  virtual bool Relay(int64_t sid, const std::string& text) = 0;
};

// The signalling channels. A host announces itself with {"cmd":"host","sid":id} from the address
// that registered the record; a joining client sends the connect request
// {"cmd":"connect","sid":id,"data":id,"cip":"ip:port"} whose ip must be its own address. The
// master then sends "connect:<client ip>:<port>" to the host's channel and
// "connect:<host ip>:<port>" to the client's channel, and nothing to anyone else. With a
// directory, a host on another process gets its message through the directory.
class SignalHub {
 public:
  struct Out {
    uint64_t channel;
    std::string text;
  };
  enum class Verdict { Ok, Refused, Close };
  SignalHub(RecordStore& store, const MasterConfig& cfg, HostDirectory* directory = nullptr)
      : store_(store), cfg_(cfg), directory_(directory) {}
  void Open(uint64_t channel, const std::string& peer);
  void Closed(uint64_t channel);
  // Handles one text message; replies go to `out`. Close: the message was not a JSON object
  // (or too many refusals), the channel should be closed. `why` says what was wrong.
  Verdict OnMessage(uint64_t channel, std::string_view text, int64_t nowMs, std::vector<Out>* out,
                    std::string* why);
  // A message relayed from another process for the host of `sid` on `channel`: it goes out only
  // while that channel still hosts the game here. False when it was dropped.
  bool Deliver(int64_t sid, uint64_t channel, std::string text, std::vector<Out>* out);
  size_t channels() const { return peers_.size(); }
  // Every game hosted here, by id, with its channel.
  const std::unordered_map<int64_t, uint64_t>& hosts() const { return hosts_; }
  // The channel is the announced host of at least one game.
  bool IsHost(uint64_t channel) const;
  uint64_t joins() const { return joins_; }

 private:
  struct Channel {
    std::string peer;
    uint32_t errors = 0;
    uint32_t hosting = 0;  // games announced from it
  };
  RecordStore& store_;
  const MasterConfig& cfg_;
  HostDirectory* directory_;
  std::unordered_map<uint64_t, Channel> peers_;
  std::unordered_map<int64_t, uint64_t> hosts_;  // server id -> the host's channel
  uint64_t joins_ = 0;
};

}  // namespace zeph::master
