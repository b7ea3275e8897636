// zeph-master: the master server of self-hosted play (server list, signalling, STUN).
//
//   zeph-master --cert FILE --key FILE [--port 8443] [--stun-port 3478] [--config FILE] [...]
//
// Exit codes: 0 stopped by SIGTERM or SIGINT, 1 internal error, 2 bad command line or config
// file, 3 a port could not be bound, 4 the record store could not be opened, 5 the TLS
// certificate or key could not be loaded. docs/zeph-master.md has every setting.

#include <CLI/CLI.hpp>

#include "apps/server_main.h"
#include "platform/core/log.h"
#include "server/master/server.h"

namespace {

// kUsage covers both a command line that does not parse and a configuration that Start refuses.
enum ExitCode { kOk = 0, kInternal = 1, kUsage = 2, kBind = 3, kStore = 4, kTls = 5 };

// Ties each option to a field of c by reference, so parsing writes straight into the caller's
// config and c must outlive the parse. capture_default_str copies the field's value at the time of
// the call into the help text, so a default changed after this function would not show there.
void AddOptions(CLI::App& app, zeph::master::MasterConfig& c) {
  app.add_option("--bind-address", c.bindAddress, "IP address to listen on")->capture_default_str();
  app.add_option("--port", c.port, "TCP port of HTTPS and the WebSocket channel (0: any free port)")
      ->capture_default_str();
  app.add_option("--stun-port", c.stunPort, "UDP port of the STUN responder (0: any free port)")
      ->capture_default_str();
  // The certificate, the key and the Redis address below capture no default, so the help shows
  // none for them.
  app.add_option("--cert", c.certFile, "PEM certificate chain of the TLS listener");
  app.add_option("--key", c.keyFile, "PEM private key of the TLS listener");
  app.add_option("--database", c.database, "SQLite file of the server records (:memory: keeps nothing)")
      ->capture_default_str();
  app.add_option("--redis", c.redisUrl, "keep the records in Redis: redis://[:password@]host:port[/db]");
  app.add_option("--record-ttl-ms", c.recordTtlMs, "a record its host stops updating expires after this")
      ->capture_default_str();
  app.add_option("--max-header-bytes", c.maxHeaderBytes, "largest request header")->capture_default_str();
  app.add_option("--max-body-bytes", c.maxBodyBytes, "largest request body")->capture_default_str();
  app.add_option("--max-ws-message-bytes", c.maxWsMessageBytes, "largest channel message")->capture_default_str();
  app.add_option("--max-requests-per-second", c.maxRequestsPerSecond,
                 "requests and channel messages per address and second")
      ->capture_default_str();
  app.add_option("--request-burst", c.requestBurst, "requests an address may send at once")->capture_default_str();
  app.add_option("--max-registrations-per-address", c.maxRegistrationsPerAddress, "records one address may hold")
      ->capture_default_str();
  app.add_option("--max-connections-per-address", c.maxConnectionsPerAddress, "open TCP connections per address")
      ->capture_default_str();
  app.add_option("--max-records", c.maxRecords, "records the server list holds at most")->capture_default_str();
  app.add_option("--max-channels", c.maxChannels, "signalling channels open at once")->capture_default_str();
  app.add_option("--max-channel-errors", c.maxChannelErrors, "refused channel messages before it is closed")
      ->capture_default_str();
  app.add_option("--max-hosts-per-channel", c.maxHostsPerChannel, "games one channel may announce as their host")
      ->capture_default_str();
  app.add_option("--channel-idle-ms", c.channelIdleMs, "a channel hosting nothing is closed after this silence")
      ->capture_default_str();
  app.add_option("--list-cache-ms", c.listCacheMs, "the server list reply is reused this long at most")
      ->capture_default_str();
  app.add_option("--request-timeout-ms", c.requestTimeoutMs, "time for the TLS handshake and for each request")
      ->capture_default_str();
  // This is an option and not a flag, so it expects a value after its name.
  app.add_option("--log-requests", c.logRequests, "a log line per REST request")->capture_default_str();
}

}  // namespace

int main(int argc, char** argv) {
  zeph::master::MasterConfig cfg;
  CLI::App app{"zeph-master: the master server of Zeph's self-hosted play"};
  // A returned value is the exit code to end with at once; an empty result means cfg is filled and
  // the server can be built. The lambda lets the shared parser add this program's own options.
  if (auto done = zeph::apps::ParseServerCommandLine(app, argc, argv, kOk, kUsage,
                                                     [&](CLI::App& a) { AddOptions(a, cfg); }))
    return *done;
  // This comes before Start because new threads inherit the signal mask of the thread that creates
  // them. A stop signal that arrives during start-up then stays pending until the wait below picks
  // it up, where otherwise it could end the process without Stop.
  const sigset_t signals = zeph::apps::BlockStopSignals();

  using zeph::master::MasterServer;
  MasterServer server(cfg);
  std::string error;
  MasterServer::StartError kind = MasterServer::StartError::None;
  // On failure error holds the text for the log and kind selects the exit code, so scripts can
  // tell causes apart without reading the log. For example, a port already in use gives Bind and
  // the program exits with 3.
  if (!server.Start(&error, &kind)) {
    zeph::Log::Error("master cannot start: {0}", error);
    switch (kind) {
      case MasterServer::StartError::Config: return kUsage;
      case MasterServer::StartError::Bind: return kBind;
      case MasterServer::StartError::Store: return kStore;
      case MasterServer::StartError::Tls: return kTls;
      // Catches None and kinds without a case of their own, so a newly added kind exits with 1
      // until it is given one here.
      default: return kInternal;
    }
  }
  // The wait is an argument of the log call, so the main thread blocks here for the server's whole
  // working life and the line is written only once a signal has come.
  zeph::Log::Info("master stopping signal={0}", zeph::apps::WaitForStopSignal(signals));
  server.Stop();
  return kOk;
}
