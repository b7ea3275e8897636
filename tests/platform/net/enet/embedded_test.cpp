// The embedded server: started in this process when the local default address does not answer,
// shared by later clients, refused off loopback, and a start that fails is reported.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "online_support.h"
#include "server/vesk/embedded/embedded_server.h"

namespace zeph::test {
namespace {

// A UDP socket on a free loopback port; it holds the port until closed and never answers.
class UdpPort {
 public:
  UdpPort() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
  }
  ~UdpPort() { Close(); }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  uint16_t port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

class EmbeddedTest : public ::testing::Test {
 protected:
  EmbeddedTest() {
    EnetTransport::SetLocalServerStarter(
        [](const LocalServerRequest& r, std::string* error) { return vesk::StartEmbeddedServer(r, error); });
  }
  ~EmbeddedTest() override {
    vesk::StopEmbeddedServers();
    EnetTransport::SetLocalServerStarter(nullptr);
  }
  // Options of a client whose local default is `address`.
  static EnetTransportOptions LocalDefault(const std::string& address) {
    EnetTransportOptions o = OnlineClient::Fast();
    o.localServerAddress = address;
    o.localProbeMs = 200;
    // Starting a server and connecting to it can take seconds on a machine busy with other tests.
    o.connectTimeoutMs = 8000;
    return o;
  }
};

TEST_F(EmbeddedTest, NothingAnsweringTheLocalDefaultStartsAServerHereThatOthersShare) {
  UdpPort free;
  free.Close();  // free again: nothing answers there
  const std::string address = free.address();
  LogCapture capture;
  OnlineClient a(address, "Ann", "1014", LocalDefault(address));
  OnlineClient b(address, "Bob", "1014", LocalDefault(address));
  Clients both{&a, &b};
  ASSERT_TRUE(a.net.ConnectUsingSettings());
  ASSERT_TRUE(PumpUntil(both, [&] { return a.net.ConnectionState() == ClientState::ConnectedToMaster; }, 10s));
  EXPECT_TRUE(a.transport->startedLocalServer());
  EXPECT_TRUE(vesk::EmbeddedServerRunning(free.port()));
  EXPECT_TRUE(capture.Contains("No server answered at " + address + ": started the embedded server there"));
  EXPECT_EQ(a.log.lines, (std::vector<std::string>{"ConnectedToMaster"}));

  ASSERT_TRUE(b.net.ConnectUsingSettings());
  ASSERT_TRUE(PumpUntil(both, [&] { return b.net.ConnectionState() == ClientState::ConnectedToMaster; }, 10s));
  EXPECT_FALSE(b.transport->startedLocalServer()) << "the server answered this time";

  // Online play on one machine: a room, two players, a call.
  ASSERT_TRUE(a.net.CreateRoom("Room 4711", 6));
  ASSERT_TRUE(PumpUntil(both, [&] { return a.net.InRoom(); }));
  ASSERT_TRUE(b.net.JoinRandomRoom());
  ASSERT_TRUE(PumpUntil(both, [&] { return b.net.InRoom() && a.net.CurrentRoom()->PlayerCount() == 2; }));
  NetView* ship = nullptr;
  {
    World::Scope s(a.world);
    ship = a.net.Instantiate("Ship", {}, Quaternion::identity())->GetComponent<NetView>();
  }
  ASSERT_TRUE(PumpUntil(both, [&] { return b.View(ship->ViewID()) != nullptr; }));
  {
    World::Scope s(a.world);
    ship->RPC("VeskRpcFire", NetTarget::AllViaServer, std::string("WeaponL"));
  }
  ASSERT_TRUE(PumpUntil(both, [&] { return CountWith(a.log, "Fire") == 1 && CountWith(b.log, "Fire") == 1; }));

  // The server going away is told to its members.
  vesk::StopEmbeddedServers();
  EXPECT_FALSE(vesk::EmbeddedServerRunning(free.port()));
  ASSERT_TRUE(PumpUntil(both, [&] { return CountWith(a.log, "Disconnected") == 1 && CountWith(b.log, "Disconnected") == 1; }));
  EXPECT_EQ(a.log.With("Disconnected"), (std::vector<std::string>{"Disconnected DisconnectByServerLogic"}));
}

TEST_F(EmbeddedTest, AServerThatCannotStartIsReportedAsAFailedConnect) {
  UdpPort held;  // taken by a socket that never answers: the probe fails, then the bind
  LogCapture capture;
  EnetTransportOptions o = LocalDefault(held.address());
  o.connectTimeoutMs = 300;  // the second, full-length attempt
  OnlineClient a(held.address(), "Ann", "1014", o);
  ASSERT_TRUE(a.net.ConnectUsingSettings());
  ASSERT_TRUE(PumpUntil({&a}, [&] { return CountWith(a.log, "Disconnected") == 1; }));
  EXPECT_EQ(a.log.lines, (std::vector<std::string>{"Disconnected ExceptionOnConnect"}));
  EXPECT_TRUE(capture.Contains("the embedded server could not start"));
  EXPECT_FALSE(vesk::EmbeddedServerRunning(held.port()));
}

TEST_F(EmbeddedTest, AServerOnlySlowToAnswerTheProbeIsStillReached) {
  // The port is held while the probe runs, so the start fails; the server that then answers
  // there is reached by the full-length attempt.
  auto held = std::make_unique<UdpPort>();
  const uint16_t port = held->port();
  const std::string address = held->address();
  LogCapture capture;
  EnetTransportOptions o = LocalDefault(address);
  o.connectTimeoutMs = 4000;
  OnlineClient a(address, "Ann", "1014", o);
  ASSERT_TRUE(a.net.ConnectUsingSettings());
  ASSERT_TRUE(PumpUntil({&a}, [&] { return capture.Contains("the embedded server could not start"); }));
  held.reset();
  vesk::ServerConfig cfg = OnlineServerConfig();
  cfg.port = port;
  vesk::VeskServer there(cfg);
  ASSERT_TRUE(there.Start());
  ASSERT_TRUE(PumpUntil({&a}, [&] { return a.net.ConnectionState() == ClientState::ConnectedToMaster; }, 4s));
  EXPECT_FALSE(a.transport->startedLocalServer());
  EXPECT_EQ(a.log.lines, (std::vector<std::string>{"ConnectedToMaster"}));
}

TEST_F(EmbeddedTest, OnlyTheLocalDefaultAddressGetsAnEmbeddedServer) {
  // Both ports stay held by sockets that never answer: a closed port could be taken meanwhile by
  // a server of another test, which would then answer.
  UdpPort free, other;
  EnetTransportOptions o = LocalDefault(other.address());
  o.connectTimeoutMs = 300;
  OnlineClient a(free.address(), "Ann", "1014", o);
  ASSERT_TRUE(a.net.ConnectUsingSettings());
  ASSERT_TRUE(PumpUntil({&a}, [&] { return CountWith(a.log, "Disconnected") == 1; }));
  EXPECT_EQ(a.log.lines, (std::vector<std::string>{"Disconnected ExceptionOnConnect"}));
  EXPECT_FALSE(vesk::EmbeddedServerRunning(free.port()));
  EXPECT_FALSE(vesk::EmbeddedServerRunning(other.port()));
}

TEST_F(EmbeddedTest, TheEmbeddedServerListensOnLoopbackOnly) {
  std::string error;
  EXPECT_FALSE(vesk::StartEmbeddedServer({"0.0.0.0", 5055, "1014"}, &error));
  EXPECT_NE(error.find("loopback"), std::string::npos) << error;
}

TEST(EmbeddedInstall, InstallsTheEnetTransportAndTheStarter) {
  vesk::InstallEmbeddedServer();
  EXPECT_TRUE(NetService::HasDefaultTransportFactory());
  EXPECT_TRUE(EnetTransport::HasLocalServerStarter());
  NetService::SetDefaultTransportFactory(nullptr);
  EnetTransport::SetLocalServerStarter(nullptr);
  EXPECT_FALSE(NetService::HasDefaultTransportFactory());
}

}  // namespace
}  // namespace zeph::test
