// Hole punching for real: the host's and the joining player's devices each behind a router of
// its own that translates addresses (nftables masquerade) and drops what nobody inside asked
// for, the master on the "internet" between them. Everything runs in network namespaces this
// test makes, on documentation addresses it assigns:
//
//   host 192.0.2.2 ─ router A 192.0.2.1 | 198.51.100.2 ─┐
//                                                          internet 198.51.100.1 (master), 203.0.113.1
//   player 192.0.2.130 ─ router B 192.0.2.129 | 203.0.113.2 ─┘
//
// First with plain datagrams: the player's datagram does not reach the host until the host has
// sent its burst towards the player. Then with the programs: a `zeph --headless` hosts a game,
// another joins it from the list, and both end in the host's room through the punched path.
// Where namespaces cannot be made (not root, no nft), the test is skipped and says why.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "tests/server/vesk/process_support.h"

namespace zeph {
namespace {

using vesk::test::ChildProcess;
using namespace std::chrono_literals;

bool Shell(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// The five namespaces and their links; everything it made goes with it.
class NetLab {
 public:
  NetLab() : id_(std::to_string(getpid() % 100000)) {}
  ~NetLab() {
    for (const std::string& ns : made_) Shell("ip netns del " + ns);
  }
  std::string wan() const { return "zpw" + id_; }
  std::string routerA() const { return "zpra" + id_; }
  std::string routerB() const { return "zprb" + id_; }
  std::string hostA() const { return "zpha" + id_; }
  std::string hostB() const { return "zphb" + id_; }

  // Empty when built; otherwise why not.
  std::string Build() {
    if (geteuid() != 0) return "network namespaces need root";
    if (vesk::test::FindOnPath("nft").empty()) return "nft (Debian package nftables) is not installed";
    if (vesk::test::FindOnPath("ip").empty()) return "ip (Debian package iproute2) is not installed";
    for (const std::string& ns : {wan(), routerA(), routerB(), hostA(), hostB()}) {
      if (!Shell("ip netns add " + ns)) return "ip netns add " + ns + " failed";
      made_.push_back(ns);
      if (!Shell("ip -n " + ns + " link set lo up")) return "no loopback in " + ns;
    }
    const bool ok =
        Link(wan(), "zw" + id_ + "a", "198.51.100.1/24", routerA(), "zn" + id_ + "a", "198.51.100.2/24") &&
        Link(wan(), "zw" + id_ + "b", "203.0.113.1/24", routerB(), "zn" + id_ + "b", "203.0.113.2/24") &&
        Link(routerA(), "zl" + id_ + "a", "192.0.2.1/25", hostA(), "zh" + id_ + "a", "192.0.2.2/25") &&
        Link(routerB(), "zl" + id_ + "b", "192.0.2.129/25", hostB(), "zh" + id_ + "b", "192.0.2.130/25") &&
        Shell("ip -n " + routerA() + " route add default via 198.51.100.1") &&
        Shell("ip -n " + routerB() + " route add default via 203.0.113.1") &&
        Shell("ip -n " + hostA() + " route add default via 192.0.2.1") &&
        Shell("ip -n " + hostB() + " route add default via 192.0.2.129");
    if (!ok) return "the links between the namespaces could not be made";
    for (const std::string& ns : {wan(), routerA(), routerB()})
      if (!Shell("ip netns exec " + ns + " sysctl -qw net.ipv4.ip_forward=1")) return "no forwarding in " + ns;
    if (!Router(routerA(), "zn" + id_ + "a", "zl" + id_ + "a") || !Router(routerB(), "zn" + id_ + "b", "zl" + id_ + "b"))
      return "the nftables rules could not be loaded";
    return {};
  }

  // argv of `cmd` run inside namespace `ns`.
  static std::vector<std::string> In(const std::string& ns, std::vector<std::string> cmd) {
    std::vector<std::string> argv = {"netns", "exec", ns};
    argv.insert(argv.end(), cmd.begin(), cmd.end());
    return argv;
  }

 private:
  bool Link(const std::string& nsA, const std::string& a, const std::string& addrA, const std::string& nsB,
            const std::string& b, const std::string& addrB) {
    return Shell("ip link add " + a + " netns " + nsA + " type veth peer name " + b + " netns " + nsB) &&
           Shell("ip -n " + nsA + " addr add " + addrA + " dev " + a) && Shell("ip -n " + nsA + " link set " + a + " up") &&
           Shell("ip -n " + nsB + " addr add " + addrB + " dev " + b) && Shell("ip -n " + nsB + " link set " + b + " up");
  }
  // A home router: the inside's traffic leaves with the router's address; from outside only
  // replies come in (a datagram nobody inside sent for is dropped before it is tracked).
  bool Router(const std::string& ns, const std::string& outside, const std::string& inside) {
    const std::string path = "/tmp/" + ns + ".nft";
    std::ofstream(path) << "table ip nat {\n"
                           "  chain post { type nat hook postrouting priority 100; oifname \"" + outside + "\" masquerade; }\n"
                           "}\n"
                           "table inet filter {\n"
                           "  chain input { type filter hook input priority 0; policy accept;\n"
                           "    iifname \"" + outside + "\" ct state established,related accept;\n"
                           "    iifname \"" + outside + "\" drop; }\n"
                           "  chain forward { type filter hook forward priority 0; policy drop;\n"
                           "    iifname \"" + inside + "\" accept;\n"
                           "    ct state established,related accept; }\n"
                           "}\n";
    const bool ok = Shell("ip netns exec " + ns + " nft -f " + path);
    std::remove(path.c_str());
    return ok;
  }

  std::string id_;
  std::vector<std::string> made_;
};

class HolePunch : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = lab.Build();
    if (!why.empty()) GTEST_SKIP() << "cannot make the test's network namespaces here: " << why;
  }
  NetLab lab;
};

TEST_F(HolePunch, ADatagramPassesBothRoutersOnlyAfterTheBurst) {
  ChildProcess host;
  ASSERT_TRUE(host.Start("ip", NetLab::In(lab.hostA(), {ZEPH_UDP_PROBE, "listen", "40000", "3000"})));
  ASSERT_TRUE(host.WaitForLine("listening", 5s)) << host.Output();
  auto send = [&](const std::string& ns, const std::string& from, const std::string& ip, const std::string& port,
                  const std::string& text) {
    return Shell("ip netns exec " + ns + " " + ZEPH_UDP_PROBE + " send " + from + " " + ip + " " + port + " " + text);
  };
  // The player aims at the host's public address and port: its router lets it out, the host's
  // router drops it.
  ASSERT_TRUE(send(lab.hostB(), "41000", "198.51.100.2", "40000", "before"));
  // The host's burst towards the player's public address and port opens the host's router.
  ASSERT_TRUE(send(lab.hostA(), "40000", "203.0.113.2", "41000", "ZP"));
  ASSERT_TRUE(send(lab.hostB(), "41000", "198.51.100.2", "40000", "after"));
  const auto got = host.WaitForLine("got after", 5s);
  ASSERT_TRUE(got) << host.Output();
  EXPECT_NE(got->find("from 203.0.113.2:41000"), std::string::npos) << "the player's router keeps its port: " << *got;
  host.Wait(5s);
  EXPECT_EQ(host.Output().find("got before"), std::string::npos) << host.Output();
}

TEST_F(HolePunch, TheJoiningGameReachesTheHostThroughBothRouters) {
  // A certificate for the master's address on the test's internet.
  const std::string certs = "/tmp/zeph-holepunch-certs-" + std::to_string(getpid());
  ASSERT_TRUE(Shell(std::string(ZEPH_SOURCE_DIR) + "/scripts/make-test-certs.sh " + certs + " 198.51.100.1"));
  ChildProcess master;
  ASSERT_TRUE(master.Start("ip", NetLab::In(lab.wan(), {ZEPH_MASTER_BIN, "--cert", certs + "/server.pem", "--key",
                                                        certs + "/server.key", "--bind-address", "198.51.100.1",
                                                        "--port", "0", "--stun-port", "0", "--database", ":memory:"})));
  const auto started = master.WaitForLine("master started", 10s);
  ASSERT_TRUE(started) << master.Output();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(*started, m, std::regex("https=(\\d+) stun=(\\d+)")));
  const std::string https = m[1], stun = m[2];
  auto game = [&](const std::string& address, const std::string& role, const std::string& name) {
    return std::vector<std::string>{ZEPH_PROGRAM, "--headless", "--seconds", "60", "--master",
                                    "https://198.51.100.1:" + https, "--master-cert", certs + "/ca.pem", "--stun",
                                    "198.51.100.1:" + stun, "--bind", address, role, "Alpha", "--name", name};
  };
  ChildProcess host;
  ASSERT_TRUE(host.Start("ip", NetLab::In(lab.hostA(), game("192.0.2.2", "--host-game", "Ann"))));
  ASSERT_TRUE(host.WaitForLine("self-hosted: registered", 30s)) << host.Output();
  // The master saw the host's router, not the host.
  EXPECT_TRUE(master.WaitForLine("addr=198.51.100.2", 1s)) << master.Output();
  ChildProcess guest;
  ASSERT_TRUE(guest.Start("ip", NetLab::In(lab.hostB(), game("192.0.2.130", "--join-game", "Bob"))));
  const auto joined = guest.WaitForLine("with 2 players", 30s);
  ASSERT_TRUE(joined) << guest.Output() << "\n--- host\n" << host.Output() << "\n--- master\n" << master.Output();
  ASSERT_TRUE(host.WaitForLine("with 2 players", 10s)) << host.Output();
  EXPECT_TRUE(guest.WaitForLine("joining Alpha at 198.51.100.2:", 1s)) << guest.Output();
  EXPECT_TRUE(master.WaitForLine("master connect", 1s)) << master.Output();
  guest.Signal(SIGTERM);
  host.Signal(SIGTERM);
  master.Signal(SIGTERM);
  guest.Wait(5s);
  host.Wait(5s);
  master.Wait(5s);
  Shell("rm -rf " + certs);
}

}  // namespace
}  // namespace zeph
