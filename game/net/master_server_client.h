// The game's side of the master server's REST interface: the server record and its JSON form,
// registering, updating and removing a self-hosted game, and reading the server list. Each
// request runs as a routine of this component; the frame loop never waits for it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/reflect.h"
#include "platform/engine/routine.h"

namespace zeph {

// Values of self-hosted play shared by the REST and signalling sides (per World).
struct SelfHostedStatics {
  int64_t ServerId = 0;     // this host's registration id at the master server
  std::string publicIP;     // this device's address as seen from the internet
  int publicPort = 0;       // the public UDP port of privatePort
  int privatePort = 0;      // the game's local UDP port; the burst's source port
  int stunretries = 3;
};

// The server record; field names are its JSON keys.
struct HostDetails {
  int port = 0;
  int playerCount = 0;
  int maxPlayers = 0;
  std::string gameName;
  std::string ipaddress;
  int64_t serverId = 0;
};

// Arrays of records as {"Items":[...]}.
namespace JsonHelper {
// Records of an {"Items":[...]} text; entries that are not records are skipped, and a text that
// is not such an object gives an empty list with `error` set.
std::vector<HostDetails> FromJson(const std::string& text, std::string* error = nullptr);
std::string ToJson(const std::vector<HostDetails>& array, bool prettyPrint = false);
std::string ToJson(const HostDetails& record);  // one record, keys in field order
}  // namespace JsonHelper

class MasterServerClient : public Component {
 public:
  std::string baseUrl = "https://127.0.0.1:8443";  // the master server (HTTPS)

  void RegisterHost(const std::string& bodyJsonString);
  void UpdateRegistration(int64_t id, int count);
  void RemoveRegistration(int64_t id);
  // Reads the server list; `done` runs on the main thread with the records (or an error text).
  void FetchServerList(std::function<void(std::vector<HostDetails>, std::string error)> done);

  // Requests still running (for tests and the menu's spinner).
  int pending() const { return pending_; }
  // The error of the last finished request; empty when it succeeded.
  const std::string& lastError() const { return lastError_; }

 private:
  Routine Put(std::string path, std::string body, std::string logBefore, std::string logSuccess);
  int pending_ = 0;
  std::string lastError_;
};

}  // namespace zeph
