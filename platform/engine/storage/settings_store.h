// The engine's stored key-value settings (player preferences), on one SQLite file.
//
// Values are typed: a key holds a string, an int or a float, and a getter of another type sees the
// default. Every setter is one committed transaction, so a crash never leaves a half-written value;
// Save() is kept for callers that flush by habit and does nothing.
//
// Opening never fails the game: a file SQLite cannot read (garbage, another format, damaged pages,
// no read permission) is moved aside to "<name>.corrupt-<timestamp>" with a warning and a fresh
// store is created in its place; when the folder cannot be written at all the store lives in memory
// for this run, again with a warning.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace zeph {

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

 private:
  struct Db;
  std::unique_ptr<Db> db_;
};

}  // namespace zeph
