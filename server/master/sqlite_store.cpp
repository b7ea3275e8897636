/*
 * Keeps host records in one SQLite table behind the RecordStore interface. OpenSqliteStore opens
 * the file, sets up the schema and hands the connection to a SqliteStore, which closes it when
 * destroyed. The methods prepare a short-lived Statement, bind parameters from index 1, step it,
 * and turn rows into HostRecord through Read. Register combines the lookup, counting and write
 * methods inside one transaction, so its limit checks and its write see the same data.
 */
#include <sqlite3.h>

#include "server/master/record_store.h"

namespace zeph::master {
namespace {

// Owns one prepared statement for a scope. A failed prepare leaves the pointer null, and
// finalizing null does nothing, so the destructor needs no check.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
  ~Statement() { sqlite3_finalize(s_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* operator*() const { return s_; }
  bool ok() const { return s_ != nullptr; }

 private:
  sqlite3_stmt* s_ = nullptr;
};

// Read fetches columns by position, 0 for id through 7 for updated_ms, so a change of order here
// must be matched there.
constexpr const char* kColumns = "id, ipaddress, port, player_count, max_players, game_name, owner, updated_ms";

class SqliteStore final : public RecordStore {
 public:
  explicit SqliteStore(sqlite3* db) : db_(db) {}
  // sqlite3_close refuses to close while statements are outstanding; each Statement is a local of
  // a method, so none is left by now.
  ~SqliteStore() override { sqlite3_close(db_); }

  std::optional<HostRecord> Get(int64_t id) override {
    // SQLite keeps its own copy of the SQL, so the temporary string may die once the constructor
    // returns.
    Statement s(db_, (std::string("SELECT ") + kColumns + " FROM servers WHERE id = ?").c_str());
    sqlite3_bind_int64(*s, 1, id);
    if (sqlite3_step(*s) != SQLITE_ROW) return std::nullopt;
    return Read(*s);
  }
  bool Put(const HostRecord& r) override {
    Statement s(db_, "INSERT OR REPLACE INTO servers (id, ipaddress, port, player_count, max_players, game_name, "
                     "owner, updated_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    sqlite3_bind_int64(*s, 1, r.serverId);
    // The length is passed explicitly, and SQLITE_TRANSIENT makes SQLite copy the bytes, so the
    // binding does not depend on the record's buffer.
    sqlite3_bind_text(*s, 2, r.ipaddress.data(), static_cast<int>(r.ipaddress.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(*s, 3, r.port);
    sqlite3_bind_int(*s, 4, r.playerCount);
    sqlite3_bind_int(*s, 5, r.maxPlayers);
    sqlite3_bind_text(*s, 6, r.gameName.data(), static_cast<int>(r.gameName.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(*s, 7, r.owner.data(), static_cast<int>(r.owner.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(*s, 8, r.updatedMs);
    return sqlite3_step(*s) == SQLITE_DONE;
  }
  // An id already held by the same owner skips both limits, because replacing it adds no row. With
  // perOwner 3 and three rows owned, a fourth id gives OwnerFull, while updating one of the three
  // is still Stored.
  PutResult Register(const HostRecord& r, int perOwner, int records) override {
    // IMMEDIATE takes the write lock first, so another process on the same file waits.
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return PutResult::Unreachable;
    PutResult result = PutResult::Stored;
    if (const auto old = Get(r.serverId)) {
      if (old->owner != r.owner) result = PutResult::OtherOwner;
    } else if (CountOwnedBy(r.owner) >= perOwner) {
      result = PutResult::OwnerFull;
    } else if (Count() >= records) {
      result = PutResult::StoreFull;
    }
    if (result == PutResult::Stored && !Put(r)) result = PutResult::Unreachable;
    const char* end = result == PutResult::Stored ? "COMMIT" : "ROLLBACK";
    // A failed COMMIT can leave the transaction open, and the next BEGIN would then fail, so it is
    // rolled back before reporting Unreachable.
    if (sqlite3_exec(db_, end, nullptr, nullptr, nullptr) != SQLITE_OK && result == PutResult::Stored) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      result = PutResult::Unreachable;
    }
    return result;
  }
  bool Remove(int64_t id) override {
    Statement s(db_, "DELETE FROM servers WHERE id = ?");
    sqlite3_bind_int64(*s, 1, id);
    sqlite3_step(*s);
    // A DELETE that matches no row sets the change count to 0, so removing an absent id returns
    // false.
    return sqlite3_changes(db_) > 0;
  }
  int CountOwnedBy(const std::string& owner) override {
    Statement s(db_, "SELECT COUNT(*) FROM servers WHERE owner = ?");
    sqlite3_bind_text(*s, 1, owner.data(), static_cast<int>(owner.size()), SQLITE_TRANSIENT);
    return sqlite3_step(*s) == SQLITE_ROW ? sqlite3_column_int(*s, 0) : 0;
  }
  int Count() override {
    Statement s(db_, "SELECT COUNT(*) FROM servers");
    return sqlite3_step(*s) == SQLITE_ROW ? sqlite3_column_int(*s, 0) : 0;
  }
  // Ordering by id makes a truncated list hold the lowest ids, the same ones on each call while
  // the table is unchanged.
  std::vector<HostRecord> List(size_t limit) override {
    Statement s(db_, (std::string("SELECT ") + kColumns + " FROM servers ORDER BY id LIMIT ?").c_str());
    sqlite3_bind_int64(*s, 1, static_cast<int64_t>(limit));
    std::vector<HostRecord> out;
    while (sqlite3_step(*s) == SQLITE_ROW) out.push_back(Read(*s));
    return out;
  }
  // The comparison is strict: with a cutoff of 5000, a record stamped 4999 goes and one stamped
  // 5000 stays.
  int RemoveOlderThan(int64_t cutoffMs) override {
    Statement s(db_, "DELETE FROM servers WHERE updated_ms < ?");
    sqlite3_bind_int64(*s, 1, cutoffMs);
    sqlite3_step(*s);
    return sqlite3_changes(db_);
  }

 private:
  static std::string Text(sqlite3_stmt* s, int col) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
    // The byte count is read after the text, since fetching the text may convert the value. A NULL
    // column becomes an empty string.
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s, col))) : std::string();
  }
  static HostRecord Read(sqlite3_stmt* s) {
    HostRecord r;
    r.serverId = sqlite3_column_int64(s, 0);
    r.ipaddress = Text(s, 1);
    r.port = sqlite3_column_int(s, 2);
    r.playerCount = sqlite3_column_int(s, 3);
    r.maxPlayers = sqlite3_column_int(s, 4);
    r.gameName = Text(s, 5);
    r.owner = Text(s, 6);
    r.updatedMs = sqlite3_column_int64(s, 7);
    return r;
  }
  sqlite3* db_;
};

}  // namespace

std::unique_ptr<RecordStore> OpenSqliteStore(const std::string& path, std::string* error) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    // The message belongs to the handle, so it is copied before the close. SQLite usually returns
    // a handle even when opening fails, and that handle must still be closed.
    if (error) *error = "cannot open the database " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close(db);
    return nullptr;
  }
  char* msg = nullptr;
  const char* schema =
      "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
      "CREATE TABLE IF NOT EXISTS servers (id INTEGER PRIMARY KEY, ipaddress TEXT NOT NULL, port INTEGER NOT NULL,"
      " player_count INTEGER NOT NULL, max_players INTEGER NOT NULL, game_name TEXT NOT NULL, owner TEXT NOT NULL,"
      " updated_ms INTEGER NOT NULL);"
      "CREATE INDEX IF NOT EXISTS servers_owner ON servers (owner);"
      "CREATE INDEX IF NOT EXISTS servers_updated ON servers (updated_ms);";
  if (sqlite3_exec(db, schema, nullptr, nullptr, &msg) != SQLITE_OK) {
    if (error) *error = "cannot set up the database " + path + ": " + (msg ? msg : "?");
    // sqlite3_exec allocated this message, so sqlite3_free releases it, after its text has been
    // copied into the error.
    sqlite3_free(msg);
    sqlite3_close(db);
    return nullptr;
  }
  return std::make_unique<SqliteStore>(db);
}

}  // namespace zeph::master
