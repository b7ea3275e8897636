/*
 * Keeps a list of game registrations over HTTP-style requests and introduces joining players to
 * hosts over message channels. No code here touches a socket or a clock: the caller passes in the
 * text, the peer's address and the time, and sends the returned reply or the collected `Out`
 * entries itself. A registration belongs to the address that made it, and changing, removing or
 * hosting it from another address is refused. A host registers first, then announces the id on its
 * channel, after which a connect request can reach it. The rate limiter stands apart and has to be
 * asked by the caller.
 */
#include "server/master/api.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

namespace zeph::master {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

ApiReply Error(int status, const std::string& text) {
  return {status, Json{{"error", text}}.dump()};
}

// Empty parts are kept, so "7//3" gives three and an empty text gives one; callers rely on the
// exact count to match paths. The parts are views into `text` and must not outlive it.
std::vector<std::string_view> Split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(sep, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

bool PrintableName(const std::string& s) {
  // UTF-8 validity is checked by the JSON parser; control characters are refused here.
  return std::none_of(s.begin(), s.end(), [](char c) {
    // Where char is signed, the bytes of non-ASCII letters are negative and would pass for control
    // characters without the cast.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

// A fraction such as 5.0 is refused, as is a number in quotes. `out` is written only on success,
// `why` only on failure.
bool IntField(const Json& j, const char* key, int64_t lo, int64_t hi, int64_t* out, std::string* why) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) {
    *why = std::string(key) + " must be a whole number";
    return false;
  }
  // An unsigned value above INT64_MAX would wrap in the conversion. It becomes -1 instead, which
  // fails the range test because the callers' lower bounds are 0 or 1.
  const int64_t v = it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)
                        ? -1
                        : it->get<int64_t>();
  if (v < lo || v > hi) {
    *why = std::string(key) + " must be " + std::to_string(lo) + ".." + std::to_string(hi);
    return false;
  }
  *out = v;
  return true;
}

}  // namespace

// A token bucket for each address: it starts full at `burst_`, regains `rate_` tokens a second up
// to that cap, and a permitted call costs one. With a rate of 2, an empty bucket holds 1.0 after
// 500 ms and lets one call through. Fractions are kept, so refused calls do not lose the time
// already waited.
bool RateLimiter::Allow(const std::string& address, int64_t nowMs) {
  auto [it, fresh] = buckets_.try_emplace(address, Bucket{static_cast<double>(burst_), nowMs});
  Bucket& b = it->second;
  if (!fresh) {
    b.tokens = std::min<double>(burst_, b.tokens + static_cast<double>(nowMs - b.lastMs) * rate_ / 1000.0);
    b.lastMs = nowMs;
  }
  if (b.tokens < 1.0) return false;
  b.tokens -= 1.0;
  return true;
}

// Drops buckets that would be full again by now. A new bucket starts full too, so forgetting them
// changes no later answer.
void RateLimiter::Prune(int64_t nowMs) {
  std::erase_if(buckets_, [&](const auto& kv) {
    return kv.second.tokens + static_cast<double>(nowMs - kv.second.lastMs) * rate_ / 1000.0 >= burst_;
  });
}

// The ordered type keeps the fields in the sequence written here. `owner` and `updatedMs` stay out
// of the reply, and bytes that are not UTF-8 are replaced, where the default handler would throw.
std::string RecordJson(const HostRecord& r) {
  OrderedJson j;
  j["port"] = r.port;
  j["playerCount"] = r.playerCount;
  j["maxPlayers"] = r.maxPlayers;
  j["gameName"] = r.gameName;
  j["ipaddress"] = r.ipaddress;
  j["serverId"] = r.serverId;
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Gives -1 for anything but plain digits. INT64_MAX has 19 digits, so longer texts are refused
// outright, while nineteen nines pass the length test and fail in from_chars as out of range. The
// digit test also stops a minus sign, which from_chars would accept.
int64_t ParseDecimal(std::string_view text) {
  if (text.empty() || text.size() > 19) return -1;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return -1;
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return -1;
  return v;
}

// The address is handed back as written, leading zeros included, so a later comparison with a
// peer's address is one of text. Both outputs stay untouched on failure.
bool ParseIpv4Endpoint(std::string_view text, std::string* ip, int* port) {
  const auto parts = Split(text, ':');
  if (parts.size() != 2) return false;
  const auto octets = Split(parts[0], '.');
  if (octets.size() != 4) return false;
  for (std::string_view o : octets) {
    if (o.size() > 3) return false;
    const int64_t v = ParseDecimal(o);
    if (v < 0 || v > 255) return false;
  }
  const int64_t p = ParseDecimal(parts[1]);
  if (p < 1 || p > 65535) return false;
  *ip = std::string(parts[0]);
  *port = static_cast<int>(p);
  return true;
}

// Size is checked first, then path and method. GET reads the list; every change is a PUT, removal
// included. Id 0 is valid only for registering, where it asks for a new id.
ApiReply MasterApi::Handle(std::string_view method, std::string_view target, std::string_view body,
                           const std::string& peer, int64_t nowMs) {
  if (body.size() > cfg_.maxBodyBytes) return Error(413, "body too large");
  constexpr std::string_view kBase = "/api/servers";
  if (target.substr(0, kBase.size()) != kBase) return Error(404, "no such path");
  const std::string_view rest = target.substr(kBase.size());
  if (rest.empty() || rest == "/") {
    if (method != "GET") return Error(405, "the server list is read with GET");
    return List(nowMs);
  }
  if (method != "PUT") return Error(405, "records are changed with PUT");
  const auto parts = Split(rest.substr(1), '/');
  // Catches longer names that merely begin with the base path, such as "/api/servers2". `rest`
  // cannot be empty here, so indexing it is valid.
  if (rest[0] != '/') return Error(404, "no such path");
  if (parts.size() == 1) {
    const int64_t id = ParseDecimal(parts[0]);
    if (id < 0) return Error(400, "the server id must be a decimal number");
    return Register(id, body, peer, nowMs);
  }
  if (parts.size() == 3 && parts[0] == "players") {
    const int64_t id = ParseDecimal(parts[1]);
    const int64_t count = ParseDecimal(parts[2]);
    if (id <= 0 || count < 0) return Error(400, "server id and player count must be decimal numbers");
    return Update(id, count, peer, nowMs);
  }
  if (parts.size() == 2 && parts[0] == "delete") {
    const int64_t id = ParseDecimal(parts[1]);
    if (id <= 0) return Error(400, "the server id must be a decimal number");
    return Remove(id, peer);
  }
  return Error(404, "no such path");
}

// The whole body is checked before the store is touched. An `ipaddress` in the body only has to be
// a text: the published address and the owner are both taken from `peer`.
ApiReply MasterApi::Register(int64_t id, std::string_view body, const std::string& peer, int64_t nowMs) {
  const Json j = Json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return Error(400, "the body must be a JSON object in UTF-8");
  HostRecord r;
  std::string why;
  int64_t port = 0, players = 0, maxPlayers = 0;
  // maxPlayers is read before playerCount because it is that field's upper bound: with 8 allowed,
  // 9 players are answered with "playerCount must be 0..8".
  if (!IntField(j, "port", 1, 65535, &port, &why) || !IntField(j, "maxPlayers", 1, 64, &maxPlayers, &why) ||
      !IntField(j, "playerCount", 0, maxPlayers, &players, &why))
    return Error(400, why);
  const auto name = j.find("gameName");
  if (name == j.end() || !name->is_string()) return Error(400, "gameName must be a text");
  r.gameName = name->get<std::string>();
  if (r.gameName.empty() || r.gameName.size() > 64 || !PrintableName(r.gameName))
    return Error(400, "gameName must be 1..64 bytes without control characters");
  if (const auto ip = j.find("ipaddress"); ip != j.end() && !ip->is_string())
    return Error(400, "ipaddress must be a text");
  if (const auto sid = j.find("serverId"); sid != j.end()) {
    int64_t bodyId = 0;
    if (!IntField(j, "serverId", 0, INT64_MAX, &bodyId, &why)) return Error(400, why);
    // A body id of 0 counts as not given. When the path asks for a new id with 0, any other body
    // id is refused.
    if (bodyId != 0 && bodyId != id) return Error(400, "serverId differs from the id in the path");
  }
  // Clears out aged records before an id is chosen and the store applies its limits.
  Expire(nowMs);
  if (id == 0) {
    // Draws again while the id is not positive or already taken.
    do id = newId_();
    while (id <= 0 || store_.Get(id));
  }
  r.serverId = id;
  r.port = static_cast<int>(port);
  r.playerCount = static_cast<int>(players);
  r.maxPlayers = static_cast<int>(maxPlayers);
  r.ipaddress = peer;
  r.owner = peer;
  r.updatedMs = nowMs;
  switch (store_.Register(r, static_cast<int>(cfg_.maxRegistrationsPerAddress), static_cast<int>(cfg_.maxRecords))) {
    case PutResult::Stored: break;
    case PutResult::OtherOwner: return Error(403, "this registration belongs to another address");
    case PutResult::OwnerFull: return Error(429, "too many registrations from this address");
    case PutResult::StoreFull: return Error(503, "the server list is full");
    case PutResult::Unreachable: return Error(503, "the record store is not reachable");
  }
  Changed();
  return {200, RecordJson(r)};
}

ApiReply MasterApi::Update(int64_t id, int64_t count, const std::string& peer, int64_t nowMs) {
  Expire(nowMs);
  auto r = store_.Get(id);
  if (!r) return Error(404, "no such registration");
  if (r->owner != peer) return Error(403, "this registration belongs to another address");
  if (count > r->maxPlayers) return Error(400, "player count above maxPlayers");
  r->playerCount = static_cast<int>(count);
  // Expiry is measured from this time, so repeating an unchanged count keeps a registration
  // listed.
  r->updatedMs = nowMs;
  if (!store_.Put(*r)) return Error(503, "the record store is not reachable");
  Changed();
  return {200, RecordJson(*r)};
}

ApiReply MasterApi::Remove(int64_t id, const std::string& peer) {
  const auto r = store_.Get(id);
  if (!r) return Error(404, "no such registration");
  if (r->owner != peer) return Error(403, "this registration belongs to another address");
  store_.Remove(id);
  Changed();
  return {200, "{}"};
}

// Expiry runs before the cached text is considered. An empty store gives an empty "Items" array.
ApiReply MasterApi::List(int64_t nowMs) {
  Expire(nowMs);
  if (listValid_ && nowMs - listMadeMs_ <= static_cast<int64_t>(cfg_.listCacheMs)) return {200, listBody_};
  std::string body = "{\"Items\":[";
  bool first = true;
  for (const HostRecord& r : store_.List(cfg_.maxRecords)) {
    if (!first) body += ',';
    first = false;
    body += RecordJson(r);
  }
  body += "]}";
  listBody_ = body;
  listMadeMs_ = nowMs;
  // With a cache time of 0 the text is never marked valid; otherwise two calls in the same
  // millisecond would share it.
  listValid_ = cfg_.listCacheMs > 0;
  return {200, std::move(body)};
}

// Records are aged by their last update: at 100000 ms with a lifetime of 30000, the cutoff passed
// to the store is 70000.
int MasterApi::Expire(int64_t nowMs) {
  const int n = store_.RemoveOlderThan(nowMs - cfg_.recordTtlMs);
  if (n > 0) Changed();
  return n;
}

bool SignalHub::IsHost(uint64_t channel) const {
  const auto it = peers_.find(channel);
  return it != peers_.end() && it->second.hosting > 0;
}

// Has to come before the channel's first message, which is otherwise answered with a close.
// Opening a number again resets its hosting and error counts.
void SignalHub::Open(uint64_t channel, const std::string& peer) { peers_[channel] = Channel{peer, 0}; }

// Releases only games still bound to this channel; one that has moved to another channel keeps its
// new binding.
void SignalHub::Closed(uint64_t channel) {
  peers_.erase(channel);
  std::erase_if(hosts_, [&](const auto& kv) {
    if (kv.second != channel) return false;
    if (directory_) directory_->Left(kv.first, channel);
    return true;
  });
}

// Both sid and channel must still match, since the game may have moved or the channel closed in
// the meantime; false means nothing was queued.
bool SignalHub::Deliver(int64_t sid, uint64_t channel, std::string text, std::vector<Out>* out) {
  const auto host = hosts_.find(sid);
  if (host == hosts_.end() || host->second != channel || !peers_.count(channel)) return false;
  out->push_back({channel, std::move(text)});
  return true;
}

// Text that is not a JSON object closes the channel at once. Other mistakes are answered and
// counted, and refusals come before any message to a host is queued.
SignalHub::Verdict SignalHub::OnMessage(uint64_t channel, std::string_view text, int64_t nowMs,
                                        std::vector<Out>* out, std::string* why) {
  const auto self = peers_.find(channel);
  if (self == peers_.end()) {
    *why = "unknown channel";
    return Verdict::Close;
  }
  const Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    *why = "not a JSON object";
    return Verdict::Close;
  }
  auto refuse = [&](std::string reason) {
    *why = std::move(reason);
    out->push_back({channel, "error: " + *why});
    // Good messages do not lower the count. With a limit of 3, the third refusal closes the
    // channel.
    return ++self->second.errors >= cfg_.maxChannelErrors ? Verdict::Close : Verdict::Refused;
  };
  const auto cmd = j.find("cmd");
  if (cmd == j.end() || !cmd->is_string()) return refuse("cmd must be a text");
  int64_t sid = 0;
  std::string fieldWhy;
  if (!IntField(j, "sid", 1, INT64_MAX, &sid, &fieldWhy)) return refuse(fieldWhy);
  auto record = store_.Get(sid);
  // The hub does not purge the store, so a record past its lifetime may still be there and is
  // treated as absent.
  if (record && record->updatedMs < nowMs - static_cast<int64_t>(cfg_.recordTtlMs)) record.reset();
  if (*cmd == "host") {
    if (!record) return refuse("no such registration");
    if (record->owner != self->second.peer) return refuse("this registration belongs to another address");
    const auto bound = hosts_.find(sid);
    // Announcing the same game again on the same channel leaves the counts alone. If channel A
    // hosts game 7 and B announces it, A's count drops by one and B's rises by one.
    if (bound == hosts_.end() || bound->second != channel) {
      // Tested before the old channel's count is lowered, so a refusal leaves the existing binding
      // as it was.
      if (self->second.hosting >= cfg_.maxHostsPerChannel) return refuse("too many games announced on this channel");
      if (bound != hosts_.end())
        if (const auto before = peers_.find(bound->second); before != peers_.end() && before->second.hosting > 0)
          --before->second.hosting;  // the game moves to this channel
      ++self->second.hosting;
    }
    hosts_[sid] = channel;
    if (directory_) directory_->Hosting(sid, channel);
    out->push_back({channel, "hosting:" + std::to_string(sid)});
    return Verdict::Ok;
  }
  if (*cmd != "connect") return refuse("unknown cmd");
  int64_t data = 0;
  if (!IntField(j, "data", 1, INT64_MAX, &data, &fieldWhy)) return refuse(fieldWhy);
  if (data != sid) return refuse("data must repeat sid");
  const auto cip = j.find("cip");
  if (cip == j.end() || !cip->is_string()) return refuse("cip must be a text");
  std::string ip;
  int port = 0;
  if (!ParseIpv4Endpoint(cip->get<std::string>(), &ip, &port)) return refuse("cip must be ipv4:port");
  // The host is only ever told to send to the address the request came from.
  if (ip != self->second.peer) return refuse("cip must be the address of this channel");
  if (!record) return refuse("no such registration");
  const std::string toHost = "connect:" + ip + ":" + std::to_string(port);
  const auto host = hosts_.find(sid);
  if (host == hosts_.end() || !peers_.count(host->second)) {
    // Without a live local channel for the host, the directory is asked to pass the text on; if
    // there is none or it declines, the joiner gets an error and no address.
    if (!directory_ || !directory_->Relay(sid, toHost)) return refuse("the host is not on the channel");
  } else {
    if (host->second == channel) return refuse("a host cannot join itself");
    out->push_back({host->second, toHost});
  }
  // Each side learns the other's endpoint: the host was sent the joiner's, and the joiner now gets
  // the registered one.
  out->push_back({channel, "connect:" + record->ipaddress + ":" + std::to_string(record->port)});
  ++joins_;
  return Verdict::Ok;
}

}  // namespace zeph::master
