// The real zeph-master binary on loopback: REST paths and bodies, the server list, expiry,
// limits and refusals, the signalling channel, STUN, bad input, flags, signals and exit codes.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "platform/net/stun/stun.h"
#include "tests/server/master/master_process.h"

namespace zeph::master::test {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

std::string Body(int port, int players, int maxPlayers, const std::string& name, const std::string& ip = "",
                 int64_t id = 0) {
  return Json{{"port", port}, {"playerCount", players}, {"maxPlayers", maxPlayers},
              {"gameName", name}, {"ipaddress", ip},    {"serverId", id}}
      .dump();
}

TEST(MasterRest, RegisterUpdateListRemove) {
  Master m;
  // Id 0 asks for a fresh id; the address is the one the request came from, whatever the body says.
  HttpResult r = Put(m.port, "/api/servers/0", Body(5000, 1, 6, "Alpha", "203.0.113.9"));
  ASSERT_EQ(r.status, 200) << r.body;
  const Json fresh = Json::parse(r.body);
  EXPECT_GT(fresh["serverId"].get<int64_t>(), 0);
  EXPECT_EQ(fresh["ipaddress"], "127.0.0.1");

  r = Put(m.port, "/api/servers/42", Body(5001, 1, 4, "Beta", "", 42));
  ASSERT_EQ(r.status, 200);
  // Compares the exact text, so the order of the keys counts too. The request had them sorted by
  // name, as nlohmann::json writes them, so the server does not merely echo the body.
  EXPECT_EQ(r.body,
            R"({"port":5001,"playerCount":1,"maxPlayers":4,"gameName":"Beta","ipaddress":"127.0.0.1","serverId":42})");
  EXPECT_TRUE(m.Find(42));
  EXPECT_EQ(m.List().size(), 2u);

  // The new player count is the last part of the path, and the body carries nothing.
  EXPECT_EQ(Put(m.port, "/api/servers/players/42/3", "{}").status, 200);
  EXPECT_EQ((*m.Find(42))["playerCount"], 3);
  EXPECT_EQ(Put(m.port, "/api/servers/players/42/5", "{}").status, 400);  // above maxPlayers

  EXPECT_EQ(Put(m.port, "/api/servers/delete/42", "{}").status, 200);
  EXPECT_FALSE(m.Find(42));
  // A second removal finds no record, so it gets 404 and not a repeated 200.
  EXPECT_EQ(Put(m.port, "/api/servers/delete/42", "{}").status, 404);
  EXPECT_EQ(Put(m.port, "/api/servers/players/42/1", "{}").status, 404);
  EXPECT_TRUE(m.proc.WaitForLine("method=PUT target=/api/servers/players/42/3 status=200", 2s));
}

TEST(MasterRest, OnlyTheRegisteringAddressChangesARecord) {
  Master m;
  ASSERT_EQ(Put(m.port, "/api/servers/77", Body(5000, 1, 6, "Mine")).status, 200);
  // The three ways to change a record, each tried from another address. The record is read back
  // afterwards to show that the refused PUT left its name and count alone.
  EXPECT_EQ(Put(m.port, "/api/servers/players/77/2", "{}", "127.0.0.2").status, 403);
  EXPECT_EQ(Put(m.port, "/api/servers/delete/77", "{}", "127.0.0.2").status, 403);
  EXPECT_EQ(Put(m.port, "/api/servers/77", Body(6000, 0, 6, "Stolen"), "127.0.0.2").status, 403);
  const auto r = m.Find(77);
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["gameName"], "Mine");
  EXPECT_EQ((*r)["playerCount"], 1);
  EXPECT_EQ(Put(m.port, "/api/servers/delete/77", "{}").status, 200);
}

TEST(MasterRest, RegistrationsPerAddressAreCapped) {
  Master m({"--max-registrations-per-address", "2"});
  EXPECT_EQ(Put(m.port, "/api/servers/1", Body(5000, 0, 6, "a")).status, 200);
  EXPECT_EQ(Put(m.port, "/api/servers/2", Body(5000, 0, 6, "b")).status, 200);
  EXPECT_EQ(Put(m.port, "/api/servers/3", Body(5000, 0, 6, "c")).status, 429);
  EXPECT_EQ(Put(m.port, "/api/servers/2", Body(5000, 2, 6, "b")).status, 200);  // replacing is not a new one
  // The other address has its own count: two records from the first and one from this make the
  // three in the list.
  EXPECT_EQ(Put(m.port, "/api/servers/3", Body(5000, 0, 6, "c"), "127.0.0.2").status, 200);
  EXPECT_EQ(m.List().size(), 3u);
}

TEST(MasterRest, RecordsExpireWhenTheHostStopsUpdating) {
  Master m({"--record-ttl-ms", "600"});
  ASSERT_EQ(Put(m.port, "/api/servers/10", Body(5000, 1, 6, "kept")).status, 200);
  ASSERT_EQ(Put(m.port, "/api/servers/11", Body(5000, 1, 6, "left")).status, 200);
  // Six rounds of 200 ms last at least 1200 ms, twice the lifetime. Record 10 is renewed in every
  // round and never gets near 600 ms; record 11 is written once and runs out.
  for (int i = 0; i < 6; ++i) {
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(Put(m.port, "/api/servers/players/10/2", "{}").status, 200);
  }
  EXPECT_TRUE(m.Find(10));
  EXPECT_FALSE(m.Find(11));
  // To an update, an expired record is the same as one that never was.
  EXPECT_EQ(Put(m.port, "/api/servers/players/11/2", "{}").status, 404);
}

TEST(MasterRest, BadBodiesAreRefusedAndOthersStillServed) {
  Master m;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"port as text", R"({"port":"5000","playerCount":1,"maxPlayers":6,"gameName":"x"})"},
      {"fractional count", R"({"port":5000,"playerCount":1.5,"maxPlayers":6,"gameName":"x"})"},
      {"bool max", R"({"port":5000,"playerCount":1,"maxPlayers":true,"gameName":"x"})"},
      {"name as number", R"({"port":5000,"playerCount":1,"maxPlayers":6,"gameName":5})"},
      {"count above max", R"({"port":5000,"playerCount":7,"maxPlayers":6,"gameName":"x"})"},
      {"port out of range", R"({"port":70000,"playerCount":1,"maxPlayers":6,"gameName":"x"})"},
      {"empty name", R"({"port":5000,"playerCount":1,"maxPlayers":6,"gameName":""})"},
      {"control character", "{\"port\":5000,\"playerCount\":1,\"maxPlayers\":6,\"gameName\":\"a\\u0007\"}"},
      {"non-UTF-8 name", "{\"port\":5000,\"playerCount\":1,\"maxPlayers\":6,\"gameName\":\"\xff\xfe\"}"},
      {"truncated JSON", R"({"port":5000,"playerCount":1,"maxPl)"},
      {"not JSON", "hello"},
      {"array", "[1,2,3]"},
      {"ip as number", R"({"port":5000,"playerCount":1,"maxPlayers":6,"gameName":"x","ipaddress":1})"},
      {"id differs", R"({"port":5000,"playerCount":1,"maxPlayers":6,"gameName":"x","serverId":9})"},
  };
  for (const auto& [what, body] : cases) {
    // All go to id 5, a path that is accepted at the end of the test, so the body alone is to
    // blame. The last case depends on it: its serverId is 9.
    const HttpResult r = Put(m.port, "/api/servers/5", body);
    EXPECT_EQ(r.status, 400) << what << ": " << r.body;
    EXPECT_NE(r.body.find("\"error\""), std::string::npos) << what;
  }
  // Not a number, a negative one, one too large for 64 bits, a missing or unreadable count, and an
  // unknown path.
  for (const char* path : {"/api/servers/abc", "/api/servers/-1", "/api/servers/99999999999999999999",
                           "/api/servers/players/5", "/api/servers/players/5/x", "/api/other"})
    EXPECT_GE(Put(m.port, path, "{}").status, 400) << path;
  // A known path with the wrong method gets a status of its own.
  EXPECT_EQ(Request(m.port, http::verb::post, "/api/servers/5", Body(5000, 1, 6, "x")).status, 405);
  // No refused request may have left a record behind.
  EXPECT_TRUE(m.List().empty());
  EXPECT_EQ(Put(m.port, "/api/servers/5", Body(5000, 1, 6, "fine")).status, 200);
}

TEST(MasterRest, OversizedAndTruncatedRequests) {
  Master m({"--max-body-bytes", "1024"});
  // The body is nearly five times the limit of 1024 set above.
  EXPECT_EQ(Put(m.port, "/api/servers/5", std::string(5000, 'x')).status, 413);
  {
    TlsConnection c(m.port);
    // Here the header is too large, which has a different status from a body that is.
    c.WriteRaw("PUT /api/servers/5 HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n");
    EXPECT_EQ(c.ReadReply().status, 431);
  }
  {
    TlsConnection c(m.port);
    c.WriteRaw("\x01\x02garbage\r\n\r\n");
    EXPECT_EQ(c.ReadReply().status, 400);
  }
  {
    // Headers promising a body that never comes: the master gives up after its request timeout.
    TlsConnection c(m.port);
    c.WriteRaw("PUT /api/servers/5 HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"po");
    const auto start = std::chrono::steady_clock::now();
    // Status 0 is the client's sign for no reply. Master sets the request timeout to one second,
    // so five leave room for a slow machine.
    EXPECT_EQ(c.ReadReply().status, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  }
  {
    // Plain text on the TLS port is not a request.
    net::io_context io;
    tcp::socket s(io);
    s.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), m.port));
    net::write(s, net::buffer(std::string("GET /api/servers HTTP/1.1\r\n\r\n")));
  }
  // After all the broken connections an ordinary registration still works.
  EXPECT_EQ(Put(m.port, "/api/servers/5", Body(5000, 1, 6, "fine")).status, 200);
}

TEST(MasterRest, RateLimitPerAddress) {
  Master m({"--max-requests-per-second", "5", "--request-burst", "5", "--log-requests", "false"});
  int limited = 0;
  // With a burst of 5 and 5 more each second, an instant run of 12 would see 7 refused. Asking for
  // 5 allows for two tokens that come back while the loop runs.
  for (int i = 0; i < 12; ++i) limited += Request(m.port, http::verb::get, "/api/servers", "", "127.0.0.3").status == 429;
  EXPECT_GE(limited, 5);
  // The limit is kept per address, so this one still has its full burst.
  EXPECT_EQ(Request(m.port, http::verb::get, "/api/servers", "", "127.0.0.1").status, 200);
  EXPECT_TRUE(m.proc.WaitForLine("master refused addr=127.0.0.3 reason=\"rate\"", 2s));
}

// Builds a joiner's message. The master wants data to repeat sid, so both get the same number. cip
// is put in unescaped, so a caller must pass text that can stand inside a JSON string.
std::string ConnectRequest(int64_t sid, const std::string& cip) {
  return "{\"cmd\": \"connect\", \"sid\": " + std::to_string(sid) + ", \"data\": " + std::to_string(sid) +
         ",  \"cip\": \"" + cip + "\"}";
}

TEST(MasterChannel, ConnectRequestReachesBothPartiesOnly) {
  Master m;
  ASSERT_EQ(Put(m.port, "/api/servers/42", Body(40000, 1, 6, "Hosted"), "127.0.0.2").status, 200);
  WsClient host(m.port, "127.0.0.2");
  WsClient joiner(m.port, "127.0.0.3");
  WsClient bystander(m.port, "127.0.0.4");
  host.Send(R"({"cmd":"host","sid":42})");
  // Waiting for this reply puts the announcement before the connect request; sent on two channels,
  // they could otherwise arrive in either order.
  EXPECT_EQ(host.Read(), "hosting:42");
  joiner.Send(ConnectRequest(42, "127.0.0.3:51000"));
  EXPECT_EQ(joiner.Read(), "connect:127.0.0.2:40000");
  EXPECT_EQ(host.Read(), "connect:127.0.0.3:51000");
  // Nothing may come within 300 ms. As Read also returns nullopt on a closed channel, the next
  // line makes sure that it was silence.
  EXPECT_EQ(bystander.Read(300ms), std::nullopt);
  EXPECT_FALSE(bystander.closed());
  EXPECT_TRUE(m.proc.WaitForLine("master connect channel=", 2s));
}

TEST(MasterChannel, RefusedRequestsSendNoConnect) {
  // The joiner collects thirteen refusals on one channel here, and a low limit would close it
  // midway.
  Master m({"--max-channel-errors", "100"});
  ASSERT_EQ(Put(m.port, "/api/servers/42", Body(40000, 1, 6, "Hosted"), "127.0.0.2").status, 200);
  WsClient host(m.port, "127.0.0.2");
  WsClient joiner(m.port, "127.0.0.3");
  joiner.Send(ConnectRequest(42, "127.0.0.3:51000"));  // no host on the channel yet
  EXPECT_EQ(joiner.Read(), "error: the host is not on the channel");
  joiner.Send(R"({"cmd":"host","sid":42})");  // not the registering address
  EXPECT_EQ(joiner.Read(), "error: this registration belongs to another address");
  host.Send(R"({"cmd":"host","sid":42})");
  EXPECT_EQ(host.Read(), "hosting:42");
  // From here on the game has a host, so each message fails for the reason given and not for want
  // of one.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {ConnectRequest(42, "198.51.100.7:51000"), "error: cip must be the address of this channel"},
      {ConnectRequest(43, "127.0.0.3:51000"), "error: no such registration"},
      {ConnectRequest(42, "127.0.0.3:abc"), "error: cip must be ipv4:port"},
      {ConnectRequest(42, "127.0.0.3"), "error: cip must be ipv4:port"},
      {ConnectRequest(42, "127.0.0.3:70000"), "error: cip must be ipv4:port"},
      {R"({"cmd":"connect","sid":42,"data":42,"cip":"127.0.0.\"3:1"})", "error: cip must be ipv4:port"},
      {R"({"cmd":"connect","sid":"42","data":42,"cip":"127.0.0.3:1"})", "error: sid must be a whole number"},
      {R"({"cmd":"connect","sid":42,"data":41,"cip":"127.0.0.3:1"})", "error: data must repeat sid"},
      {R"({"cmd":"connect","sid":42,"data":42,"cip":5})", "error: cip must be a text"},
      {R"({"cmd":7})", "error: cmd must be a text"},
      {R"({"cmd":"launch","sid":42})", "error: unknown cmd"},
  };
  for (const auto& [msg, reply] : cases) {
    joiner.Send(msg);
    EXPECT_EQ(joiner.Read(), reply) << msg;
  }
  host.Send(ConnectRequest(42, "127.0.0.2:40000"));
  EXPECT_EQ(host.Read(), "error: a host cannot join itself");
  // One check at the end covers all the cases, since a connect sent to the host by any of them
  // would still be waiting to be read.
  EXPECT_EQ(host.Read(300ms), std::nullopt);  // the host was sent no connect: at all
}

TEST(MasterChannel, JunkClosesTheChannelAndOthersGoOn) {
  // With a limit of two errors the second refusal closes the channel, and the message of 2000
  // bytes is well over 512.
  Master m({"--max-ws-message-bytes", "512", "--max-channel-errors", "2"});
  // The flag marks a message that is a JSON object and so is first answered with a refusal; the
  // others close the channel straight away.
  const std::vector<std::pair<std::string, bool>> junk = {
      {"not json at all", false}, {"[1,2]", false}, {std::string(2000, 'a'), false},
      {"{\"cmd\":\"\xff\xfe\"}", false}, {"{\"cmd\":\"connect\"}", true}, {"binary", false}};
  for (size_t i = 0; i < junk.size(); ++i) {
    SCOPED_TRACE(i);
    // The optional lets the connection be made inside the try and still be used after it.
    std::optional<WsClient> opened;
    try {
      opened.emplace(m.port);
    } catch (const std::exception& e) {
      FAIL() << "case " << i << ": " << e.what() << "\n" << m.proc.Output();
    }
    WsClient& c = *opened;
    // Only the last one goes out as a binary frame.
    c.Send(junk[i].first, i + 1 == junk.size());
    if (junk[i].second) {  // a refusal first, closed at the second
      EXPECT_EQ(c.Read(), "error: sid must be a whole number");
      c.Send(junk[i].first);
      // The second refusal is still answered before the channel closes.
      EXPECT_TRUE(c.Read());
    }
    EXPECT_EQ(c.Read(), std::nullopt) << i;
    // Read alone could have timed out, so closed() has to confirm the end.
    EXPECT_TRUE(c.closed()) << "junk case " << i;
  }
  WsClient fine(m.port);
  fine.Send(R"({"cmd":"host","sid":1})");
  EXPECT_EQ(fine.Read(), "error: no such registration");
  EXPECT_EQ(Put(m.port, "/api/servers/5", Body(5000, 1, 6, "fine")).status, 200);
  EXPECT_TRUE(m.proc.WaitForLine("reason=\"not a JSON object\"", 2s));
}

TEST(MasterChannel, OpenChannelsAreCapped) {
  Master m({"--max-channels", "2"});
  WsClient a(m.port), b(m.port);
  // The refused upgrade makes the constructor throw.
  EXPECT_THROW(WsClient c(m.port), std::exception);
  EXPECT_TRUE(m.proc.WaitForLine("reason=\"channels full\"", 2s));
  a.Send("junk");  // one closes; its place is free again
  EXPECT_EQ(a.Read(), std::nullopt);
  // Waits until the server itself reports the channel closed; the client may see the end before
  // the place is free.
  ASSERT_TRUE(m.proc.WaitForLine("master channel closed", 2s));
  WsClient d(m.port);
  d.Send(R"({"cmd":"host","sid":1})");
  EXPECT_EQ(d.Read(), "error: no such registration");
}

TEST(MasterChannel, ASilentChannelIsClosedUnlessItHostsAGame) {
  Master m({"--channel-idle-ms", "300"});
  ASSERT_EQ(Put(m.port, "/api/servers/42", Body(40000, 1, 6, "Hosted"), "127.0.0.2").status, 200);
  WsClient host(m.port, "127.0.0.2");
  host.Send(R"({"cmd":"host","sid":42})");
  EXPECT_EQ(host.Read(), "hosting:42");
  WsClient idle(m.port, "127.0.0.3");
  // Three seconds are ten times the idle limit; Read returns as soon as the channel closes.
  EXPECT_EQ(idle.Read(3s), std::nullopt);
  EXPECT_TRUE(idle.closed());
  EXPECT_TRUE(m.proc.WaitForLine("reason=\"idle\"", 2s));
  // The host, as silent, is still there and still reached.
  WsClient joiner(m.port, "127.0.0.4");
  // By now the host has been silent for longer than the channel that was closed, so only its game
  // can have kept it open.
  joiner.Send(ConnectRequest(42, "127.0.0.4:51000"));
  EXPECT_EQ(joiner.Read(), "connect:127.0.0.2:40000");
  EXPECT_EQ(host.Read(), "connect:127.0.0.4:51000");
}

TEST(MasterStun, BindingRequestGetsTheMappedAddress) {
  Master m;
  net::io_context io;
  net::ip::udp::socket s(io, net::ip::udp::endpoint(net::ip::make_address("127.0.0.1"), 0));
  const net::ip::udp::endpoint server(net::ip::make_address("127.0.0.1"), m.stunPort);
  const timeval tv{2, 0};
  setsockopt(s.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  // Junk gets no answer; the request after it does.
  s.send_to(net::buffer(std::string("\x00\x01\x00\x04junkjunkjunkjunk", 20)), server);
  const stun::TransactionId id{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  s.send_to(net::buffer(stun::BindingRequest(id)), server);
  std::array<uint8_t, 600> buf;
  net::ip::udp::endpoint from;
  // An answer to the junk would arrive first and fail the check of the id below.
  const size_t n = s.receive_from(net::buffer(buf), from);
  const auto mapped = stun::ParseBindingResponse(buf.data(), n, id);
  ASSERT_TRUE(mapped);
  // 0x7F000001 is 127.0.0.1. Nothing translates addresses on loopback, so the mapped port is the
  // socket's own.
  EXPECT_EQ(mapped->ipv4, 0x7F000001u);
  EXPECT_EQ(mapped->port, s.local_endpoint().port());
}

TEST(MasterProcess, SigtermStopsWithZero) {
  Master m;
  // A channel is left open on purpose, so that the stop has a live connection to deal with.
  WsClient c(m.port);
  m.proc.Signal(SIGTERM);
  EXPECT_EQ(m.proc.Wait(5s), 0);
  EXPECT_TRUE(m.proc.WaitForLine("master stopping signal=SIGTERM", 1s));
}

TEST(MasterProcess, ExitCodes) {
  const std::string cert = (CertDir() / "server.pem").string(), key = (CertDir() / "server.key").string();
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int code;
  };
  // Keeps its HTTPS port taken for the port in use case, so it has to live until the loop is done.
  Master holder;
  // Each case has one thing wrong and expects the code for it: 2 for flags, 3 for a port, 4 for
  // the database, 5 for a certificate file. Ports are 0 where they are not the point, so that no
  // clash hides the real cause.
  const std::vector<Case> cases = {
      {"unknown flag", {"--no-such-flag"}, 2},
      {"no certificate", {"--port", "0", "--stun-port", "0"}, 2},
      {"missing certificate file", {"--cert", "/nonexistent.pem", "--key", key, "--port", "0", "--stun-port", "0"}, 5},
      {"port in use",
       {"--cert", cert, "--key", key, "--bind-address", "127.0.0.1", "--port", std::to_string(holder.port),
        "--stun-port", "0", "--database", ":memory:"},
       3},
      {"unopenable database",
       {"--cert", cert, "--key", key, "--port", "0", "--stun-port", "0", "--database", "/nonexistent/dir/x.sqlite"},
       4},
  };
  for (const Case& c : cases) {
    ChildProcess p;
    ASSERT_TRUE(p.Start(ZEPH_MASTER_BIN, c.args));
    // Wait also checks that the process ends by itself instead of staying up with a bad setup.
    EXPECT_EQ(p.Wait(10s), c.code) << c.what << "\n" << p.Output();
  }
}

TEST(MasterProcess, ConfigFileSetsOptions) {
  const auto file = CertDir() / "master.conf";
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // server is started.
  std::ofstream(file) << "cert = " << (CertDir() / "server.pem").string() << "\n"
                      << "key = " << (CertDir() / "server.key").string() << "\n"
                      << "bind-address = 127.0.0.1\nport = 0\nstun-port = 0\ndatabase = :memory:\n"
                      << "max-registrations-per-address = 1\n";
  ChildProcess p;
  ASSERT_TRUE(p.Start(ZEPH_MASTER_BIN, {"--config", file.string()}));
  const auto line = p.WaitForLine("master started", 10s);
  ASSERT_TRUE(line) << p.Output();
  std::smatch mm;
  ASSERT_TRUE(std::regex_search(*line, mm, std::regex("https=(\\d+)")));
  const auto port = static_cast<uint16_t>(std::stoi(mm[1]));
  EXPECT_EQ(Put(port, "/api/servers/1", Body(5000, 0, 6, "a")).status, 200);
  // The second registration is refused only because of the cap of 1 from the file, which shows
  // that the file was read.
  EXPECT_EQ(Put(port, "/api/servers/2", Body(5000, 0, 6, "b")).status, 429);
  // Appended to a file that has just worked, so the unknown key is the only difference. It ends
  // the start with 2, the same code as an unknown flag.
  std::ofstream(file, std::ios::app) << "misspelt-key = 3\n";
  ChildProcess bad;
  ASSERT_TRUE(bad.Start(ZEPH_MASTER_BIN, {"--config", file.string()}));
  EXPECT_EQ(bad.Wait(10s), 2);
}

}  // namespace
}  // namespace zeph::master::test
