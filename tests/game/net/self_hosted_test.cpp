// The game's side of self-hosted play against a real zeph-master on loopback: the REST
// operations and their log lines, the server list, certificate checks, the STUN query, the
// signalling channel's connect flow and the UDP bursts it starts.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <thread>

#include "game/net/master_server_client.h"
#include "game/net/signalling_client.h"
#include "platform/core/log.h"
#include "platform/web/web_service.h"
#include "support/test_world.h"
#include "tests/server/master/master_process.h"

namespace zeph {
namespace {

using namespace std::chrono_literals;
using master::test::CertDir;
using master::test::Master;

// A UDP socket on 127.0.0.1 that counts what arrives.
class UdpSink {
 public:
  // Binds to port 0, since the address starts zeroed and only family and host are set, so the
  // kernel picks a free port. getsockname then reads that port back, which lets several sinks
  // exist at once without fixed port numbers.
  UdpSink() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // 200000 microseconds, the 200 ms of silence that ends Drain. Without a receive timeout
    // recvfrom would block forever once the last datagram was read.
    const timeval tv{0, 200000};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~UdpSink() { close(fd_); }
  int port() const { return port_; }
  // Datagrams until none comes for 200 ms: (payload, source port) each.
  std::vector<std::pair<std::string, int>> Drain() {
    std::vector<std::pair<std::string, int>> got;
    for (;;) {
      char buf[64];
      sockaddr_in from{};
      socklen_t len = sizeof from;
      const ssize_t n = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
      // A timeout comes back as -1 and ends the loop. An empty datagram gives 0 and is still kept
      // as an entry, and a payload over 64 bytes is cut to the buffer.
      if (n < 0) return got;
      got.emplace_back(std::string(buf, static_cast<size_t>(n)), ntohs(from.sin_port));
    }
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The temporary sink closes on return, which frees the port again so that the code under test can
// bind it as its own source port.
int FreeUdpPort() {
  UdpSink s;
  return s.port();
}

// One game World with the self-hosted parts on one object, trusting the test CA.
struct Game {
  // REST and signalling share the master's one TLS port, as https and as wss under /ws. The test
  // CA is set before either client sends anything; with trustTestCa false the world keeps its
  // default trust and the master's certificate is refused.
  explicit Game(const Master& m, bool trustTestCa = true) : world(test::TestOptions()) {
    World::Scope scope(world);
    if (trustTestCa) world.ctx<web::WebService>().SetTls({(CertDir() / "ca.pem").string(), 5000});
    GameObject* o = world.CreateGameObject("SelfHosted");
    rest = o->AddComponent<MasterServerClient>();
    rest->baseUrl = "https://127.0.0.1:" + std::to_string(m.port);
    channel = o->AddComponent<SignallingClient>();
    channel->websocketUrl = "wss://127.0.0.1:" + std::to_string(m.port) + "/ws";
  }
  SelfHostedStatics& statics() { return world.ctx<SelfHostedStatics>(); }
  void Frame() { world.Run(1, 1.0f / 60.0f); }
  World world;
  MasterServerClient* rest = nullptr;
  SignallingClient* channel = nullptr;
};

// Frames (with a short real sleep each) until `done`, across all games, for at most 5 s.
template <class Pred>
bool RunUntil(std::vector<Game*> games, Pred done) {
  // The limit is wall-clock time, not game time. Every game gets a frame before `done` is asked,
  // so an exchange between two games moves on both sides in this one thread, and the sleep gives
  // the master process time to answer.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    for (Game* g : games) g->Frame();
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

TEST(SelfHostedRest, RegisterUpdateRemoveWithTheirLogLines) {
  Master m;
  Game g(m);
  LogCapture log;
  g.statics().ServerId = 42;
  HostDetails d{5000, 1, 6, "Alpha", "", 42};
  g.rest->RegisterHost(JsonHelper::ToJson(d));
  // pending() also drops to 0 after a failed request, as the second removal below shows, so this
  // wait alone proves nothing. The log lines after it tell success from failure.
  ASSERT_TRUE(RunUntil({&g}, [&] { return g.rest->pending() == 0; }));
  EXPECT_TRUE(log.Contains("sending: {\"port\":5000,\"playerCount\":1,\"maxPlayers\":6,\"gameName\":\"Alpha\""));
  EXPECT_TRUE(log.Contains("Host registration complete!"));

  g.rest->UpdateRegistration(42, 3);
  ASSERT_TRUE(RunUntil({&g}, [&] { return g.rest->pending() == 0; }));
  EXPECT_TRUE(log.Contains("Updating Host Registration 42 3"));
  EXPECT_TRUE(log.Contains("Update registration complete!"));
  // The master's own output confirms the request from the other side: the path carries the server
  // id 42 and the new player count 3.
  EXPECT_TRUE(m.proc.WaitForLine("target=/api/servers/players/42/3 status=200", 2s));

  std::vector<HostDetails> list;
  bool listed = false;
  g.rest->FetchServerList([&](std::vector<HostDetails> l, std::string) {
    list = std::move(l);
    listed = true;
  });
  ASSERT_TRUE(RunUntil({&g}, [&] { return listed; }));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].serverId, 42);
  EXPECT_EQ(list[0].playerCount, 3);
  EXPECT_EQ(list[0].ipaddress, "127.0.0.1");

  g.rest->RemoveRegistration(42);
  ASSERT_TRUE(RunUntil({&g}, [&] { return g.rest->pending() == 0; }));
  EXPECT_TRUE(log.Contains("Removing Host Registration 42"));
  EXPECT_TRUE(log.Contains("Remove registration complete!"));
  EXPECT_TRUE(m.proc.WaitForLine("target=/api/servers/delete/42 status=200", 2s));
  g.rest->RemoveRegistration(42);  // gone now: the error is logged, nothing retried
  ASSERT_TRUE(RunUntil({&g}, [&] { return g.rest->pending() == 0; }));
  // Still 1, from the first removal: the 404 must not log a second completion.
  EXPECT_EQ(log.Count("Remove registration complete!"), 1);
  EXPECT_TRUE(log.Contains("HTTP/1.1 404"));
}

TEST(SelfHostedRest, CertificateNotTrustedFailsTheRequest) {
  Master m;
  Game g(m, /*trustTestCa=*/false);
  LogCapture log;
  g.rest->RegisterHost(JsonHelper::ToJson(HostDetails{5000, 1, 6, "x", "", 0}));
  ASSERT_TRUE(RunUntil({&g}, [&] { return g.rest->pending() == 0; }));
  EXPECT_FALSE(log.Contains("Host registration complete!"));
  EXPECT_TRUE(log.Contains("certificate"));
  // The TLS handshake fails before any HTTP is sent, so the master logs no target. A check for
  // absence has to wait out its full time, hence the short 300 ms.
  EXPECT_FALSE(m.proc.WaitForLine("target=/api/servers/0", 300ms));
  // The channel refuses the same certificate, reports it and forgets the client.
  g.channel->ConnectWS();
  ASSERT_TRUE(RunUntil({&g}, [&] { return !g.channel->hasChannel(); }));
  EXPECT_TRUE(log.Contains("Error! tls: certificate verify failed"));
  EXPECT_TRUE(log.Contains("Connection closed!"));
  EXPECT_FALSE(log.Contains("Connection open!"));
}

TEST(SelfHostedJson, ItemsWrapperAndConnectRequestText) {
  const std::vector<HostDetails> two = {{1, 2, 3, "a", "10.0.0.1", 7}, {4, 5, 6, "b\"c", "", 8}};
  EXPECT_EQ(JsonHelper::ToJson(std::vector<HostDetails>{}), "{\"Items\":[]}");
  const auto back = JsonHelper::FromJson(JsonHelper::ToJson(two, true));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].gameName, "b\"c");
  EXPECT_EQ(back[0].serverId, 7);
  std::string error;
  // "[1]" is valid JSON but has no Items wrapper, so the result is an empty list with the error
  // text set. Callers tell this from a truly empty list by the error.
  EXPECT_TRUE(JsonHelper::FromJson("[1]", &error).empty());
  EXPECT_FALSE(error.empty());
  // The text is compared exactly, including the two spaces before "cip".
  EXPECT_EQ(SignallingClient::BuildConnectRequest(42, "198.51.100.7", 51000),
            "{\"cmd\": \"connect\", \"sid\": 42, \"data\": 42,  \"cip\": \"198.51.100.7:51000\"}");
  // An address holding a quote stays inside its string.
  const auto j = nlohmann::json::parse(SignallingClient::BuildConnectRequest(1, "a\",\"x\":\"", 2));
  EXPECT_EQ(j["cip"], "a\",\"x\":\":2");
  EXPECT_FALSE(j.contains("x"));
}

TEST(SelfHostedStun, QueryFindsThePublicAddressOfTheLocalPort) {
  Master m;
  Game g(m);
  g.channel->QueryPublicAddress("127.0.0.1", m.stunPort);
  ASSERT_TRUE(RunUntil({&g}, [&] { return !g.statics().publicIP.empty(); }));
  EXPECT_EQ(g.statics().publicIP, "127.0.0.1");
  EXPECT_GT(g.statics().publicPort, 0);
  // Loopback has no address translation in between, so the port the STUN server sees is the local
  // one.
  EXPECT_EQ(g.statics().publicPort, g.statics().privatePort);
}

TEST(SelfHostedChannel, ConnectRequestStartsBothBursts) {
  Master m;
  Game host(m), joiner(m);
  UdpSink hostRx, joinerRx;
  LogCapture log;
  host.statics().ServerId = 42;
  host.statics().privatePort = FreeUdpPort();
  // The host registers the sink's port as its game port, so the joiner's burst lands in hostRx.
  // The burst's source is a different port, privatePort, and the checks at the end tell the two
  // apart.
  host.rest->RegisterHost(JsonHelper::ToJson(HostDetails{hostRx.port(), 1, 6, "Hosted", "", 42}));
  host.channel->ConnectWS();
  joiner.channel->ConnectWS();
  ASSERT_TRUE(RunUntil({&host, &joiner}, [&] {
    return host.rest->pending() == 0 && host.channel->channelOpen() && joiner.channel->channelOpen();
  }));
  EXPECT_TRUE(log.Contains("Connection open!"));
  host.channel->AnnounceHost(42);
  // Waits for the master's "hosting:42" answer before the joiner asks for server 42, so the
  // request cannot overtake the announcement.
  ASSERT_TRUE(RunUntil({&host}, [&] { return !host.channel->received().empty(); }));
  EXPECT_EQ(host.channel->received().back(), "hosting:42");

  joiner.statics().ServerId = 42;
  joiner.statics().publicIP = "127.0.0.1";
  // This address goes out as "cip" in the connect request, and the master passes it to the host,
  // whose burst then arrives at joinerRx.
  joiner.statics().publicPort = joinerRx.port();
  joiner.statics().privatePort = FreeUdpPort();
  joiner.channel->SendConnectRequest(joiner.statics().privatePort);
  ASSERT_TRUE(RunUntil({&host, &joiner}, [&] {
    return host.channel->burstsStarted() == 1 && joiner.channel->burstsStarted() == 1;
  }));
  EXPECT_EQ(joiner.channel->received().back(), "connect:127.0.0.1:" + std::to_string(hostRx.port()));
  EXPECT_EQ(host.channel->received().back(), "connect:127.0.0.1:" + std::to_string(joinerRx.port()));
  // The sockets buffer whatever came during the frames above. Drain reads until 200 ms of silence,
  // so a size of exactly 8 also rules out extra datagrams.
  const auto atHost = hostRx.Drain(), atJoiner = joinerRx.Drain();
  ASSERT_EQ(atHost.size(), 8u);
  ASSERT_EQ(atJoiner.size(), 8u);
  for (const auto& [payload, from] : atHost) {
    EXPECT_EQ(payload, "ZP");
    EXPECT_EQ(from, joiner.statics().privatePort);
  }
  for (const auto& [payload, from] : atJoiner) EXPECT_EQ(from, host.statics().privatePort);
  EXPECT_TRUE(log.Contains("OnMessage! connect:127.0.0.1:"));
}

TEST(SelfHostedChannel, MessageHandlerCases) {
  Master m;
  Game g(m);
  UdpSink rx;
  LogCapture log;
  struct Case {
    std::string message;
    int datagrams;  // -1: the burst's target is the fallback port, checked by its log line
  };
  // A full address and port sends 8 datagrams to the sink. The port "abc" is no number, so
  // privatePort takes its place as the target. A message without the connect prefix, or one
  // lacking the address or port, starts no burst.
  const std::vector<Case> cases = {{"connect:127.0.0.1:" + std::to_string(rx.port()), 8},
                                   {"connect:127.0.0.1:abc", -1},
                                   {"hello", 0},
                                   {"connect:127.0.0.1", 0},
                                   {"connect:", 0}};
  for (const Case& c : cases) {
    // With 40999 as privatePort, the "abc" case logs the same number as source and target, which
    // shows the fallback.
    g.statics().privatePort = c.datagrams < 0 ? 40999 : 0;  // the burst's source port (0: any)
    {
      World::Scope scope(g.world);
      g.channel->OnChannelMessage(c.message);
    }
    g.Frame();
    const auto got = rx.Drain();
    if (c.datagrams >= 0) {
      EXPECT_EQ(got.size(), static_cast<size_t>(c.datagrams)) << c.message;
    } else {
      EXPECT_TRUE(log.Contains("from: 40999 sending to address: 127.0.0.1 port: 40999"));
    }
    EXPECT_TRUE(log.Contains("OnMessage! " + c.message)) << c.message;
  }
  // With the channel closed the request is logged and not sent.
  {
    World::Scope scope(g.world);
    g.channel->SendConnectRequest(7);
  }
  // Nothing set a server id or public address in this world, so the id is 0 and the empty IP with
  // port 0 gives ":0". The trailing 7 is the argument, which is logged but is not part of the
  // JSON.
  EXPECT_TRUE(log.Contains("sending: {\"cmd\": \"connect\", \"sid\": 0, \"data\": 0,  \"cip\": \":0\"} 7"));
  EXPECT_FALSE(g.channel->hasChannel());
}

}  // namespace
}  // namespace zeph
