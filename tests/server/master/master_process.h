// A zeph-master process on loopback for tests: the repository's test certificate, any free
// ports (read back from its start line), records in memory.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "tests/server/master/master_client.h"
#include "tests/server/vesk/process_support.h"

namespace zeph::master::test {

using vesk::test::ChildProcess;
using namespace std::chrono_literals;

// Starts the server with both ports 0, waits up to ten seconds for its start line and takes the
// real ports from the https= and stun= fields in it. List and Find then ask for the server list
// over HTTPS, as a client would. If the start fails, a test failure is recorded and the ports stay
// 0.
class Master {
 public:
  explicit Master(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--cert",     (CertDir() / "server.pem").string(),
                                     "--key",      (CertDir() / "server.key").string(),
                                     "--bind-address", "127.0.0.1", "--port", "0", "--stun-port", "0",
                                     "--database", ":memory:", "--request-timeout-ms", "1000"};
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_TRUE(proc.Start(ZEPH_MASTER_BIN, args));
    const auto line = proc.WaitForLine("master started", 10s);
    if (!line) {
      // A constructor cannot use the ASSERT macros, which return from the function, so the failure
      // is added by hand.
      ADD_FAILURE() << "zeph-master did not start:\n" << proc.Output();
      return;
    }
    std::smatch m;
    if (std::regex_search(*line, m, std::regex("https=(\\d+) stun=(\\d+)"))) {
      port = static_cast<uint16_t>(std::stoi(m[1]));
      stunPort = static_cast<uint16_t>(std::stoi(m[2]));
    }
  }
  nlohmann::json List() {
    const HttpResult r = Request(port, http::verb::get, "/api/servers", "");
    EXPECT_EQ(r.status, 200) << r.body;
    // Parses without exceptions: a broken body gives a value that is no object, and so an empty
    // list.
    const auto j = nlohmann::json::parse(r.body, nullptr, false);
    return j.is_object() && j.contains("Items") ? j["Items"] : nlohmann::json::array();
  }
  std::optional<nlohmann::json> Find(int64_t id) {
    for (const nlohmann::json& r : List())
      if (r.value("serverId", int64_t{-1}) == id) return r;
    return std::nullopt;
  }
  ChildProcess proc;
  uint16_t port = 0, stunPort = 0;
};

}  // namespace zeph::master::test
