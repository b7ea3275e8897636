/*
 * Runs a wss connection as a chain of asynchronous steps: resolve, TCP connect, TLS handshake,
 * WebSocket upgrade, then a read that starts itself again. The steps run on one I/O thread, and
 * public calls reach them by posting to the strand; results travel back as closures on the
 * main-thread queue. State is divided by thread instead of locked: the main thread owns the
 * handlers, `isOpen` and `alive`, the I/O thread owns `outbox` and `ended`.
 */
#include "platform/web/websocket_client.h"

#include <utility>  // std::exchange, which Asio 1.18 uses without including

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <thread>

namespace zeph::web {
namespace {
namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
}  // namespace

// After the scheme, "h:8443/play" gives host h, port 8443 and path /play; a bare "h" gives port
// 443 and path "/". The outputs may already be overwritten when the result is false.
bool ParseWssUrl(const std::string& url, std::string* host, std::string* port, std::string* path) {
  constexpr std::string_view kScheme = "wss://";
  if (url.rfind(kScheme, 0) != 0) return false;
  const std::string rest = url.substr(kScheme.size());
  const size_t slash = rest.find('/');
  const std::string authority = rest.substr(0, slash);
  *path = slash == std::string::npos ? "/" : rest.substr(slash);
  const size_t colon = authority.rfind(':');
  *host = authority.substr(0, colon);
  *port = colon == std::string::npos ? "443" : authority.substr(colon + 1);
  // At most five characters, all digits, must be settled before std::stoi, which throws on text
  // without a number or on overflow; 99999 gets that far and fails the range test.
  if (host->empty() || port->empty() || port->size() > 5) return false;
  for (char c : *port)
    if (c < '0' || c > '9') return false;
  return std::stoi(*port) > 0 && std::stoi(*port) <= 65535;
}

struct WebSocketClient::Impl : std::enable_shared_from_this<Impl> {
  Impl(QueuePtr q, TlsSettings t, Handlers h)
      : queue(std::move(q)), tls(std::move(t)), handlers(std::move(h)), sslCtx(ssl::context::tls_client),
        strand(net::make_strand(io)), resolver(strand), ws(strand, sslCtx), guard(net::make_work_guard(io)) {
    sslCtx.set_default_verify_paths();
    if (!tls.extraTrustedCertFile.empty()) {
      beast::error_code ec;
      sslCtx.load_verify_file(tls.extraTrustedCertFile, ec);
      // A certificate that does not load is only remembered here; Connect reports it, when
      // handlers can be told through the queue.
      extraError = ec ? "cannot load the trusted certificate " + tls.extraTrustedCertFile + ": " + ec.message() : "";
    }
    sslCtx.set_verify_mode(ssl::verify_peer);
  }

  QueuePtr queue;
  TlsSettings tls;
  Handlers handlers;  // main thread only
  net::io_context io;
  ssl::context sslCtx;
  net::strand<net::io_context::executor_type> strand;
  tcp::resolver resolver;
  websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws;
  // The thread starts before there is any work; without the guard io.run() would return at once
  // and a later Connect would do nothing.
  net::executor_work_guard<net::io_context::executor_type> guard;
  std::thread thread;
  std::string extraError;
  std::string host, path;
  beast::flat_buffer buffer;
  std::deque<std::string> outbox;  // I/O thread only
  bool isOpen = false;      // main thread's view
  bool ended = false;       // I/O thread: error or close reported
  bool alive = true;        // main thread: false once the owner is gone

  // Runs fn on the main thread unless the owner is gone by then.
  void ToMain(std::function<void(Impl&)> fn) {
    // The captured pointer keeps this object alive until the queue drains. `alive` needs no lock
    // because it is both read and cleared on the main thread.
    queue->Post([self = shared_from_this(), fn = std::move(fn)] {
      if (self->alive) fn(*self);
    });
  }
  // The first ending wins: when a broken connection fails both the read and the write, the
  // handlers hear of it once.
  void Fail(const std::string& what, beast::error_code ec) {
    if (ended) return;
    ended = true;
    const std::string text = what + ": " + ec.message();
    ToMain([text](Impl& m) {
      m.isOpen = false;
      if (m.handlers.onError) m.handlers.onError(text);
      if (m.handlers.onClose) m.handlers.onClose();
    });
  }

  void Start(std::string port) {
    // One deadline, counted from here, covers the TCP connect and the TLS handshake. It does not
    // interrupt the look-up, but time spent there is lost: with 10000 ms, a look-up of 3000 leaves
    // 7000.
    beast::get_lowest_layer(ws).expires_after(std::chrono::milliseconds(tls.timeoutMs));
    resolver.async_resolve(host, port, [self = shared_from_this()](beast::error_code ec, tcp::resolver::results_type r) {
      if (ec) return self->Fail("resolve", ec);
      beast::get_lowest_layer(self->ws).async_connect(r, [self](beast::error_code ec, const tcp::endpoint&) {
        if (ec) return self->Fail("connect", ec);
        // The name has to go out in the handshake so that a server with several certificates can
        // choose the right one.
        if (!SSL_set_tlsext_host_name(self->ws.next_layer().native_handle(), self->host.c_str()))
          return self->Fail("tls", beast::error_code(static_cast<int>(::ERR_get_error()), net::error::get_ssl_category()));
        // The stream was made before the context's verify mode was set: set it on the stream.
        self->ws.next_layer().set_verify_mode(ssl::verify_peer);
        // Chain checks alone would accept a valid certificate issued for some other host.
        self->ws.next_layer().set_verify_callback(ssl::host_name_verification(self->host));
        self->ws.next_layer().async_handshake(ssl::stream_base::client, [self](beast::error_code ec) {
          if (ec) return self->Fail("tls", ec);
          // The WebSocket layer has timeouts of its own; the connect deadline left running would
          // cut the open connection.
          beast::get_lowest_layer(self->ws).expires_never();
          self->ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
          self->ws.async_handshake(self->host, self->path, [self](beast::error_code ec) {
            if (ec) return self->Fail("handshake", ec);
            // Posted before the first read starts, so onOpen is queued ahead of any onMessage.
            self->ToMain([](Impl& m) {
              m.isOpen = true;
              if (m.handlers.onOpen) m.handlers.onOpen();
            });
            self->Read();
          });
        });
      });
    });
  }
  void Read() {
    ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, size_t) {
      // An orderly close arrives as this error and gives onClose without onError.
      if (ec == websocket::error::closed) {
        if (self->ended) return;
        self->ended = true;
        return self->ToMain([](Impl& m) {
          m.isOpen = false;
          if (m.handlers.onClose) m.handlers.onClose();
        });
      }
      if (ec) return self->Fail("read", ec);
      std::string text = beast::buffers_to_string(self->buffer.data());
      // async_read appends to the buffer, so the next message would otherwise begin with this one.
      self->buffer.consume(self->buffer.size());
      self->ToMain([text = std::move(text)](Impl& m) {
        if (m.handlers.onMessage) m.handlers.onMessage(text);
      });
      self->Read();
    });
  }
  // Only one write may be in flight. Its text stays at the front of the outbox until completion
  // because net::buffer merely points at it, and push_back on a deque leaves existing elements in
  // place. Each completion pops one text and starts the next.
  void Write() {
    ws.text(true);
    ws.async_write(net::buffer(outbox.front()), [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->Fail("write", ec);
      self->outbox.pop_front();
      if (!self->outbox.empty()) self->Write();
    });
  }
};

WebSocketClient::WebSocketClient(QueuePtr queue, TlsSettings tls, Handlers handlers)
    : impl_(std::make_shared<Impl>(std::move(queue), std::move(tls), std::move(handlers))) {
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

// Must run on the thread that drains the queue. Clearing `alive` silences closures already queued,
// stop makes run return despite pending operations, and the join ends the thread's use of its raw
// pointer to the state.
WebSocketClient::~WebSocketClient() {
  impl_->alive = false;
  impl_->guard.reset();
  impl_->io.stop();
  impl_->thread.join();
}

void WebSocketClient::Connect(const std::string& url) {
  std::string port;
  if (!impl_->extraError.empty() || !ParseWssUrl(url, &impl_->host, &port, &impl_->path)) {
    const std::string text = impl_->extraError.empty() ? "not a wss:// URL: " + url : impl_->extraError;
    // Goes through the queue so that handlers are not called from inside Connect.
    impl_->ToMain([text](Impl& m) {
      if (m.handlers.onError) m.handlers.onError(text);
      if (m.handlers.onClose) m.handlers.onClose();
    });
    return;
  }
  net::post(impl_->strand, [impl = impl_, port] { impl->Start(port); });
}

bool WebSocketClient::open() const { return impl_->isOpen; }

void WebSocketClient::Send(std::string text) {
  if (!impl_->isOpen) return;
  net::post(impl_->strand, [impl = impl_, text = std::move(text)]() mutable {
    // The connection may have ended after the main thread's isOpen check.
    if (impl->ended) return;
    impl->outbox.push_back(std::move(text));
    // A size of 1 means nothing was being written; otherwise the running write's completion picks
    // this text up.
    if (impl->outbox.size() == 1) impl->Write();
  });
}

void WebSocketClient::Close() {
  net::post(impl_->strand, [impl = impl_] {
    if (impl->ended) return;
    impl->ws.async_close(websocket::close_code::normal, [impl](beast::error_code) {});
  });
}

}  // namespace zeph::web
