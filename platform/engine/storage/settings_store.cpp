/*
 * Keeps typed settings in one SQLite table, and goes on working in memory when the file cannot be
 * used. Opening creates the folder, takes an advisory lock, checks the file and prepares four
 * statements; a damaged file is renamed and replaced, an unwritable one is copied into memory, and
 * an empty memory database is the last resort. Reads and writes reuse the prepared statements
 * under one mutex: bind, step, then reset for the next caller. Transactions are counted by depth,
 * and a failed write inside one makes the outermost End roll everything back.
 */
#include "platform/engine/storage/settings_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/core/log.h"

namespace fs = std::filesystem;

namespace zeph {

namespace {

// SQLite's own name for a private in-memory database. Passing it as the path asks for a store
// without a file, and then no lock is taken.
constexpr const char* kMemory = ":memory:";

// Value kinds in the "kind" column; a getter only reads its own kind.
enum Kind : int { kString = 1, kInt = 2, kFloat = 3 };

// Marks the file as ours in the SQLite header ("ZEPH").
constexpr int kApplicationId = 0x5A455048;

// The two failures lead Open down different roads: Unreadable allows the file to be renamed and
// replaced, Unwritable leaves it in place and tries to load a copy of it.
enum class OpenStatus { Ok, Unreadable, Unwritable };

using ReportKind = StoreOpenReport::Kind;

// Keys and strings are bound as blobs, so they compare and come back byte for byte whatever they
// contain. An empty view may have no data pointer, which SQLite would take as NULL.
void BindBytes(sqlite3_stmt* s, int index, std::string_view bytes) {
  if (bytes.empty()) {
    sqlite3_bind_zeroblob(s, index, 0);
  } else {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's view need not live until the
    // statement runs.
    sqlite3_bind_blob64(s, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
  }
}

// Local time to the second, so two calls within one second give the same text; MoveAside adds a
// counter for that case.
std::string Timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

// Creating a file needs both write and search permission on its folder. An empty path is what a
// bare file name has as its parent, and means the current folder.
bool DirWritable(const fs::path& dir) {
  return ::access(dir.empty() ? "." : dir.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

// The state behind a SettingsStore. These methods do not lock; the store's public operations take
// the mutex before calling them. If even the memory database fails to open, db and the statements
// stay null: getters then return their defaults and writes do nothing.
struct SettingsStore::Db {
  mutable std::mutex mutex;
  std::string path;
  // True for any store held in memory, whether asked for, fallen back to, or filled from a file
  // that cannot be written.
  bool memory = false;
  sqlite3* db = nullptr;
  sqlite3_stmt* get = nullptr;
  sqlite3_stmt* set = nullptr;
  sqlite3_stmt* del = nullptr;
  sqlite3_stmt* delAll = nullptr;
  // Text of the latest failure. OpenFile clears it, so it must be copied before another open is
  // tried.
  std::string lastError;
  // Describes the file, not the store: changes are still accepted, but they go to the memory copy
  // and end with the run.
  bool readOnly = false;
  StoreOpenReport report;
  int lockFd = -1;  // held for the run: tells a second copy that this one is there
  bool shared = false;
  // Counts Begin calls not yet matched by End, including those that failed.
  int txDepth = 0;
  // Stays set until the next outermost Begin, so one failed write condemns the whole transaction.
  bool txFailed = false;

  ~Db() {
    // The database is closed before the lock is dropped, so another copy does not find the lock
    // free while this one still has the file open.
    Close();
    ReleaseLock();
  }

  void Close() {
    // Statements are finalized first because sqlite3_close_v2 keeps a connection alive while any
    // remain. Finalizing null does nothing, so Close may be called repeatedly.
    for (sqlite3_stmt** s : {&get, &set, &del, &delAll}) {
      sqlite3_finalize(*s);
      *s = nullptr;
    }
    if (db) sqlite3_close_v2(db);
    db = nullptr;
  }

  void ReleaseLock() {
    if (lockFd >= 0) ::close(lockFd);  // closing drops the lock
    lockFd = -1;
    shared = false;
  }

  // One lock file beside the store, locked for as long as this copy has the store open. A copy
  // that finds it locked logs who holds it; it still opens the store (each copy writes only what
  // it changes), so the lock only informs.
  void TakeLock() {
    ReleaseLock();
    const std::string lockPath = path + ".lock";
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;  // a folder we cannot write: nothing to share either
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      const std::string pid = std::to_string(::getpid()) + "\n";
      // The number is there for another copy's log message; the lock itself does the work, so a
      // failed write is ignored. Truncating first removes the tail of a longer old number.
      if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, pid.data(), pid.size(), 0);
      lockFd = fd;
      return;
    }
    // One byte larger than the read, so the text stays terminated.
    char buf[32] = {};
    const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    std::string holder = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string("?");
    while (!holder.empty() && (holder.back() == '\n' || holder.back() == '\r')) holder.pop_back();
    ::close(fd);
    shared = true;
    Log::Warning("Settings file {0} is in use by another running copy (process {1}); each copy "
                 "writes only what it changes",
                 path, holder.empty() ? std::string("?") : holder);
  }

  static bool IsUnreadable(int code) {
    // Extended codes keep the primary code in the low byte: SQLITE_CORRUPT_VTAB is 267, and 267 &
    // 0xff is 11, SQLITE_CORRUPT.
    code &= 0xff;
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT || code == SQLITE_FORMAT ||
           code == SQLITE_SCHEMA || code == SQLITE_ERROR || code == SQLITE_MISMATCH;
  }

  bool Exec(const char* sql, int& code) {
    char* err = nullptr;
    code = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    if (code != SQLITE_OK) {
      lastError = err ? err : sqlite3_errstr(code);
      // SQLite allocated the message, so it must be released here, after the copy into lastError.
      sqlite3_free(err);
      return false;
    }
    return true;
  }

  // Reads the first column of the first row. SQLITE_ROW is turned into SQLITE_OK so callers have
  // one success code to test; a query without rows counts as a failure.
  bool QueryInt(const char* sql, int& out, int& code) {
    sqlite3_stmt* s = nullptr;
    code = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    if (code == SQLITE_OK) {
      code = sqlite3_step(s);
      if (code == SQLITE_ROW) {
        out = sqlite3_column_int(s, 0);
        code = SQLITE_OK;
      }
    }
    if (code != SQLITE_OK) lastError = sqlite3_errmsg(db);
    sqlite3_finalize(s);
    return code == SQLITE_OK;
  }

  // Closes the database and sorts the error code for Open. Codes not listed, such as SQLITE_BUSY,
  // end up as Unwritable, so a file that is merely locked by someone else is not moved aside. The
  // message must be settled before Close, and a text already set by the caller is kept.
  OpenStatus Fail(int code) {
    if (lastError.empty()) lastError = sqlite3_errstr(code);
    Close();
    int primary = code & 0xff;
    if (primary == SQLITE_READONLY || primary == SQLITE_PERM || primary == SQLITE_IOERR ||
        primary == SQLITE_FULL)
      return OpenStatus::Unwritable;
    if (primary == SQLITE_CANTOPEN) {
      // The file exists but cannot be opened (permissions, not a regular file): unreadable, unless
      // the folder itself refuses writes.
      std::error_code ec;
      bool exists = fs::exists(path, ec);
      return exists && DirWritable(fs::path(path).parent_path()) ? OpenStatus::Unreadable
                                                                 : OpenStatus::Unwritable;
    }
    return IsUnreadable(code) ? OpenStatus::Unreadable : OpenStatus::Unwritable;
  }

  // Opens and checks one file (or memory). Leaves the handle closed on failure.
  OpenStatus OpenFile(const std::string& file, bool inMemory) {
    lastError.clear();
    // NOMUTEX turns off SQLite's locking of the connection, which makes the store's own mutex
    // essential: two threads must not use db at once.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    int code = sqlite3_open_v2(inMemory ? kMemory : file.c_str(), &db, flags, nullptr);
    // SQLite usually hands back a handle even when opening fails; Fail closes it.
    if (code != SQLITE_OK) return Fail(code);
    sqlite3_extended_result_codes(db, 1);
    // Waits up to 2000 ms for another copy's lock before reporting busy.
    sqlite3_busy_timeout(db, 2000);

    // quick_check reads every page: garbage, a foreign file and damaged pages all fail here.
    sqlite3_stmt* check = nullptr;
    code = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr);
    if (code != SQLITE_OK) return Fail(code);
    code = sqlite3_step(check);
    // The text belongs to the statement and has to be copied before the finalize below. A sound
    // file yields the single row "ok"; otherwise the first row describes the damage.
    std::string verdict =
        code == SQLITE_ROW && sqlite3_column_text(check, 0)
            ? reinterpret_cast<const char*>(sqlite3_column_text(check, 0))
            : "";
    sqlite3_finalize(check);
    if (code != SQLITE_ROW) return Fail(code);
    if (verdict != "ok") {
      lastError = "integrity check: " + verdict;
      return Fail(SQLITE_CORRUPT);
    }

    // A file that holds tables but not our mark belongs to some other program: never write into it.
    int appId = 0, tables = 0;
    if (!QueryInt("PRAGMA application_id", appId, code) ||
        !QueryInt("SELECT count(*) FROM sqlite_master", tables, code))
      return Fail(code);
    // A new file has mark 0 and no tables, and passes. Mark 0 with 3 tables is refused, as is any
    // other nonzero mark, even without tables.
    if (appId != kApplicationId && (appId != 0 || tables > 0)) {
      lastError = "not a settings file of this game";
      // SQLITE_MISMATCH is borrowed for a foreign file. IsUnreadable accepts it, so Open renames
      // that file instead of writing into it.
      return Fail(SQLITE_MISMATCH);
    }

    return Prepare();
  }

  // Marks the open database as ours, creates the table and prepares the statements.
  OpenStatus Prepare() {
    int code = SQLITE_OK;
    // Writing the mark touches the header, so a read-only file or folder shows up now rather
    // than at the first SetString.
    std::string mark = "PRAGMA application_id = " + std::to_string(kApplicationId);
    if (!Exec(mark.c_str(), code)) return Fail(code);
    // The value column has no declared type, so SQLite stores blobs, integers and floats as bound,
    // without converting them. Existing rows survive, because the table is created only when
    // absent.
    if (!Exec("CREATE TABLE IF NOT EXISTS settings ("
              " key BLOB PRIMARY KEY NOT NULL,"
              " kind INTEGER NOT NULL,"
              " value NOT NULL) WITHOUT ROWID",
              code))
      return Fail(code);

    // The parameter numbers are a contract with the setters: 1 is the key, 2 the kind, 3 the
    // value. The upsert replaces the kind too, so SetInt on a key that held a string makes
    // GetString return its default afterwards.
    struct {
      sqlite3_stmt** stmt;
      const char* sql;
    } statements[] = {
        {&get, "SELECT kind, value FROM settings WHERE key = ?1"},
        {&set, "INSERT INTO settings (key, kind, value) VALUES (?1, ?2, ?3)"
               " ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value"},
        {&del, "DELETE FROM settings WHERE key = ?1"},
        {&delAll, "DELETE FROM settings"},
    };
    for (auto& s : statements) {
      code = sqlite3_prepare_v3(db, s.sql, -1, SQLITE_PREPARE_PERSISTENT, s.stmt, nullptr);
      if (code != SQLITE_OK) {
        lastError = sqlite3_errmsg(db);
        // A settings table with other columns makes these statements fail to compile. Reporting a
        // mismatch makes Open treat the file as unreadable and start a new one.
        return Fail(SQLITE_MISMATCH);
      }
    }
    return OpenStatus::Ok;
  }

  // Moves the unreadable file and its journals aside; returns where it went.
  std::string MoveAside() {
    // Needs the database closed, which Fail has done by the time Open calls this. An empty result
    // means the file is still in place.
    std::string base = path + ".corrupt-" + Timestamp();
    std::string target = base;
    std::error_code ec;
    // A rename would silently replace an existing file, so a free name is sought first: base, then
    // base-1, base-2 and so on.
    for (int n = 1; fs::exists(target, ec); ++n) target = base + "-" + std::to_string(n);
    fs::rename(path, target, ec);
    if (ec) return {};
    // A journal left behind could be taken by SQLite as belonging to the new file created under
    // the old name. Failures here do not undo the move of the main file.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
      std::error_code ignored;
      if (fs::exists(path + suffix, ignored)) fs::rename(path + suffix, target + suffix, ignored);
    }
    return target;
  }

  void FallBackToMemory(const std::string& why) {
    Log::Warning("Settings file {0} cannot be written ({1}); settings are kept in memory for this run",
                 Excerpt(path), why);
    memory = true;
    report.kind = ReportKind::InMemory;
    report.reason = why;
    // The result is not needed: if this fails too, the statements stay null and the store answers
    // with defaults.
    OpenFile(kMemory, true);
  }

  static std::string Excerpt(const std::string& s) { return s.size() <= 200 ? s : s.substr(0, 200) + "..."; }

  // Loads a file that can be read but not written into a memory database. False when the file
  // cannot be read either (the handle is then closed).
  bool LoadReadOnlyCopy(const std::string& file, const std::string& why) {
    // The source gets its own read-only handle, so nothing here can change the file. It must pass
    // the same page check and carry our mark; unlike in OpenFile, an unmarked empty file is not
    // enough.
    sqlite3* src = nullptr;
    int code = sqlite3_open_v2(file.c_str(), &src, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    bool ok = code == SQLITE_OK;
    if (ok) {
      sqlite3_busy_timeout(src, 2000);
      sqlite3_stmt* check = nullptr;
      ok = sqlite3_prepare_v2(src, "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK &&
           sqlite3_step(check) == SQLITE_ROW && sqlite3_column_text(check, 0) &&
           std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
      sqlite3_finalize(check);
    }
    if (ok) {
      sqlite3_stmt* id = nullptr;
      ok = sqlite3_prepare_v2(src, "PRAGMA application_id", -1, &id, nullptr) == SQLITE_OK &&
           sqlite3_step(id) == SQLITE_ROW && sqlite3_column_int(id, 0) == kApplicationId;
      sqlite3_finalize(id);
    }
    if (ok) {
      // Drops whatever db still held before the memory database takes its place.
      Close();
      ok = sqlite3_open_v2(kMemory, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK;
      if (ok) {
        sqlite3_extended_result_codes(db, 1);
        sqlite3_backup* b = sqlite3_backup_init(db, "main", src, "main");
        // A step of -1 copies all remaining pages in one call, and SQLITE_DONE means the copy is
        // complete.
        ok = b && sqlite3_backup_step(b, -1) == SQLITE_DONE;
        // The finish call comes first in the condition so that it runs, and frees the backup, even
        // when the step failed.
        ok = sqlite3_backup_finish(b) == SQLITE_OK && ok;
      }
      // The statements are compiled against the copy, so every later write lands in memory.
      ok = ok && Prepare() == OpenStatus::Ok;
    }
    sqlite3_close_v2(src);
    if (!ok) {
      Close();
      return false;
    }
    memory = true;
    readOnly = true;
    report.kind = ReportKind::ReadOnly;
    report.reason = why;
    Log::Warning("Settings file {0} cannot be written ({1}); its settings are loaded, and changes "
                 "last for this run only",
                 Excerpt(path), why);
    return true;
  }

  // Returns true when the requested store is in use, including a new file started after a damaged
  // one was moved aside. False means a substitute in memory, which still takes reads and writes;
  // report tells which case applied and why.
  bool Open(const std::string& file) {
    Close();
    ReleaseLock();
    path = file;
    memory = file == kMemory;
    readOnly = false;
    report = {};
    if (memory) {
      report.kind = ReportKind::InMemory;
      return OpenFile(kMemory, true) == OpenStatus::Ok;
    }

    std::error_code ec;
    fs::path parent = fs::path(file).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);
    if (ec) {
      FallBackToMemory(ec.message());
      return false;
    }
    // A file this user may not read is somebody's intact store, not damage: leave it alone.
    if (fs::exists(file, ec)) {
      int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
      // Other open errors are left to OpenFile, whose codes tell damage from an unwritable place.
      if (fd < 0 && (errno == EACCES || errno == EPERM)) {
        const std::string why = std::strerror(errno);
        Log::Warning("Settings file {0} cannot be opened ({1}); it is left where it is and settings "
                     "are kept in memory for this run",
                     Excerpt(path), why);
        memory = true;
        report.kind = ReportKind::NoPermission;
        report.reason = why;
        OpenFile(kMemory, true);
        return false;
      }
      if (fd >= 0) ::close(fd);
    }
    TakeLock();
    OpenStatus status = OpenFile(file, false);
    if (status == OpenStatus::Unreadable) {
      // Copied because the second OpenFile below clears lastError.
      std::string reason = lastError;
      std::string moved = MoveAside();
      if (moved.empty()) {
        FallBackToMemory("unreadable and could not be moved aside: " + reason);
        return false;
      }
      Log::Warning("Settings file {0} could not be read ({1}); moved it to {2} and started with empty settings",
                   Excerpt(path), reason, Excerpt(moved));
      // The old name is free now, so SQLite creates a new file there. If that fails as well, the
      // code below goes on to the memory fallback.
      status = OpenFile(file, false);
      if (status == OpenStatus::Ok) {
        report.kind = ReportKind::MovedAside;
        report.reason = reason;
        report.movedTo = moved;
        return true;
      }
    }
    if (status != OpenStatus::Ok) {
      // A copy is needed because the fallback takes its reason by reference and reopens the
      // database, which would empty lastError while it is still in use.
      const std::string why = lastError;
      if (fs::exists(file, ec) && LoadReadOnlyCopy(file, why)) return false;
      FallBackToMemory(why);
      return false;
    }
    return true;
  }

  // Starts (or joins) a write transaction.
  bool Begin() {
    // The depth rises even when the start fails, so each Begin needs its End whatever it returned.
    // An inner call opens nothing and reports whether the outer transaction is still good.
    if (txDepth++ > 0) return !txFailed;
    txFailed = false;
    int code = SQLITE_OK;
    // IMMEDIATE takes the write lock at the start, so no other copy can write between a read and
    // the write that depends on it.
    if (!db || !Exec("BEGIN IMMEDIATE", code)) {
      Log::Warning("Settings: could not start a transaction: {0}", db ? lastError : std::string("no store"));
      txFailed = true;
      return false;
    }
    return true;
  }

  // Ends the transaction started by the matching Begin(): commits at the outermost level, or
  // rolls back when anything inside failed.
  bool End() {
    // With two nested levels, the first End goes from 2 to 1 and only reports; the second reaches
    // 0 and commits or rolls back.
    if (--txDepth > 0) return !txFailed;
    int code = SQLITE_OK;
    if (txFailed) {
      // Autocommit 0 means a transaction is still open. After a failed BEGIN there is none, and
      // SQLite rolls back by itself on some errors, so a ROLLBACK would then fail.
      if (db && sqlite3_get_autocommit(db) == 0) Exec("ROLLBACK", code);
      return false;
    }
    if (!Exec("COMMIT", code)) {
      Log::Warning("Settings: could not commit a transaction: {0}", lastError);
      // A COMMIT refused as busy leaves the transaction open, and the next BEGIN would fail unless
      // it is ended here.
      if (sqlite3_get_autocommit(db) == 0) Exec("ROLLBACK", code);
      txFailed = true;
      return false;
    }
    return true;
  }

  static void BindKey(sqlite3_stmt* s, std::string_view key) { BindBytes(s, 1, key); }

  // Runs a prepared write (autocommit: one statement, one transaction) and resets it.
  void RunWrite(sqlite3_stmt* s, std::string_view key) {
    // The caller has already bound the parameters; key is used for the log line alone.
    if (!s) return;
    int code = sqlite3_step(s);
    if (code != SQLITE_DONE) {
      Log::Warning("Could not store setting \"{0}\": {1}", Excerpt(std::string(key)), sqlite3_errmsg(db));
      if (txDepth > 0) txFailed = true;
    }
    // Done after failures too: the statement is shared, and must be reset before values can be
    // bound again.
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
};

SettingsStore::SettingsStore() : SettingsStore(DefaultPath()) {}

// The outcome of opening is not returned here; openReport tells it.
SettingsStore::SettingsStore(const std::string& path) : db_(std::make_unique<Db>()) { db_->Open(path); }

// Defined here because the unique_ptr needs the complete Db type to delete it.
SettingsStore::~SettingsStore() = default;

// A relative XDG_DATA_HOME is ignored. With /data the result is /data/zeph/settings.db; without
// it, HOME=/home/me gives /home/me/.local/share/zeph/settings.db, and an unset or empty HOME means
// the current folder.
std::string SettingsStore::DefaultPath() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  fs::path base;
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = fs::path(home && home[0] ? home : ".") / ".local" / "share";
  }
  return (base / "zeph" / "settings.db").string();
}

bool SettingsStore::Open(const std::string& path) {
  std::lock_guard lock(db_->mutex);
  return db_->Open(path);
}

const std::string& SettingsStore::path() const { return db_->path; }
bool SettingsStore::inMemory() const { return db_->memory; }
bool SettingsStore::readOnly() const { return db_->readOnly; }
const StoreOpenReport& SettingsStore::openReport() const { return db_->report; }
bool SettingsStore::sharedWithAnotherCopy() const { return db_->shared; }

namespace {
// Reads the row for key into f when its kind matches; returns whether it did.
template <class F>
bool ReadRow(sqlite3_stmt* get, std::string_view key, int kind, F&& f) {
  if (!get) return false;
  BindBytes(get, 1, key);
  bool found = false;
  if (sqlite3_step(get) == SQLITE_ROW && sqlite3_column_int(get, 0) == kind) {
    // f has to copy what it wants, since column pointers end with the reset below.
    f(get);
    found = true;
  }
  sqlite3_reset(get);
  sqlite3_clear_bindings(get);
  return found;
}
}  // namespace

std::string SettingsStore::GetString(std::string_view key, std::string_view defaultValue) const {
  std::lock_guard lock(db_->mutex);
  std::string out(defaultValue);
  ReadRow(db_->get, key, kString, [&](sqlite3_stmt* s) {
    const void* p = sqlite3_column_blob(s, 1);
    int n = sqlite3_column_bytes(s, 1);
    // SQLite returns a null pointer for an empty blob, so a stored empty string is told apart from
    // a missing key by the row, not by p.
    out.assign(p ? static_cast<const char*>(p) : "", static_cast<size_t>(n));
  });
  return out;
}

int SettingsStore::GetInt(std::string_view key, int defaultValue) const {
  std::lock_guard lock(db_->mutex);
  int out = defaultValue;
  // A number stored by SetFloat has another kind and is not converted; the default comes back.
  ReadRow(db_->get, key, kInt, [&](sqlite3_stmt* s) { out = sqlite3_column_int(s, 1); });
  return out;
}

float SettingsStore::GetFloat(std::string_view key, float defaultValue) const {
  std::lock_guard lock(db_->mutex);
  float out = defaultValue;
  // Each float fits exactly in the stored double, so the cast returns the value that was set.
  ReadRow(db_->get, key, kFloat,
          [&](sqlite3_stmt* s) { out = static_cast<float>(sqlite3_column_double(s, 1)); });
  return out;
}

void SettingsStore::SetString(std::string_view key, std::string_view value) {
  std::lock_guard lock(db_->mutex);
  sqlite3_stmt* s = db_->set;
  if (!s) return;
  Db::BindKey(s, key);
  sqlite3_bind_int(s, 2, kString);
  BindBytes(s, 3, value);
  db_->RunWrite(s, key);
}

void SettingsStore::SetInt(std::string_view key, int value) {
  std::lock_guard lock(db_->mutex);
  sqlite3_stmt* s = db_->set;
  if (!s) return;
  Db::BindKey(s, key);
  sqlite3_bind_int(s, 2, kInt);
  sqlite3_bind_int(s, 3, value);
  db_->RunWrite(s, key);
}

void SettingsStore::SetFloat(std::string_view key, float value) {
  // SQLite stores NaN as NULL, which the NOT NULL value column would refuse. Infinities pass.
  if (std::isnan(value)) {
    Log::Warning("Setting \"{0}\" not stored: the value is not a number", key);
    return;
  }
  std::lock_guard lock(db_->mutex);
  sqlite3_stmt* s = db_->set;
  if (!s) return;
  Db::BindKey(s, key);
  sqlite3_bind_int(s, 2, kFloat);
  sqlite3_bind_double(s, 3, value);
  db_->RunWrite(s, key);
}

bool SettingsStore::HasKey(std::string_view key) const {
  std::lock_guard lock(db_->mutex);
  sqlite3_stmt* s = db_->get;
  if (!s) return false;
  Db::BindKey(s, key);
  // Any kind counts, so this can be true while a getter of another type still returns its default.
  bool found = sqlite3_step(s) == SQLITE_ROW;
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  return found;
}

void SettingsStore::DeleteKey(std::string_view key) {
  std::lock_guard lock(db_->mutex);
  sqlite3_stmt* s = db_->del;
  if (!s) return;
  Db::BindKey(s, key);
  // Deleting a key that is not there is no error: the statement finishes normally without touching
  // a row.
  db_->RunWrite(s, key);
}

void SettingsStore::DeleteAll() {
  std::lock_guard lock(db_->mutex);
  db_->RunWrite(db_->delAll, "*");
}

// The mutex is released while fn runs, so fn can call the setters and nest further transactions.
// The connection is shared, so writes from other threads during that time join the same
// transaction.
bool SettingsStore::Transaction(const std::function<void()>& fn) {
  {
    std::lock_guard lock(db_->mutex);
    if (!db_->Begin()) {
      // Balances the depth raised by the failed Begin; fn is not run.
      db_->End();
      return false;
    }
  }
  fn();
  std::lock_guard lock(db_->mutex);
  return db_->End();
}

// Reads, computes and writes one string as a unit. fn gets null when the key is missing or holds
// another kind; returning nullopt leaves the row as it is, and the call still succeeds.
bool SettingsStore::Update(std::string_view key,
                           const std::function<std::optional<std::string>(const std::string*)>& fn) {
  std::lock_guard lock(db_->mutex);
  if (!db_->Begin()) {
    db_->End();
    return false;
  }
  std::optional<std::string> current;
  ReadRow(db_->get, key, kString, [&](sqlite3_stmt* s) {
    const void* p = sqlite3_column_blob(s, 1);
    int n = sqlite3_column_bytes(s, 1);
    current.emplace(p ? static_cast<const char*>(p) : "", static_cast<size_t>(n));
  });
  // The mutex is held here, unlike in Transaction, and it is not recursive, so fn must not call
  // back into this store.
  std::optional<std::string> next = fn(current ? &*current : nullptr);
  if (next && db_->set) {
    sqlite3_stmt* s = db_->set;
    Db::BindKey(s, key);
    sqlite3_bind_int(s, 2, kString);
    BindBytes(s, 3, *next);
    db_->RunWrite(s, key);
  }
  return db_->End();
}


}  // namespace zeph
