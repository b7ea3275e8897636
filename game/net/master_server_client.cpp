/*
 * Talks to the master server over HTTPS and converts server records to and from JSON. The three
 * registration calls each build a path and a log text and start the same PUT routine, which sends
 * the request, sleeps until the reply callback has run, and then records the outcome. Reading the
 * list takes no routine: its callback parses the body and hands the records straight to the
 * caller.
 */
#include "game/net/master_server_client.h"

#include <memory>
#include <nlohmann/json.hpp>

#include "platform/core/log.h"
#include "platform/engine/world.h"
#include "platform/web/web_service.h"

namespace zeph {

ZEPH_REFLECT(MasterServerClient, Component, baseUrl)

namespace JsonHelper {
namespace {
// An ordered_json keeps the keys in the order they are added here, where plain json would sort
// them by name.
nlohmann::ordered_json Record(const HostDetails& r) {
  nlohmann::ordered_json j;
  j["port"] = r.port;
  j["playerCount"] = r.playerCount;
  j["maxPlayers"] = r.maxPlayers;
  j["gameName"] = r.gameName;
  j["ipaddress"] = r.ipaddress;
  j["serverId"] = r.serverId;
  return j;
}
}  // namespace

std::vector<HostDetails> FromJson(const std::string& text, std::string* error) {
  std::vector<HostDetails> out;
  // With exceptions off, broken text comes back as a discarded value. The checks below run in this
  // order because indexing a const object by a missing key is undefined.
  const auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("Items") || !j["Items"].is_array()) {
    if (error) *error = "not an {\"Items\":[...]} object";
    return out;
  }
  for (const auto& e : j["Items"]) {
    if (!e.is_object()) continue;
    HostDetails r;
    try {
      // A missing key takes the default given here, while a key of the wrong kind throws. So {}
      // becomes a record of zeros and empty strings, but {"port":"x"} is dropped and the loop goes
      // on with the next entry.
      r.port = e.value("port", 0);
      r.playerCount = e.value("playerCount", 0);
      r.maxPlayers = e.value("maxPlayers", 0);
      r.gameName = e.value("gameName", std::string());
      r.ipaddress = e.value("ipaddress", std::string());
      r.serverId = e.value("serverId", int64_t{0});
    } catch (const nlohmann::json::exception&) {
      continue;  // a field of the wrong type: not a record
    }
    out.push_back(std::move(r));
  }
  return out;
}

std::string ToJson(const std::vector<HostDetails>& array, bool prettyPrint) {
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (const HostDetails& r : array) items.push_back(Record(r));
  nlohmann::ordered_json j;
  j["Items"] = std::move(items);
  // An indent of -1 puts everything on one line. Bytes that are not valid UTF-8, which a game name
  // may hold, are replaced instead of making dump throw.
  return j.dump(prettyPrint ? 4 : -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string ToJson(const HostDetails& record) {
  return Record(record).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
}  // namespace JsonHelper

// The strings are taken by value because the routine goes on after its caller has returned, when
// references to the caller's temporaries would dangle.
Routine MasterServerClient::Put(std::string path, std::string body, std::string logBefore, std::string logSuccess) {
  Log::Info("{0}", logBefore);
  struct Reply {
    bool done = false;
    web::HttpResult result;
  };
  // The callback holds its own share of the reply, so it can still write there if the routine is
  // gone by then.
  auto reply = std::make_shared<Reply>();
  ++pending_;
  world().ctx<web::WebService>().https().Request("PUT", baseUrl + path, std::move(body),
                                                 {"Content-Type: application/json"},
                                                 [reply](const web::HttpResult& r) {
                                                   // The result is stored before the flag, so the
                                                   // waiting routine finds it complete once done is
                                                   // true.
                                                   reply->result = r;
                                                   reply->done = true;
                                                 });
  // The predicate holds a plain pointer: GCC 12 destroys lambda captures of a co_await
  // operand twice, which would release the shared reply early.
  const Reply* ready = reply.get();
  co_await WaitUntil([ready] { return ready->done; });
  --pending_;
  const std::string error = reply->result.error;
  // Success stores an empty text and so clears an earlier error. With several requests under way,
  // the one that finishes last decides what stays.
  lastError_ = error;
  if (error.empty())
    Log::Info("{0}", logSuccess);
  else
    Log::Warning("{0}", error);
}

void MasterServerClient::RegisterHost(const std::string& bodyJsonString) {
  (void)StartCoroutine(Put("/api/servers/" + std::to_string(world().ctx<SelfHostedStatics>().ServerId), bodyJsonString,
                     "sending: " + bodyJsonString, "Host registration complete!"));
}

// The id and count travel in the path and the body is just an empty object: id 7 with 3 players
// goes to /api/servers/players/7/3.
void MasterServerClient::UpdateRegistration(int64_t id, int count) {
  (void)StartCoroutine(Put("/api/servers/players/" + std::to_string(id) + "/" + std::to_string(count), "{}",
                     "Updating Host Registration " + std::to_string(id) + " " + std::to_string(count),
                     "Update registration complete!"));
}

void MasterServerClient::RemoveRegistration(int64_t id) {
  (void)StartCoroutine(Put("/api/servers/delete/" + std::to_string(id), "{}",
                     "Removing Host Registration " + std::to_string(id), "Remove registration complete!"));
}

void MasterServerClient::FetchServerList(std::function<void(std::vector<HostDetails>, std::string)> done) {
  world().ctx<web::WebService>().https().Request("GET", baseUrl + "/api/servers", "", {},
                                                 [done](const web::HttpResult& r) {
                                                   if (!r.ok()) return done({}, r.error);
                                                   std::string error;
                                                   // An empty list with an empty error means that no
                                                   // servers are listed; an empty list with a text
                                                   // means the reply could not be used.
                                                   auto list = JsonHelper::FromJson(r.body, &error);
                                                   done(std::move(list), error);
                                                 });
}

}  // namespace zeph
