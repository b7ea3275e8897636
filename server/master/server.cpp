/*
 * Serves the REST interface over HTTPS, the signalling WebSocket on the same port and STUN over
 * UDP, as coroutines on one io_context run by one thread. An accepted socket gets a coroutine that
 * reads requests and passes them to MasterApi; an upgrade to /ws turns it into a channel whose
 * messages go to SignalHub. What the hub answers is queued per channel and written by one writer
 * at a time. A timer drives expiry and clean-up. The maps have no locks because the I/O thread
 * alone uses them once it runs; the Redis listener thread posts its messages to it.
 */
#include "server/master/server.h"

#include <utility>  // std::exchange, which Asio 1.18 uses without including

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <deque>
#include <optional>
#include <random>
#include <thread>
#include <unordered_map>

#include "platform/core/log.h"
#include "server/redis/redis_connection.h"
#include "platform/net/stun/stun.h"
#include "server/master/api.h"
#include "server/master/redis_directory.h"

namespace zeph::master {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using udp = net::ip::udp;
using net::awaitable;
using net::use_awaitable;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;
using WsStream = websocket::stream<TlsStream>;

// Steady time for rate limits and idle channels, which a change of the system clock must not
// disturb. Its values cannot be compared with those of RecordMs.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The records' clock: wall-clock time, so that every process sharing a store (and a restarted
// one reading its SQLite file) agrees on when a record was last updated.
int64_t RecordMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string AddressOf(const net::ip::address& a) {
  if (a.is_v6() && a.to_v6().is_v4_mapped()) return net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6()).to_string();
  return a.to_string();
}

// One open signalling channel: the socket and what waits to be written to it.
struct Channel {
  explicit Channel(TlsStream&& s) : ws(std::move(s)) {}
  WsStream ws;
  // The front entry stays here while it is being written, because the write refers to its bytes.
  std::deque<std::string> outbox;
  // True from before the writer is spawned until it ends.
  bool writing = false;
  bool closing = false;  // no more messages are queued
  std::optional<websocket::close_code> closeWith;  // sent once the outbox is written
  int64_t lastMessageMs = 0;
  bool idle = false;  // closed for its silence
};

}  // namespace

struct MasterServer::Impl {
  explicit Impl(MasterConfig c)
      : cfg(std::move(c)), tls(ssl::context::tls_server), acceptor(io), stun(io), sweep(io),
        limiter(cfg.maxRequestsPerSecond, cfg.requestBurst), rng(std::random_device{}()) {}

  // Stands before limiter, which is built from its values. MasterApi and SignalHub keep references
  // to it as well.
  MasterConfig cfg;
  net::io_context io;
  ssl::context tls;
  tcp::acceptor acceptor;
  udp::socket stun;
  net::steady_timer sweep;
  std::unique_ptr<RecordStore> store;
  std::unique_ptr<RedisHostDirectory> directory;  // with a shared Redis only
  std::unique_ptr<MasterApi> api;
  std::unique_ptr<SignalHub> hub;
  RateLimiter limiter;
  std::mt19937_64 rng;
  // An entry is removed when its count falls to 0, so the map holds only addresses that are
  // connected now.
  std::unordered_map<std::string, uint32_t> connections;  // open TCP connections per address
  std::unordered_map<uint64_t, std::shared_ptr<Channel>> channels;
  // Ids are not used again during a run, so a late message for a closed channel cannot reach a
  // newer one.
  uint64_t nextChannel = 1;
  bool stopping = false;
  std::thread thread;
  uint16_t boundPort = 0, boundStunPort = 0;

  // Runs until the acceptor is closed. Other errors are passed over, since one failed accept must
  // not end the service.
  awaitable<void> Accept() {
    for (;;) {
      beast::error_code ec;
      tcp::socket socket = co_await acceptor.async_accept(net::redirect_error(use_awaitable, ec));
      if (ec) {
        if (stopping || ec == net::error::operation_aborted) co_return;
        continue;  // e.g. out of descriptors for a moment
      }
      net::co_spawn(io, Connection(std::move(socket)), net::detached);
    }
  }

  // Only writes the log line; where the client is to get an answer, the caller sends it.
  void Refuse(const std::string& peer, std::string_view what) {
    Log::Warning("master refused addr={0} reason=\"{1}\"", peer, what);
  }

  template <class Stream>
  awaitable<void> Reply(Stream& stream, unsigned version, bool keepAlive, int status, std::string body) {
    http::response<http::string_body> res{static_cast<http::status>(status), version};
    res.set(http::field::server, "zeph-master");
    res.set(http::field::content_type, "application/json");
    res.keep_alive(keepAlive);
    res.body() = std::move(body);
    // Sets the Content-Length from the body, so the body has to be in place before this.
    res.prepare_payload();
    beast::error_code ec;
    // A failed write is not reported: on a kept connection the next read fails and ends the loop.
    co_await http::async_write(stream, res, net::redirect_error(use_awaitable, ec));
  }

  awaitable<void> Connection(tcp::socket socket) {
    beast::error_code ec;
    const auto remote = socket.remote_endpoint(ec);
    // The peer may already have gone, and without its address no limit could be applied.
    if (ec) co_return;
    const std::string peer = AddressOf(remote.address());
    socket.set_option(tcp::no_delay(true), ec);  // replies go out whole, without waiting for an ACK
    uint32_t& open = connections[peer];
    // With the default of 32, the 33rd connection of an address is closed here, before any work on
    // TLS is spent on it.
    if (open >= cfg.maxConnectionsPerAddress) {
      Refuse(peer, "too many connections");
      if (open == 0) connections.erase(peer);
      co_return;
    }
    ++open;
    // Gives the place back on every way out of the coroutine. A signalling channel is awaited from
    // here, so it counts as a connection of its address until Channel_ returns.
    struct Release {
      Impl* self;
      std::string peer;
      ~Release() {
        auto it = self->connections.find(peer);
        if (it != self->connections.end() && --it->second == 0) self->connections.erase(it);
      }
    } release{this, peer};

    TlsStream stream(std::move(socket), tls);
    beast::get_lowest_layer(stream).expires_after(std::chrono::milliseconds(cfg.requestTimeoutMs));
    co_await stream.async_handshake(ssl::stream_base::server, net::redirect_error(use_awaitable, ec));
    if (ec) co_return;
    // Lives outside the loop because a read may already take in the start of the next request,
    // which would otherwise be lost.
    beast::flat_buffer buffer;
    for (;;) {
      http::request_parser<http::string_body> parser;
      parser.header_limit(cfg.maxHeaderBytes);
      parser.body_limit(cfg.maxBodyBytes);
      // Set anew for each request. It also covers the wait for the next one, so a kept connection
      // that stays silent is dropped after request-timeout-ms.
      beast::get_lowest_layer(stream).expires_after(std::chrono::milliseconds(cfg.requestTimeoutMs));
      co_await http::async_read(stream, buffer, parser, net::redirect_error(use_awaitable, ec));
      // In these cases the peer has gone, has been too slow or the server is stopping, so no error
      // reply is written.
      if (ec == http::error::end_of_stream || ec == net::error::eof || ec == beast::error::timeout ||
          ec == net::ssl::error::stream_truncated || ec == net::error::connection_reset || stopping)
        break;
      if (ec) {
        int status = 400;
        if (ec == http::error::body_limit) status = 413;
        if (ec == http::error::header_limit) status = 431;
        Refuse(peer, "bad request: " + ec.message());
        // The request could not be read, so its version is not relied on: 11 stands for HTTP/1.1.
        // The connection closes, since the place where a next request would start is unknown.
        co_await Reply(stream, 11, false, status, "{\"error\":\"" + std::string(status == 400 ? "malformed request" : "request too large") + "\"}");
        break;
      }
      http::request<http::string_body> req = parser.release();
      // Counted before the request is looked at, so upgrades and unknown paths use up tokens too.
      // The bucket is shared with the channel messages and STUN requests of the address.
      if (!limiter.Allow(peer, NowMs())) {
        Refuse(peer, "rate");
        co_await Reply(stream, req.version(), false, 429, "{\"error\":\"too many requests\"}");
        break;
      }
      if (websocket::is_upgrade(req)) {
        if (req.target() != "/ws") {
          co_await Reply(stream, req.version(), false, 404, "{\"error\":\"no such path\"}");
          break;
        }
        if (channels.size() >= cfg.maxChannels) {
          Refuse(peer, "channels full");
          co_await Reply(stream, req.version(), false, 503, "{\"error\":\"too many channels\"}");
          break;
        }
        // The WebSocket has timeouts of its own. If the deadline set for the request stayed in
        // force, it would cut the channel off after request-timeout-ms.
        beast::get_lowest_layer(stream).expires_never();
        co_await Channel_(std::move(stream), std::move(req), peer);
        // The stream has been moved into the channel, so the TLS shutdown below must not run on
        // it.
        co_return;
      }
      const std::string target(req.target());
      const std::string method(req.method_string());
      ApiReply reply = api->Handle(method, target, req.body(), peer, RecordMs());
      // Refused requests are logged even with request logging off. The target comes from the
      // client and is cut to 120 characters.
      if (cfg.logRequests || reply.status >= 400)
        Log::Info("master request addr={0} method={1} target={2} status={3}", peer, method, target.substr(0, 120),
                  reply.status);
      const bool keep = req.keep_alive();
      co_await Reply(stream, req.version(), keep, reply.status, std::move(reply.body));
      if (!keep) break;
    }
    // One second for the TLS goodbye, so that a peer which does not answer cannot hold the
    // coroutine.
    beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(1));
    co_await stream.async_shutdown(net::redirect_error(use_awaitable, ec));
  }

  // Queues a text for a channel and starts a writer if none is running. A running writer sees the
  // new entry when it looks at the outbox again. Text for a channel that is gone or closing is
  // dropped.
  void Send(uint64_t id, std::string text) {
    const auto it = channels.find(id);
    if (it == channels.end() || it->second->closing) return;
    it->second->outbox.push_back(std::move(text));
    if (!it->second->writing) StartWriter(it->second);
  }

  // One writer per channel at a time: marked before it is spawned, since it starts later.
  void StartWriter(const std::shared_ptr<Channel>& ch) {
    ch->writing = true;
    net::co_spawn(io, Writer(ch), net::detached);
  }

  // Holds the channel by shared_ptr, since Channel_ may have returned and taken it out of the map
  // while a write is still under way.
  awaitable<void> Writer(std::shared_ptr<Channel> ch) {
    beast::error_code ec;
    while (!ch->outbox.empty() && !ec) {
      ch->ws.text(true);
      co_await ch->ws.async_write(net::buffer(ch->outbox.front()), net::redirect_error(use_awaitable, ec));
      // Removed only after the write has finished. Entries added at the back meanwhile do not move
      // the front one, so the buffer stays valid.
      ch->outbox.pop_front();
    }
    // Looked at after the outbox is empty, so replies queued before the decision to close still go
    // out ahead of the close frame.
    if (ch->closeWith && !ec) {
      co_await ch->ws.async_close(*ch->closeWith, net::redirect_error(use_awaitable, ec));
    }
    ch->writing = false;
  }

  awaitable<void> Channel_(TlsStream stream, http::request<http::string_body> req, std::string peer) {
    auto ch = std::make_shared<Channel>(std::move(stream));
    // Beast's suggested server settings include keep-alive pings, so a peer that has vanished ends
    // the read below with an error.
    ch->ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ch->ws.read_message_max(cfg.maxWsMessageBytes);
    beast::error_code ec;
    co_await ch->ws.async_accept(req, net::redirect_error(use_awaitable, ec));
    // The channel is registered only after this, so a failed handshake leaves nothing to undo in
    // the map or the hub.
    if (ec) co_return;
    const uint64_t id = nextChannel++;
    ch->lastMessageMs = NowMs();
    channels[id] = ch;
    hub->Open(id, peer);
    Log::Info("master channel open addr={0} channel={1}", peer, id);
    std::string reason = "closed by peer";
    websocket::close_code code = websocket::close_code::normal;
    beast::flat_buffer buffer;
    for (;;) {
      // A read appends to the buffer, so the previous message has to go first.
      buffer.clear();
      co_await ch->ws.async_read(buffer, net::redirect_error(use_awaitable, ec));
      if (ec) {
        reason = ch->idle ? "idle" : ec.message();
        // The read failed, so the connection is closed or lost, and none keeps the code below from
        // sending a close frame.
        code = websocket::close_code::none;
        break;
      }
      ch->lastMessageMs = NowMs();
      if (!ch->ws.got_text()) {
        reason = "binary frame";
        code = websocket::close_code::policy_error;
        break;
      }
      if (!limiter.Allow(peer, NowMs())) {
        reason = "rate";
        code = websocket::close_code::try_again_later;
        break;
      }
      const std::string text = beast::buffers_to_string(buffer.data());
      std::vector<SignalHub::Out> out;
      std::string why;
      const SignalHub::Verdict v = hub->OnMessage(id, text, RecordMs(), &out, &why);
      // Two replies mean that host and client are both connected here, and the first is logged as
      // the host's. A single "connect:" reply is logged as relayed: the host's half went through
      // the directory.
      if (v == SignalHub::Verdict::Ok && out.size() == 2)
        Log::Info("master connect channel={0} addr={1} to_channel={2}", id, peer, out[0].channel);
      else if (v == SignalHub::Verdict::Ok && out.size() == 1 && out[0].text.rfind("connect:", 0) == 0)
        Log::Info("master connect channel={0} addr={1} relayed=1", id, peer);
      for (SignalHub::Out& o : out) Send(o.channel, std::move(o.text));
      if (v == SignalHub::Verdict::Refused) Refuse(peer, "channel " + std::to_string(id) + ": " + why);
      if (v == SignalHub::Verdict::Close) {
        reason = why;
        code = websocket::close_code::policy_error;
        break;
      }
    }
    // The hub forgets the channel first, then the map. There is no co_await between the two, so no
    // other coroutine sees one without the other.
    hub->Closed(id);
    channels.erase(id);
    Log::Info("master channel closed addr={0} channel={1} reason=\"{2}\"", peer, id, reason);
    ch->closing = true;
    if (code != websocket::close_code::none) {
      ch->closeWith = code;
      // A writer that is still busy sends the close frame itself when its outbox is empty; a
      // second writer would overlap with its writes.
      if (!ch->writing) StartWriter(ch);
    }
  }

  // Answers binding requests with the address and port they came from, which is how a client
  // learns its public endpoint. Whatever is malformed, not IPv4 or over the rate is dropped
  // without a reply.
  awaitable<void> Stun() {
    std::array<uint8_t, 600> buf;
    for (;;) {
      udp::endpoint from;
      beast::error_code ec;
      const size_t n = co_await stun.async_receive_from(net::buffer(buf), from, net::redirect_error(use_awaitable, ec));
      if (ec) {
        if (stopping || ec == net::error::operation_aborted) co_return;
        continue;
      }
      const auto txn = stun::ParseBindingRequest(buf.data(), n);
      if (!txn || !from.address().is_v4()) continue;
      if (!limiter.Allow(from.address().to_string(), NowMs())) continue;
      const auto reply =
          stun::BindingResponse(*txn, {from.address().to_v4().to_uint(), from.port()});
      // The error is ignored, since UDP promises no delivery anyway.
      stun.send_to(net::buffer(reply), from, 0, ec);
    }
  }

  // A channel that hosts nothing and has said nothing for channel-idle-ms is closed; a host's
  // channel stays while the WebSocket keep-alive pings are answered.
  void CloseIdleChannels(int64_t now) {
    // Nothing is erased here, which would upset the loop. Closing the socket makes the channel's
    // own read fail, and Channel_ then removes it.
    for (auto& [id, ch] : channels) {
      if (ch->closing || ch->idle || hub->IsHost(id)) continue;
      if (now - ch->lastMessageMs < static_cast<int64_t>(cfg.channelIdleMs)) continue;
      // Gives Channel_ the reason to log and keeps the next sweep from closing the channel again.
      ch->idle = true;
      ch->closeWith = websocket::close_code::going_away;
      if (!ch->writing) StartWriter(ch);
    }
  }

  // A quarter of the shorter period, but at least 100 ms. The defaults give min(60000, 300000) / 4
  // = 15000 ms, so a record goes at most about 15 seconds after its ttl has run out.
  uint32_t SweepMs() const { return std::max<uint32_t>(100, std::min(cfg.recordTtlMs, cfg.channelIdleMs) / 4); }

  // A message from another process for a host channel here.
  void Relayed(int64_t sid, uint64_t channel, std::string text) {
    std::vector<SignalHub::Out> out;
    // The host may have left since the other process looked it up; the message is then dropped.
    if (!hub->Deliver(sid, channel, std::move(text), &out)) return;
    for (SignalHub::Out& o : out) Send(o.channel, std::move(o.text));
    Log::Info("master connect relayed to_channel={0} sid={1}", channel, sid);
  }

  // Waits again only after the work is done, so sweeps cannot overlap.
  awaitable<void> Sweep() {
    for (;;) {
      sweep.expires_after(std::chrono::milliseconds(SweepMs()));
      beast::error_code ec;
      co_await sweep.async_wait(net::redirect_error(use_awaitable, ec));
      if (ec || stopping) co_return;
      const int64_t now = NowMs();
      // Expiry compares with the times stored in records and needs the wall clock; the steps below
      // use steady time.
      if (const int n = api->Expire(RecordMs()); n > 0) Log::Info("master expired records={0}", n);
      limiter.Prune(now);
      CloseIdleChannels(now);
      if (directory) directory->Refresh();
    }
  }
};

MasterServer::MasterServer(MasterConfig cfg) : impl_(std::make_unique<Impl>(std::move(cfg))) {}
MasterServer::~MasterServer() { Stop(); }

// Opens what can fail first and starts the threads last. After a failure no thread is running, so
// Stop returns at once.
bool MasterServer::Start(std::string* error, StartError* kind) {
  Impl& m = *impl_;
  auto fail = [&](StartError k, std::string text) {
    if (error) *error = std::move(text);
    if (kind) *kind = k;
    return false;
  };
  if (std::string bad = Validate(m.cfg); !bad.empty()) return fail(StartError::Config, bad);
  std::string why;
  m.store = m.cfg.redisUrl.empty() ? OpenSqliteStore(m.cfg.database, &why) : OpenRedisStore(m.cfg.redisUrl, &why);
  if (!m.store) return fail(StartError::Store, why);
  // The shift clears the top bit, so the 64-bit random number fits int64_t without becoming
  // negative.
  m.api = std::make_unique<MasterApi>(*m.store, m.cfg, [&m] { return static_cast<int64_t>(m.rng() >> 1); });
  // With the defaults the sweep is 15000 ms and a host key lives 3 * 15000 + 1000 = 46000 ms, so
  // it survives two sweeps that fail to renew it.
  if (!m.cfg.redisUrl.empty()) {
    redis::RedisAddress address;
    redis::ParseRedisUrl(m.cfg.redisUrl, address);  // the store has parsed it already
    // Written again every sweep: a key outlives a few missed sweeps, not a dead process for long.
    m.directory = std::make_unique<RedisHostDirectory>(address, 3 * m.SweepMs() + 1000);
  }
  m.hub = std::make_unique<SignalHub>(*m.store, m.cfg, m.directory.get());

  beast::error_code ec;
  // Rules out everything before TLS 1.2.
  m.tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                    ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
  m.tls.use_certificate_chain_file(m.cfg.certFile, ec);
  if (ec) return fail(StartError::Tls, "cannot load the certificate " + m.cfg.certFile + ": " + ec.message());
  m.tls.use_private_key_file(m.cfg.keyFile, ssl::context::pem, ec);
  if (ec) return fail(StartError::Tls, "cannot load the key " + m.cfg.keyFile + ": " + ec.message());

  // Takes a literal address only; a host name is an error here, as nothing is resolved.
  const auto address = net::ip::make_address(m.cfg.bindAddress, ec);
  if (ec) return fail(StartError::Config, "bind-address is not an IP address: " + m.cfg.bindAddress);
  const tcp::endpoint ep(address, m.cfg.port);
  m.acceptor.open(ep.protocol(), ec);
  // Lets a restarted master bind while old connections on the port still linger. The checks on ec
  // keep the first error of the chain for the message.
  if (!ec) m.acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) m.acceptor.bind(ep, ec);
  if (!ec) m.acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) return fail(StartError::Bind, "cannot listen on TCP " + ep.address().to_string() + ":" +
                                            std::to_string(m.cfg.port) + ": " + ec.message());
  const udp::endpoint uep(address, m.cfg.stunPort);
  m.stun.open(uep.protocol(), ec);
  if (!ec) m.stun.bind(uep, ec);
  if (ec) return fail(StartError::Bind, "cannot bind UDP " + uep.address().to_string() + ":" +
                                            std::to_string(m.cfg.stunPort) + ": " + ec.message());
  // Asked of the sockets, because with port 0 the system has chosen the number.
  m.boundPort = m.acceptor.local_endpoint().port();
  m.boundStunPort = m.stun.local_endpoint().port();
  net::co_spawn(m.io, m.Accept(), net::detached);
  net::co_spawn(m.io, m.Stun(), net::detached);
  net::co_spawn(m.io, m.Sweep(), net::detached);
  if (m.directory)
    m.directory->Start([&m](int64_t sid, uint64_t channel, std::string text) {
      // The callback runs on the directory's listening thread. Posting moves the work to the I/O
      // thread, where the hub and the channels may be touched.
      net::post(m.io, [&m, sid, channel, text = std::move(text)]() mutable { m.Relayed(sid, channel, std::move(text)); });
    });
  // Started last, so that the coroutines spawned above begin when the setup is complete.
  m.thread = std::thread([&m] { m.io.run(); });
  if (m.cfg.redisUrl.empty())
    Log::Info("master started https={0} stun={1} store=sqlite database={2} record_ttl_ms={3}", m.boundPort,
              m.boundStunPort, m.cfg.database, m.cfg.recordTtlMs);
  else
    Log::Info("master started https={0} stun={1} store=redis redis={2} record_ttl_ms={3}", m.boundPort,
              m.boundStunPort, redis::RedactRedisUrl(m.cfg.redisUrl), m.cfg.recordTtlMs);
  return true;
}

void MasterServer::Stop() {
  Impl& m = *impl_;
  // Covers a server that did not start and a second call, such as the destructor's after an
  // explicit Stop.
  if (!m.thread.joinable()) return;
  // The sockets and the timer belong to the I/O thread, so they are closed there. The flag is set
  // first, so the coroutines woken by the closing find it set and end.
  net::post(m.io, [&m] {
    m.stopping = true;
    beast::error_code ec;
    m.acceptor.close(ec);
    m.stun.close(ec);
    m.sweep.cancel();
    for (auto& [id, ch] : m.channels) {
      ch->closing = true;
      // The handler holds the channel so that it outlives the close, even if Channel_ lets go of
      // it first.
      ch->ws.async_close(websocket::close_code::going_away, [ch](beast::error_code) {});
    }
  });
  // Give the close frames a moment, then stop whatever is still open.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The listener must end before the io_context is stopped, as its callback posts there. This can
  // take one more poll of 200 ms.
  if (m.directory) m.directory->Stop();
  m.io.stop();
  m.thread.join();
  Log::Info("master stopped");
}

// 0 until Start has bound the sockets.
uint16_t MasterServer::port() const { return impl_->boundPort; }
uint16_t MasterServer::stunPort() const { return impl_->boundStunPort; }

}  // namespace zeph::master
