/*
 * Checks a filled-in configuration before it is used. The tests run from top to bottom and the
 * first that fails gives the answer, so several mistakes come to light one at a time.
 */
#include "server/master/config.h"

namespace zeph::master {

std::string Validate(const MasterConfig& c) {
  if (c.certFile.empty() || c.keyFile.empty()) return "cert and key must name the TLS certificate and key files";
  // The database name has a default, so this fails only when it was cleared and no Redis URL was
  // given either.
  if (c.database.empty() && c.redisUrl.empty()) return "database must name an SQLite file (or give redis)";
  // At the low end the server sweeps every 100 ms, which still gives two sweeps within a 200 ms
  // ttl.
  if (c.recordTtlMs < 200 || c.recordTtlMs > 3600000) return "record-ttl-ms must be 200..3600000";
  if (c.maxHeaderBytes < 1024 || c.maxHeaderBytes > 65536) return "max-header-bytes must be 1024..65536";
  if (c.maxBodyBytes < 256 || c.maxBodyBytes > 1024 * 1024) return "max-body-bytes must be 256..1048576";
  if (c.maxWsMessageBytes < 128 || c.maxWsMessageBytes > 65536) return "max-ws-message-bytes must be 128..65536";
  if (c.maxRequestsPerSecond < 1) return "max-requests-per-second must be at least 1";
  if (c.requestBurst < 1) return "request-burst must be at least 1";
  if (c.maxRegistrationsPerAddress < 1) return "max-registrations-per-address must be at least 1";
  if (c.maxConnectionsPerAddress < 1) return "max-connections-per-address must be at least 1";
  if (c.maxRecords < 1) return "max-records must be at least 1";
  if (c.maxChannels < 1) return "max-channels must be at least 1";
  if (c.maxChannelErrors < 1) return "max-channel-errors must be at least 1";
  if (c.maxHostsPerChannel < 1) return "max-hosts-per-channel must be at least 1";
  if (c.channelIdleMs < 100 || c.channelIdleMs > 86400000) return "channel-idle-ms must be 100..86400000";
  // The field is unsigned, so 0 passes and only the upper end needs a test.
  if (c.listCacheMs > 60000) return "list-cache-ms must be 0..60000";
  if (c.requestTimeoutMs < 100 || c.requestTimeoutMs > 600000) return "request-timeout-ms must be 100..600000";
  return {};
}

}  // namespace zeph::master
