// The server records of self-hosted games and who registered each. One thread uses a store.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zeph::master {

// One registration; the public fields are the record's JSON keys.
struct HostRecord {
  int64_t serverId = 0;
  std::string ipaddress;  // where the host's requests come from
  int port = 0;           // the host's public game port
  int playerCount = 0;
  int maxPlayers = 0;
  std::string gameName;
  std::string owner;      // address that registered it; only it may change or remove the record
  int64_t updatedMs = 0;  // last register or update, for expiry
};

// What Register did.
enum class PutResult { Stored, OtherOwner, OwnerFull, StoreFull, Unreachable };

class RecordStore {
 public:
  virtual ~RecordStore() = default;
  virtual std::optional<HostRecord> Get(int64_t id) = 0;
  virtual bool Put(const HostRecord& r) = 0;  // insert or replace; false when it was not stored
  // Replaces the record of r.serverId when r.owner owns it; adds it when the owner holds fewer
  // than `perOwner` records and the store fewer than `records`. The checks and the write are one
  // step for every process sharing the store, so no race passes a cap.
  virtual PutResult Register(const HostRecord& r, int perOwner, int records) = 0;
  virtual bool Remove(int64_t id) = 0;
  virtual int CountOwnedBy(const std::string& owner) = 0;
  virtual int Count() = 0;
  virtual std::vector<HostRecord> List(size_t limit) = 0;  // by id
  virtual int RemoveOlderThan(int64_t cutoffMs) = 0;        // expired records removed
};

// SQLite file (or ":memory:"); nullptr and `error` set when it cannot be opened.
std::unique_ptr<RecordStore> OpenSqliteStore(const std::string& path, std::string* error);

// Redis at "redis://[:password@]host[:port][/db]", shared by every process given the same
// server: keys "zmaster:rec:<id>" (hash of the record), "zmaster:updated" (sorted set id ->
// updatedMs), "zmaster:owner:<address>" (set of ids). Changes of several keys run as one Lua
// script. nullptr and `error` set when Redis cannot be reached now; later calls reconnect.
std::unique_ptr<RecordStore> OpenRedisStore(const std::string& url, std::string* error);

}  // namespace zeph::master
