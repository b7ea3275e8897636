// The engine's stored key-value settings (player preferences), on one SQLite file.
//
// Values are typed: a key holds a string, an int or a float, and a getter of another type sees the
// default. Every setter is one committed transaction, so a crash never leaves a half-written value;
// Transaction() groups several, Update() reads and rewrites one value with no other writer in
// between. Save() is kept for callers that flush by habit and does nothing.
//
// Several running copies of the game may share one file: each writes only the keys it changes, a
// second copy waits for the first one's transaction (up to a few seconds), and a copy that opens
// the file while another holds it says so in the log.
//
// Opening never fails the game; openReport() says what happened, so the game can tell the player:
// - a file SQLite cannot read (garbage, another format, damaged pages) is moved aside to
//   "<name>.corrupt-<timestamp>" with a warning and a fresh store is created in its place;
// - a file that can be read but not written (read-only file or folder, full disk) is loaded into
//   memory: its settings are there, changes last for this run only;
// - a file this user may not read is not damaged: it is left where it is and the store lives in
//   memory for this run;
// - when the folder cannot be written at all the store lives in memory for this run.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zeph {

// What opening the file found.
struct StoreOpenReport {
  enum class Kind {
    Ok,            // the file is read and written
    MovedAside,    // it could not be read: moved to movedTo, a fresh store replaced it
    ReadOnly,      // loaded, but changes cannot be written this run
    NoPermission,  // this user may not read it: left alone, settings in memory this run
    InMemory,      // no file could be used (or ":memory:" was asked for)
  };
  Kind kind = Kind::Ok;
  std::string reason;   // the system's or SQLite's words
  std::string movedTo;  // MovedAside: where the old file is now
};

class SettingsStore {
 public:
  // Opens DefaultPath().
  SettingsStore();
  // Opens the given file (":memory:" for a store that is never written to disk).
  explicit SettingsStore(const std::string& path);
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // "$XDG_DATA_HOME/zeph/settings.db", or "~/.local/share/zeph/settings.db" when XDG_DATA_HOME is
  // unset or not absolute.
  static std::string DefaultPath();

  // Closes the current file and opens another (folders are created). False when the store had to
  // fall back to memory; the store is usable either way.
  bool Open(const std::string& path);
  const std::string& path() const;  // the file asked for
  bool inMemory() const;            // true after a fallback or for ":memory:"
  bool readOnly() const;            // loaded from a file that cannot be written
  const StoreOpenReport& openReport() const;
  // Another running copy held the file when it was opened.
  bool sharedWithAnotherCopy() const;

  std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
  int GetInt(std::string_view key, int defaultValue = 0) const;
  float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
  void SetString(std::string_view key, std::string_view value);
  void SetInt(std::string_view key, int value);
  void SetFloat(std::string_view key, float value);  // NaN is not storable and is refused
  bool HasKey(std::string_view key) const;
  void DeleteKey(std::string_view key);
  void DeleteAll();
  void Save() {}

  // Runs fn in one write transaction: the setters it calls land together or not at all, and no
  // other copy writes in between. Nested calls join the outer transaction. Other threads must not
  // use the store meanwhile (their writes would join it). False (with a warning)
  // when the transaction could not be started or committed; nothing of it is then stored.
  bool Transaction(const std::function<void()>& fn);
  // Reads the string under key and stores what fn makes of it (fn gets null when the key holds no
  // string; returning nullopt writes nothing), in one write transaction. False as above. fn runs
  // with the store locked: it must not call the store.
  bool Update(std::string_view key,
              const std::function<std::optional<std::string>(const std::string* current)>& fn);

 private:
  struct Db;
  std::unique_ptr<Db> db_;
};

}  // namespace zeph
