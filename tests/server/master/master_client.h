// A test client of zeph-master on loopback: HTTPS requests, raw TLS bytes, a WebSocket channel
// and STUN queries, every one validating the server's certificate against the test CA.
#pragma once

#include <utility>  // std::exchange for Asio

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace zeph::master::test {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

// Certificates made by the repository's script, once per test binary.
inline const std::filesystem::path& CertDir() {
  // The script runs on the first call, and later calls return the same folder. If it fails, the
  // exception leaves the static unset and the next call tries again. The process id keeps test
  // binaries running at the same time apart.
  static const std::filesystem::path dir = [] {
    const auto d = std::filesystem::temp_directory_path() / ("zeph-master-certs-" + std::to_string(getpid()));
    const std::string cmd = std::string(ZEPH_SOURCE_DIR) + "/scripts/make-test-certs.sh " + d.string();
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("make-test-certs.sh failed");
    return d;
  }();
  return dir;
}

inline ssl::context ClientTls() {
  ssl::context ctx(ssl::context::tls_client);
  ctx.load_verify_file((CertDir() / "ca.pem").string());
  // Without verify_peer an OpenSSL client goes on with any certificate; with it, a chain that does
  // not end at the test CA fails the handshake.
  ctx.set_verify_mode(ssl::verify_peer);
  return ctx;
}

struct HttpResult {
  int status = 0;  // 0: no reply (connection closed or failed)
  std::string body;
};

// Opens a TLS connection from `local` (a loopback address) to 127.0.0.1:port.
class TlsConnection {
 public:
  TlsConnection(uint16_t port, const std::string& local = "127.0.0.1")
      : tls_(ClientTls()), stream_(io_, tls_) {
    auto& sock = beast::get_lowest_layer(stream_).socket();
    sock.open(tcp::v4());
    sock.bind(tcp::endpoint(net::ip::make_address(local), 0));
    beast::get_lowest_layer(stream_).connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    stream_.set_verify_callback(ssl::host_name_verification("127.0.0.1"));
    stream_.handshake(ssl::stream_base::client);
  }
  beast::ssl_stream<beast::tcp_stream>& stream() { return stream_; }

  HttpResult Request(http::verb method, const std::string& target, const std::string& body) {
    http::request<http::string_body> req{method, target, 11};
    req.set(http::field::host, "127.0.0.1");
    req.set(http::field::content_type, "application/json");
    req.body() = body;
    // Sets Content-Length from the body, so the body must be in place by now.
    req.prepare_payload();
    beast::error_code ec;
    // A write error is not looked at: a master that refuses a large body may have replied before
    // taking all of it, and the reply is still worth reading.
    http::write(stream_, req, ec);
    return ReadReply();
  }
  HttpResult ReadReply() {
    beast::error_code ec;
    http::response<http::string_body> res;
    // buffer_ is a member because Beast may read beyond one reply, and those bytes belong to the
    // next.
    http::read(stream_, buffer_, res, ec);
    if (ec) return {};
    return {static_cast<int>(res.result_int()), res.body()};
  }
  // Sends the bytes without any HTTP framing, for requests that Beast would not build.
  void WriteRaw(const std::string& bytes) {
    beast::error_code ec;
    net::write(stream_, net::buffer(bytes), ec);
  }

 private:
  net::io_context io_;
  ssl::context tls_;
  beast::ssl_stream<beast::tcp_stream> stream_;
  beast::flat_buffer buffer_;
};

// Opens a new connection for each request. A failed connect or handshake gives status 0, just like
// a missing reply.
inline HttpResult Request(uint16_t port, http::verb method, const std::string& target, const std::string& body,
                          const std::string& local = "127.0.0.1") {
  try {
    TlsConnection c(port, local);
    return c.Request(method, target, body);
  } catch (const std::exception&) {
    return {};
  }
}
inline HttpResult Put(uint16_t port, const std::string& target, const std::string& body,
                      const std::string& local = "127.0.0.1") {
  return Request(port, http::verb::put, target, body, local);
}

// A signalling channel; reads wait at most the given time.
class WsClient {
 public:
  // Connects like TlsConnection, then upgrades to a WebSocket on /ws. It throws when any step is
  // refused, which is how a test notices that no channel is free.
  WsClient(uint16_t port, const std::string& local = "127.0.0.1") : tls_(ClientTls()), ws_(io_, tls_) {
    auto& sock = beast::get_lowest_layer(ws_).socket();
    sock.open(tcp::v4());
    sock.bind(tcp::endpoint(net::ip::make_address(local), 0));
    beast::get_lowest_layer(ws_).connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    ws_.next_layer().set_verify_callback(ssl::host_name_verification("127.0.0.1"));
    ws_.next_layer().handshake(ssl::stream_base::client);
    ws_.handshake("127.0.0.1", "/ws");
  }
  // Errors are dropped here; a lost channel shows at the next Read.
  void Send(const std::string& text, bool binary = false) {
    beast::error_code ec;
    ws_.binary(binary);
    ws_.write(net::buffer(text), ec);
  }
  // The next message, or nullopt after `timeout` or when the channel is closed (closed() tells).
  std::optional<std::string> Read(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) {
    if (closed_) return std::nullopt;
    // A read that timed out stays pending, and the next call goes on waiting for it. Starting a
    // second one beside it is not allowed by Beast.
    if (!reading_) {
      reading_ = true;
      ws_.async_read(buffer_, [this](beast::error_code ec, size_t) {
        reading_ = false;
        if (ec) {
          closed_ = true;
          return;
        }
        got_ = beast::buffers_to_string(buffer_.data());
        // The buffer appends, so without this the next message would come with the old one in
        // front.
        buffer_.consume(buffer_.size());
      });
    }
    // Once it has run out of work the io_context counts as stopped, and run_for would return at
    // once without the restart. It also returns early when the read completes, as nothing else is
    // pending.
    io_.restart();
    io_.run_for(timeout);
    if (got_) return std::exchange(got_, std::nullopt);
    return std::nullopt;
  }
  // Changes only while Read runs, since the handler that sets it runs there.
  bool closed() const { return closed_; }
  beast::websocket::close_reason reason() const { return ws_.reason(); }

 private:
  net::io_context io_;
  ssl::context tls_;
  beast::websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws_;
  beast::flat_buffer buffer_;
  bool reading_ = false, closed_ = false;
  std::optional<std::string> got_;
};

}  // namespace zeph::master::test
