// platform/web without a server: URL parsing, the main-thread queue, UDP sends and look-ups on
// loopback, and refusals that must come back as errors rather than hangs.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/web/https_client.h"
#include "platform/web/main_queue.h"
#include "platform/web/udp.h"
#include "platform/web/websocket_client.h"

namespace zeph::web {
namespace {

using namespace std::chrono_literals;

// Checks the web layer with no real server. URL parsing and UDP sends are called directly, while
// look-ups, STUN and HTTP or WebSocket requests report through a MainThreadQueue. Those tests pass
// the queue to the call, then pump it through DrainUntil until a callback sets a flag. The helper
// stops after five seconds of steady-clock time and returns false, so a lost callback fails the
// test instead of blocking it. The callbacks write to locals by reference without a lock, which
// relies on them running on the thread that drains.
template <class Pred>
bool DrainUntil(MainThreadQueue& q, Pred done) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    q.Drain();
    if (done()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

TEST(WebUrl, WssUrls) {
  struct Case {
    std::string url, host, port, path;
    bool ok;
  };
  // A missing port becomes 443 and a missing path becomes "/". The refused rows cover other
  // schemes, an empty host, ports outside 1 to 65535 (0 and 70000) and a port that is not all
  // digits (8a).
  const std::vector<Case> cases = {{"wss://example.org/ws", "example.org", "443", "/ws", true},
                                   {"wss://127.0.0.1:8443/ws", "127.0.0.1", "8443", "/ws", true},
                                   {"wss://h:1", "h", "1", "/", true},
                                   {"ws://h/ws", "", "", "", false},
                                   {"wss://:80/x", "", "", "", false},
                                   {"wss://h:0/x", "", "", "", false},
                                   {"wss://h:70000/x", "", "", "", false},
                                   {"wss://h:8a/x", "", "", "", false},
                                   {"https://h/x", "", "", "", false}};
  for (const Case& c : cases) {
    std::string host, port, path;
    ASSERT_EQ(ParseWssUrl(c.url, &host, &port, &path), c.ok) << c.url;
    if (!c.ok) continue;
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
    EXPECT_EQ(path, c.path);
  }
}

TEST(WebQueue, CompletionsRunOnlyWhenDrained) {
  MainThreadQueue q;
  int ran = 0;
  // The join makes sure Post has finished, so the zero below proves that posting alone runs
  // nothing, not that the thread was late.
  std::thread([&] { q.Post([&] { ++ran; }); }).join();
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(q.Drain(), 1u);
  EXPECT_EQ(ran, 1);
  q.Post([&] { q.Post([&] { ++ran; }); });  // posted while draining: the next drain
  q.Drain();
  EXPECT_EQ(ran, 1);
  q.Drain();
  EXPECT_EQ(ran, 2);
}

TEST(WebUdp, SendsOneDatagramFromTheChosenPortAndReportsErrors) {
  const int rx = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in the zeroed address is 0, so the system picks a free one; getsockname then reads it
  // back for the sender.
  ASSERT_EQ(bind(rx, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  getsockname(rx, reinterpret_cast<sockaddr*>(&a), &len);
  // With this one-second limit a lost datagram makes recv return -1 and fail the check instead of
  // blocking.
  const timeval tv{1, 0};
  setsockopt(rx, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  EXPECT_EQ(SendUdp(0, "127.0.0.1", ntohs(a.sin_port), {'Z', 'P'}), "");
  char buf[8];
  EXPECT_EQ(recv(rx, buf, sizeof buf, 0), 2);
  EXPECT_NE(SendUdp(0, "not-an-address", 1, {'x'}), "");
  EXPECT_NE(SendUdp(ntohs(a.sin_port), "127.0.0.1", 1, {'x'}).find("bind"), std::string::npos);  // port taken
  close(rx);
}

TEST(WebLookup, LocalhostAndNoStunAnswer) {
  auto q = std::make_shared<MainThreadQueue>();
  std::vector<std::string> ips;
  bool done = false;
  LookupHost(q, "localhost", [&](std::vector<std::string> r, std::string) {
    ips = std::move(r);
    done = true;
  });
  ASSERT_TRUE(DrainUntil(*q, [&] { return done; }));
  ASSERT_FALSE(ips.empty());
  // A search from position 0 backwards can only match at the start, so this is a prefix test.
  EXPECT_EQ(ips.front().rfind("127.", 0), 0u);
  // Nothing answers STUN on this port: an error after the tries, not a hang.
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The socket is bound but never read, so the requests reach an open port and get silence rather
  // than a refusal.
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  StunResult result;
  // The flag is still true from the look-up; left set, it would end the next wait after one drain.
  done = false;
  StunQuery(q, 0, "127.0.0.1", ntohs(a.sin_port), 2, 100, [&](const StunResult& r) {
    result = r;
    done = true;
  });
  ASSERT_TRUE(DrainUntil(*q, [&] { return done; }));
  EXPECT_NE(result.error.find("no STUN answer"), std::string::npos);
  close(s);
}

TEST(WebRefusals, PlainHttpAndBadUrlsFail) {
  auto q = std::make_shared<MainThreadQueue>();
  HttpsClient https(q, {});
  HttpResult got;
  bool done = false;
  https.Request("GET", "http://127.0.0.1:1/api/servers", "", {}, [&](const HttpResult& r) {
    got = r;
    done = true;
  });
  ASSERT_TRUE(DrainUntil(*q, [&] { return done; }));
  EXPECT_FALSE(got.ok());
  std::string error;
  bool closed = false;
  WebSocketClient ws(q, {}, {nullptr, nullptr, [&](const std::string& e) { error = e; }, [&] { closed = true; }});
  ws.Connect("ws://127.0.0.1:1/ws");
  // Waiting for the closing callback also pins that a refused connect ends with it, the error text
  // having arrived by then.
  ASSERT_TRUE(DrainUntil(*q, [&] { return closed; }));
  EXPECT_NE(error.find("not a wss:// URL"), std::string::npos);
  EXPECT_FALSE(ws.open());
}

}  // namespace
}  // namespace zeph::web
