// libFuzzer target: raw HTTP requests through Beast's parser into the REST interface, channel
// messages into the signalling hub, and datagrams into the STUN codec, against one store.
// The first byte picks the path; the master must neither crash nor break its invariants.
#include <utility>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <cstdint>
#include <cstdlib>

#include "platform/core/log.h"
#include "platform/net/stun/stun.h"
#include "server/master/api.h"

namespace http = boost::beast::http;
using namespace zeph::master;

namespace {

// Lets the first input byte choose between REST, channel and STUN, and the second one of four
// client addresses; the remaining bytes are the request, message or datagram. One State lives for
// the whole run, so records and hosted games build up and later inputs can reach rules that need
// earlier steps; an abort may therefore depend on the inputs before it. After each path its
// invariants are checked, and a broken one calls abort, which libFuzzer reports as a crash.
struct State {
  State() {
    zeph::Log::SetConsole(false);
    cfg.certFile = cfg.keyFile = "unused";
    // A low cap, so that a few inputs are enough to reach it.
    cfg.maxRegistrationsPerAddress = 3;
    cfg.maxRecords = 50;
    store = OpenSqliteStore(":memory:", nullptr);
    api = std::make_unique<MasterApi>(*store, cfg, [this] { return ++next; });
    hub = std::make_unique<SignalHub>(*store, cfg);
    // Channels 1 to 4 have the same addresses as the REST callers, so a channel can host what the
    // same client registered.
    for (uint64_t c = 1; c <= 4; ++c) hub->Open(c, "10.0.0." + std::to_string(c));
  }
  MasterConfig cfg;
  // The api and the hub are built on *store, so it is declared before them and destroyed after
  // them.
  std::unique_ptr<RecordStore> store;
  std::unique_ptr<MasterApi> api;
  std::unique_ptr<SignalHub> hub;
  int64_t next = 0;
  int64_t now = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static State s;
  if (size < 2) return 0;
  const uint8_t mode = data[0] % 3;
  const uint8_t who = data[1] % 4 + 1;
  const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  // Time only moves with the inputs, 10 ms each, which lets records age without waiting.
  s.now += 10;
  if (mode == 0) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(s.cfg.maxHeaderBytes);
    parser.body_limit(s.cfg.maxBodyBytes);
    // Without eager, Beast stops after the header, and a single put would not go on to the body.
    parser.eager(true);
    boost::beast::error_code ec;
    parser.put(boost::asio::buffer(rest.data(), rest.size()), ec);
    if (!ec && parser.is_done()) {
      const auto& req = parser.get();
      const ApiReply r = s.api->Handle(std::string(req.method_string()), std::string(req.target()), req.body(),
                                       "10.0.0." + std::to_string(who), s.now);
      if (r.status < 200 || r.status > 599 || r.body.empty()) abort();
    }
    if (s.store->Count() > static_cast<int>(s.cfg.maxRecords)) abort();
    for (int c = 1; c <= 4; ++c)
      if (s.store->CountOwnedBy("10.0.0." + std::to_string(c)) > static_cast<int>(s.cfg.maxRegistrationsPerAddress))
        abort();
  } else if (mode == 1) {
    std::vector<SignalHub::Out> out;
    std::string why;
    const auto v = s.hub->OnMessage(who, rest, s.now, &out, &why);
    for (const SignalHub::Out& o : out) {
      // A connect: only ever names the sender's own address to a host.
      if (o.text.rfind("connect:", 0) == 0 && o.channel != who &&
          o.text.rfind("connect:10.0.0." + std::to_string(who) + ":", 0) != 0)
        abort();
    }
    // Does what a server would do on this verdict, then reopens the channel so later inputs can
    // use it again.
    if (v == SignalHub::Verdict::Close) {
      s.hub->Closed(who);
      s.hub->Open(who, "10.0.0." + std::to_string(who));
    }
  } else {
    if (const auto id = zeph::stun::ParseBindingRequest(data + 2, size - 2)) {
      const auto res = zeph::stun::BindingResponse(*id, {0x0A000001, 4000});
      // Whatever id was read from the input, the response made for it has to be accepted for that
      // id.
      if (!zeph::stun::ParseBindingResponse(res.data(), res.size(), *id)) abort();
    }
    zeph::stun::TransactionId id{};
    (void)zeph::stun::ParseBindingResponse(data + 2, size - 2, id);
  }
  return 0;
}
