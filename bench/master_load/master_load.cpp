// master_load: an in-process zeph-master under load on loopback. Client threads, each on one
// keep-alive TLS connection from its own loopback address, register, update and read the list
// for a fixed time; then many signalling channels are opened and held while the list is read.
// Prints each operation's rate and p50/p99 latency; exit code 1 when any request failed.
//
//   master_load [--seconds 5] [--clients 8] [--channels 500] [--cert-dir DIR]
#include <utility>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/log.h"
#include "server/master/server.h"

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

// The latencies in milliseconds of successful calls only; a failed call just raises the error
// count, so quick failures can't pull the percentiles down.
struct Samples {
  std::vector<double> ms;
  long errors = 0;
};

// Binds the socket to the given loopback address before connecting, so the server sees that
// address as the peer; port 0 lets the system pick the local port. A failure at any step throws,
// so callers get a stream with TLS already up or none.
std::unique_ptr<beast::ssl_stream<beast::tcp_stream>> Open(net::io_context& io, ssl::context& ctx,
                                                           const std::string& local, uint16_t port) {
  auto s = std::make_unique<beast::ssl_stream<beast::tcp_stream>>(io, ctx);
  auto& sock = beast::get_lowest_layer(*s).socket();
  sock.open(tcp::v4());
  sock.bind(tcp::endpoint(net::ip::make_address(local), 0));
  beast::get_lowest_layer(*s).connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  s->handshake(ssl::stream_base::client);
  return s;
}

// Sends one request and waits for its response. False means a transport error or any status but
// 200. The caller must pass the same buffer for the life of the stream, because a read may leave
// bytes in it that belong to the next response.
bool Call(beast::ssl_stream<beast::tcp_stream>& s, beast::flat_buffer& buf, http::verb verb,
          const std::string& target, const std::string& body) {
  http::request<http::string_body> req{verb, target, 11};
  req.set(http::field::host, "127.0.0.1");
  req.set(http::field::content_type, "application/json");
  req.keep_alive(true);
  req.body() = body;
  // Works out the Content-Length from the body, so it has to come after the body is set.
  req.prepare_payload();
  beast::error_code ec;
  http::write(s, req, ec);
  if (ec) return false;
  http::response<http::string_body> res;
  http::read(s, buf, res, ec);
  return !ec && res.result_int() == 200;
}

// Sorts the samples in place, then picks percentiles by index. With 20 samples p50 is index 10 and
// p99 is index 19 (19.8 cut down), the slowest one. Without samples both print as 0.
void Report(const char* what, Samples& s, double seconds) {
  std::sort(s.ms.begin(), s.ms.end());
  auto at = [&](double q) { return s.ms.empty() ? 0.0 : s.ms[std::min(s.ms.size() - 1, size_t(q * s.ms.size()))]; };
  std::printf("%-10s %8zu ok %5ld errors %9.0f/s  p50 %6.2f ms  p99 %6.2f ms\n", what, s.ms.size(), s.errors,
              s.ms.size() / seconds, at(0.5), at(0.99));
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 5;
  int clients = 8, channels = 500;
  std::string certDir;
  CLI::App app{"master_load: zeph-master under load on loopback"};
  app.add_option("--seconds", seconds)->capture_default_str();
  app.add_option("--clients", clients)->capture_default_str();
  app.add_option("--channels", channels)->capture_default_str();
  app.add_option("--cert-dir", certDir, "ca.pem, server.pem, server.key (default: made by the script)");
  CLI11_PARSE(app, argc, argv);
  // The process id in the directory name keeps runs at the same time apart. A set-up failure here
  // or at server start exits with 2, which leaves 1 for failed requests.
  if (certDir.empty()) {
    certDir = (std::filesystem::temp_directory_path() / ("master-load-" + std::to_string(getpid()))).string();
    const std::string cmd = std::string(ZEPH_SOURCE_DIR) + "/scripts/make-test-certs.sh " + certDir;
    if (std::system(cmd.c_str()) != 0) return 2;
  }
  zeph::Log::SetConsole(false);
  zeph::master::MasterConfig cfg;
  cfg.bindAddress = "127.0.0.1";
  // Port 0 lets the system choose a free port, so the real one is read from the server after it
  // has started.
  cfg.port = 0;
  cfg.stunPort = 0;
  cfg.certFile = certDir + "/server.pem";
  cfg.keyFile = certDir + "/server.key";
  cfg.database = ":memory:";
  // These limits are set very high so that the load measures the server's work and not its
  // refusals.
  cfg.maxRequestsPerSecond = 1000000;
  cfg.requestBurst = 1000000;
  cfg.maxConnectionsPerAddress = 100000;
  cfg.maxRegistrationsPerAddress = 1000000;
  cfg.logRequests = false;
  zeph::master::MasterServer server(cfg);
  std::string error;
  if (!server.Start(&error, nullptr)) {
    std::fprintf(stderr, "cannot start: %s\n", error.c_str());
    return 2;
  }
  const uint16_t port = server.port();

  std::mutex mu;
  Samples reg, upd, list;
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    // The client number is captured by value because the loop goes on changing it; everything else
    // is shared by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, c] {
      net::io_context io;
      ssl::context ctx(ssl::context::tls_client);
      ctx.load_verify_file(certDir + "/ca.pem");
      ctx.set_verify_mode(ssl::verify_peer);
      // Each thread collects into its own samples and merges them once at the end, so no lock is
      // taken between timed calls.
      Samples r, u, l;
      try {
        const std::string local = "127.0.1." + std::to_string(c % 250 + 1);
        auto s = Open(io, ctx, local, port);
        beast::flat_buffer buf;
        for (int64_t i = 0; !stop; ++i) {
          // The client number fills the upper 32 bits, so clients never share an id. Each cycles
          // through 50 ids: client 1 starts at 4294967297 and returns to it at i = 50, so later
          // passes put ids already sent.
          const int64_t id = (int64_t(c) << 32) + (i % 50) + 1;
          auto time = [&](Samples& into, http::verb v, const std::string& target, const std::string& body) {
            const auto t0 = Clock::now();
            const bool ok = Call(*s, buf, v, target, body);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            if (ok) into.ms.push_back(ms); else ++into.errors;
          };
          time(r, http::verb::put, "/api/servers/" + std::to_string(id),
               "{\"port\":5000,\"playerCount\":1,\"maxPlayers\":6,\"gameName\":\"load\",\"ipaddress\":\"\",\"serverId\":" +
                   std::to_string(id) + "}");
          time(u, http::verb::put, "/api/servers/players/" + std::to_string(id) + "/2", "{}");
          if (i % 10 == 0) time(l, http::verb::get, "/api/servers", "");
        }
      } catch (const std::exception& e) {
        // A failed connection or handshake ends up here and counts as one register error, so the
        // run still exits with 1.
        ++r.errors;
      }
      std::lock_guard lock(mu);
      for (auto [from, to] : {std::pair{&r, &reg}, std::pair{&u, &upd}, std::pair{&l, &list}}) {
        to->ms.insert(to->ms.end(), from->ms.begin(), from->ms.end());
        to->errors += from->errors;
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  // The flag is read only between passes, so a client finishes its current pass first. After the
  // joins the totals can be read without the lock.
  for (auto& t : threads) t.join();
  std::printf("zeph-master load: %d clients, %.1f s, one I/O thread\n", clients, seconds);
  Report("register", reg, seconds);
  Report("update", upd, seconds);
  Report("list", list, seconds);

  // Channels held open at once, then one list read still served.
  net::io_context io;
  ssl::context ctx(ssl::context::tls_client);
  ctx.load_verify_file(certDir + "/ca.pem");
  ctx.set_verify_mode(ssl::verify_peer);
  using Ws = beast::websocket::stream<beast::ssl_stream<beast::tcp_stream>>;
  // Declared after the I/O context and the TLS context, so the streams are destroyed before them
  // on every way out.
  std::vector<std::unique_ptr<Ws>> held;
  long channelErrors = 0;
  const auto t0 = Clock::now();
  for (int i = 0; i < channels; ++i) {
    try {
      auto ws = std::make_unique<Ws>(io, ctx);
      auto& sock = beast::get_lowest_layer(*ws).socket();
      sock.open(tcp::v4());
      sock.bind(tcp::endpoint(net::ip::make_address("127.0.2." + std::to_string(i / 30 % 250 + 1)), 0));
      beast::get_lowest_layer(*ws).connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
      ws->next_layer().handshake(ssl::stream_base::client);
      ws->handshake("127.0.0.1", "/ws");
      // Only a channel that got through both the TLS and the WebSocket handshake is kept; being in
      // this vector is what holds it open during the reads below.
      held.push_back(std::move(ws));
    } catch (const std::exception&) {
      ++channelErrors;
    }
  }
  const double openS = std::chrono::duration<double>(Clock::now() - t0).count();
  Samples after;
  {
    auto s = Open(io, ctx, "127.0.3.1", port);
    beast::flat_buffer buf;
    for (int i = 0; i < 20; ++i) {
      const auto t1 = Clock::now();
      if (Call(*s, buf, http::verb::get, "/api/servers", ""))
        after.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t1).count());
      else
        ++after.errors;
    }
  }
  std::printf("channels   %8zu held %5ld errors  opened in %.2f s\n", held.size(), channelErrors, openS);
  // With a duration of 1.0 the rate column simply repeats the number of good reads, at most 20;
  // the latencies are the result here.
  Report("list+held", after, 1.0);
  held.clear();
  server.Stop();
  const long errors = reg.errors + upd.errors + list.errors + channelErrors + after.errors;
  return errors == 0 ? 0 : 1;
}
