// The vesk-server binary as an operator runs it: flags, config file, log lines, the stats
// line, SIGTERM and SIGINT, exit codes.
#include <fstream>

#include "tests/server/vesk/loopback_support.h"
#include "tests/server/vesk/process_support.h"

namespace zeph::vesk::test {
namespace {

// The build has to define VESK_SERVER_BIN as the path of the server binary.
const std::string kServer = VESK_SERVER_BIN;

// Starts the server on free loopback ports and returns worker 0's port (0 on failure).
uint16_t StartServer(ChildProcess& p, std::vector<std::string> extra) {
  // Port 0 lets the system pick a free port, so tests can run side by side. The real number is
  // read back from the "ports" field of the start line, which is why the function waits for that
  // line. With one worker the field holds one port.
  std::vector<std::string> args = {"--port", "0", "--bind-address", "127.0.0.1", "--workers", "1"};
  args.insert(args.end(), extra.begin(), extra.end());
  if (!p.Start(kServer, args)) return 0;
  auto started = p.WaitForLine("vesk started", std::chrono::seconds(10));
  if (!started) return 0;
  return static_cast<uint16_t>(std::stoi(Field(*started, "ports")));
}

// A bare client past the handshake, in room "R" (created by the first).
struct Member {
  BarePeer peer;
  w::Joined joined;
  // Each step waits for its answer before the next is sent, and a missing answer ends it with
  // false. The first member has to pass `create`, since JoinRoom needs the room to exist. The
  // server must list game version 1014.
  bool Enter(uint16_t port, const std::string& nick, bool create) {
    if (!peer.Connect(port)) return false;
    peer.Send(w::Hello{w::kProtocolVersion, "1014", nick});
    if (!peer.ReceiveUntil<w::Welcome>()) return false;
    if (create) peer.Send(w::CreateRoom{"R", 6, {}, {}, ""});
    else peer.Send(w::JoinRoom{"R", {}, ""});
    auto j = peer.ReceiveUntil<w::Joined>();
    if (j) joined = *j;
    return j.has_value();
  }
};

// Follows one server from start to exit: config file, two members, traffic, stats, then SIGTERM.
// The log lines are part of what is tested, so changing their wording or field order breaks this
// test.
TEST(VeskProcess, LogsStatsLinesAndStopsGracefullyOnSigterm) {
  ScratchDir dir;
  const std::string conf = dir.path() + "/vesk.conf";
  std::ofstream(conf) << "# test settings\nstats-interval-s = 1\ngame-versions = [\"1014\", \"1015\"]\n"
                         "node-name = \"node-t\"\nlog-joins = true\n"
                         "peer-timeout-ms = 30000  # the bare clients are not serviced while the test waits\n";
  ChildProcess p;
  const uint16_t port = StartServer(p, {"--config", conf});
  ASSERT_NE(port, 0) << p.Output();
  EXPECT_TRUE(p.WaitForLine("node=node-t", std::chrono::seconds(1)));
  EXPECT_TRUE(p.WaitForLine("directory=memory", std::chrono::seconds(1)));

  Member a, b;
  ASSERT_TRUE(a.Enter(port, "a", true));
  ASSERT_TRUE(b.Enter(port, "b", false));
  EXPECT_EQ(b.joined.actorNumber, 2);
  EXPECT_TRUE(p.WaitForLine("vesk room_created node=node-t room=\"R\" max=6", std::chrono::seconds(2)));
  EXPECT_TRUE(p.WaitForLine("vesk joined node=node-t room=\"R\" actor=2 players=2", std::chrono::seconds(2)));
  // Gives the stats some traffic to count.
  for (int i = 0; i < 20; ++i) a.peer.Send(w::Rpc{0, "VeskRpcSyncCountdown", net::NetTarget::Others, {net::Value(i)}});

  // The stats line comes every second here and shows the room, its players and the traffic.
  size_t first = 0, second = 0;
  // Keeps the index of the first stats line that shows the full room. The next search starts one
  // line further, so it finds a later report and not the same line again.
  ASSERT_TRUE(p.WaitForLine("vesk stats node=node-t rooms=1 players=2", std::chrono::seconds(5), &first))
      << p.Output();
  auto busy = p.WaitForLine("vesk stats", std::chrono::seconds(5), &second, first + 1);
  ASSERT_TRUE(busy);
  for (const char* key : {"in_per_s", "out_per_s", "drops", "latency_p99_us", "sessions"})
    EXPECT_FALSE(Field(*busy, key).empty()) << key << " missing in " << *busy;
  EXPECT_EQ(Field(*busy, "drops"), "0");

  p.Signal(SIGTERM);
  // Both members must hear Closing with its code and text before the exit is checked: a graceful
  // stop tells the clients first.
  for (Member* m : {&a, &b}) {
    auto closing = m->peer.ReceiveUntil<w::Closing>(5000);
    ASSERT_TRUE(closing) << "a member was not told";
    EXPECT_EQ(closing->code, w::ErrorCode::ServerClosing);
    EXPECT_EQ(closing->message, "server shutting down");
  }
  // A server that had died from the signal would give 128 + 15 = 143 here, and one still running
  // would give no value.
  EXPECT_EQ(p.Wait(std::chrono::seconds(10)), std::optional<int>(0));
  // These searches start again at the first line, so they find text logged before the exit. The
  // short wait gives the reader thread time to take in the last output.
  EXPECT_TRUE(p.WaitForLine("vesk stopping signal=SIGTERM", std::chrono::seconds(1)));
  EXPECT_TRUE(p.WaitForLine("vesk room_closed node=node-t room=\"R\" reason=shutdown", std::chrono::seconds(1)));
  auto stopped = p.WaitForLine("vesk stopped node=node-t", std::chrono::seconds(1));
  ASSERT_TRUE(stopped) << p.Output();
  EXPECT_EQ(Field(*stopped, "drops"), "0");
}

// Only the second entry of the game-versions list is used for the Hello, so a server that read
// just the first would send no Welcome.
TEST(VeskProcess, SigintStopsLikeSigtermAndTheSecondGameVersionIsServed) {
  ScratchDir dir;
  const std::string conf = dir.path() + "/vesk.conf";
  std::ofstream(conf) << "game-versions = [\"1014\", \"1015\"]\n";
  ChildProcess p;
  const uint16_t port = StartServer(p, {"--config", conf});
  ASSERT_NE(port, 0) << p.Output();
  BarePeer c;
  ASSERT_TRUE(c.Connect(port));
  c.Send(w::Hello{w::kProtocolVersion, "1015", "c"});
  EXPECT_TRUE(c.ReceiveUntil<w::Welcome>());
  p.Signal(SIGINT);
  EXPECT_TRUE(c.ReceiveUntil<w::Closing>(5000));
  EXPECT_EQ(p.Wait(std::chrono::seconds(10)), std::optional<int>(0));
  EXPECT_TRUE(p.WaitForLine("vesk stopping signal=SIGINT", std::chrono::seconds(1)));
}

TEST(VeskProcess, DumpedConfigStartsTheSameServer) {
  ScratchDir dir;
  ChildProcess dump;
  // With --dump-config the server prints its settings and exits by itself, so the test waits for
  // code 0 without sending a signal. The changed --max-rooms puts a value given as a flag into the
  // dump, which the second server then has to parse.
  ASSERT_TRUE(dump.Start(kServer, {"--dump-config", "--max-rooms", "77"}));
  ASSERT_EQ(dump.Wait(std::chrono::seconds(10)), std::optional<int>(0));
  const std::string conf = dir.path() + "/dumped.conf";
  std::ofstream(conf) << dump.Output();
  ChildProcess p;
  const uint16_t port = StartServer(p, {"--config", conf});
  ASSERT_NE(port, 0) << p.Output();
  BarePeer c;
  ASSERT_TRUE(c.Connect(port));
  c.Send(w::Hello{w::kProtocolVersion, "1014", "c"});
  EXPECT_TRUE(c.ReceiveUntil<w::Welcome>()) << "the dumped game versions must still serve \"1014\"";
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(std::chrono::seconds(10)), std::optional<int>(0));
}

// Pins the codes that scripts can rely on: 0 for help, 2 for a setting or config file that cannot
// be used, 3 for a port that cannot be bound and 4 when Redis cannot be reached.
TEST(VeskProcess, ExitCodesTellWhatWentWrong) {
  ScratchDir dir;
  const std::string badKey = dir.path() + "/bad-key.conf";
  std::ofstream(badKey) << "max-roomz = 3\n";
  // A UDP port held by someone else.
  const int held = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  getsockname(held, reinterpret_cast<sockaddr*>(&a), &len);
  const std::string heldPort = std::to_string(ntohs(a.sin_port));
  // The port is found by binding a socket and closing it again, so a connection to it is refused
  // and the server sees a Redis that is not there.
  const std::string deadRedis = "redis://127.0.0.1:" + std::to_string(FreeLoopbackPort());

  struct Case {
    const char* what;
    std::vector<std::string> args;
    int code;
    // Text the output must contain, so that a run with the right code but an unhelpful message
    // fails too. It is a bare pointer; for the port case it points into heldPort, which must not
    // change while the cases are in use.
    const char* says;
  };
  const std::vector<Case> cases = {
      {"help", {"--help"}, 0, "--redis"},
      {"unknown flag", {"--no-such-flag"}, 2, "no-such-flag"},
      {"flag value of the wrong type", {"--port", "many"}, 2, "port"},
      {"setting out of range", {"--max-players-per-room", "0"}, 2, "max-players-per-room"},
      {"misspelt config key", {"--config", badKey}, 2, "max-roomz"},
      {"node name clients could not read", {"--node-name", std::string(70, 'n')}, 2, "node-name"},
      {"missing config file", {"--config", dir.path() + "/none.conf"}, 2, "none.conf"},
      {"port in use", {"--bind-address", "127.0.0.1", "--workers", "1", "--port", heldPort}, 3, heldPort.c_str()},
      {"bad Redis URL", {"--port", "0", "--redis", "redis://:secret@"}, 2, "Redis URL"},
      {"Redis not there", {"--port", "0", "--bind-address", "127.0.0.1", "--redis", deadRedis}, 4, "Redis"},
  };
  for (const Case& c : cases) {
    ChildProcess p;
    ASSERT_TRUE(p.Start(kServer, c.args));
    // A server that started in spite of the bad setting is still running after ten seconds; Wait
    // then returns no value, which differs from every code in the table.
    EXPECT_EQ(p.Wait(std::chrono::seconds(10)), std::optional<int>(c.code)) << c.what << "\n" << p.Output();
    EXPECT_TRUE(p.WaitForLine(c.says, std::chrono::seconds(1))) << c.what << "\n" << p.Output();
    // Only the bad Redis URL carries this password. An error message that quoted the whole URL
    // would fail here.
    EXPECT_EQ(p.Output().find("secret"), std::string::npos) << c.what << ": a password reached the log";
  }
  // Closed only now, because closing it earlier would free the port and let the "port in use" case
  // start normally.
  close(held);
}

}  // namespace
}  // namespace zeph::vesk::test
