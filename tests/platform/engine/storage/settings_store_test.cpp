/*
 * Exercises a key and value settings store kept in an SQLite file: round trips, defaults, odd
 * keys, damaged files, threads, transactions and the choice of path. The fixture gives each test a
 * temporary folder of its own. To prove that data reached the disk, tests let one store go out of
 * scope and open another on the same path. The store answers an unusable file or folder with a log
 * message and carries on, so those tests read a LogCapture beside the stored values.
 */
#include "platform/engine/storage/settings_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "platform/core/log.h"
#include "platform/core/math.h"

namespace fs = std::filesystem;

namespace zeph {
namespace {

class SettingsStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    // Keeps the warnings these tests provoke off the console; LogCapture still receives them.
    Log::SetConsole(false);
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // Process id and test name together keep parallel runs and tests apart.
    dir_ = fs::temp_directory_path() /
           ("zeph-settings-" + std::to_string(::getpid()) + "-" + info->name());
    // Clears what an aborted run with the same process id may have left.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    Log::SetConsole(true);
  }
  std::string DbPath() const { return (dir_ / "settings.db").string(); }
  std::vector<fs::path> CorruptCopies() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().rfind("settings.db.corrupt-", 0) == 0) out.push_back(e.path());
    return out;
  }
  static std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void WriteAll(const fs::path& p, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before a store opens it.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
  }

  fs::path dir_;
};

TEST_F(SettingsStoreTest, EveryTypeRoundTripsAndSurvivesReopen) {
  // The length of 10 takes in the zero byte and the text after it, so the store can't treat values
  // as C strings.
  const std::string strings[] = {"", "plain", "Grüße ✓ 飞船", std::string("nul\0inside", 10), "<SaveState/>",
                                 std::string(100000, 'x')};
  const int ints[] = {INT_MIN, -1, 0, 1, 100, INT_MAX};
  // Includes the largest float, the smallest normal one and an infinity. The check uses plain
  // equality, so 0.1f must come back exactly.
  const float floats[] = {0.0f, -0.5f, 3.4028235e38f, 1.1754944e-38f, 0.1f, -Scalar::Infinity};
  auto write = [&](SettingsStore& s) {
    for (size_t i = 0; i < std::size(strings); ++i) s.SetString("s" + std::to_string(i), strings[i]);
    for (size_t i = 0; i < std::size(ints); ++i) s.SetInt("i" + std::to_string(i), ints[i]);
    for (size_t i = 0; i < std::size(floats); ++i) s.SetFloat("f" + std::to_string(i), floats[i]);
  };
  auto check = [&](const SettingsStore& s) {
    // The defaults "?" and 7 aren't among the stored values, so a lost key can't pass by accident.
    for (size_t i = 0; i < std::size(strings); ++i) EXPECT_EQ(s.GetString("s" + std::to_string(i), "?"), strings[i]);
    for (size_t i = 0; i < std::size(ints); ++i) EXPECT_EQ(s.GetInt("i" + std::to_string(i), 7), ints[i]);
    for (size_t i = 0; i < std::size(floats); ++i) EXPECT_EQ(s.GetFloat("f" + std::to_string(i), 7), floats[i]);
  };
  {
    SettingsStore store(DbPath());
    EXPECT_FALSE(store.inMemory());
    write(store);
    check(store);
    store.Save();
  }
  EXPECT_TRUE(fs::exists(DbPath()));
  // The first store has been destroyed by now, so these values come from the file.
  SettingsStore reopened(DbPath());
  check(reopened);
}

TEST_F(SettingsStoreTest, MissingKeysAndOtherTypesGiveDefaults) {
  SettingsStore store(DbPath());
  EXPECT_EQ(store.GetString("none", "dflt"), "dflt");
  EXPECT_EQ(store.GetInt("none", 42), 42);
  EXPECT_EQ(store.GetFloat("none", 1.5f), 1.5f);
  EXPECT_FALSE(store.HasKey("none"));

  store.SetInt("n", 5);
  EXPECT_TRUE(store.HasKey("n"));
  // The key exists but holds an int, and the other getters give their default instead of
  // converting.
  EXPECT_EQ(store.GetString("n", "dflt"), "dflt");
  EXPECT_EQ(store.GetFloat("n", 2.5f), 2.5f);
  EXPECT_EQ(store.GetInt("n", 0), 5);

  store.SetString("n", "5");  // a new type replaces the old value
  EXPECT_EQ(store.GetInt("n", -1), -1);
  EXPECT_EQ(store.GetString("n"), "5");
  store.SetFloat("n", 5.0f);
  EXPECT_EQ(store.GetInt("n", -1), -1);
  EXPECT_EQ(store.GetFloat("n", -1), 5.0f);

  LogCapture log;
  // NaN is refused with one warning, and the 5.0 already stored stays. Infinity, by contrast, is
  // accepted above.
  store.SetFloat("n", std::nanf(""));
  EXPECT_EQ(log.Warnings(), 1);
  EXPECT_EQ(store.GetFloat("n", -1), 5.0f);
}

TEST_F(SettingsStoreTest, KeysAndValuesThatLookLikeSqlAreData) {
  const std::string keys[] = {"'", "\"", "'; DROP TABLE settings; --", "a' OR '1'='1", "%", "_", "*",
                              "key\nwith\nlines", "", "?1", "VuvidedSave"};
  {
    SettingsStore store(DbPath());
    // The values carry a quote sequence as well, so both sides of the write are tested.
    for (size_t i = 0; i < std::size(keys); ++i) store.SetString(keys[i], "v" + std::to_string(i) + "'); --");
    store.DeleteKey("%");  // a wildcard in LIKE, but here only the key "%"
    store.DeleteKey("a' OR '1'='1");
  }
  SettingsStore store(DbPath());
  for (size_t i = 0; i < std::size(keys); ++i) {
    bool deleted = keys[i] == "%" || keys[i] == "a' OR '1'='1";
    EXPECT_EQ(store.HasKey(keys[i]), !deleted) << keys[i];
    EXPECT_EQ(store.GetString(keys[i], "gone"), deleted ? "gone" : "v" + std::to_string(i) + "'); --") << keys[i];
  }
  // "a" was never stored; it could appear only if a quote had cut the longer key short.
  EXPECT_FALSE(store.HasKey("a"));
}

TEST_F(SettingsStoreTest, DeleteKeyAndDeleteAllPersist) {
  {
    // No test block here calls Save, so the changes must be on disk by the time each store closes.
    SettingsStore store(DbPath());
    store.SetInt("a", 1);
    store.SetInt("b", 2);
    store.SetInt("c", 3);
    store.DeleteKey("b");
    store.DeleteKey("missing");
  }
  {
    SettingsStore store(DbPath());
    EXPECT_TRUE(store.HasKey("a"));
    EXPECT_FALSE(store.HasKey("b"));
    EXPECT_TRUE(store.HasKey("c"));
    // Deletes without a Save too, and the next store must find nothing.
    store.DeleteAll();
  }
  SettingsStore store(DbPath());
  EXPECT_FALSE(store.HasKey("a"));
  EXPECT_FALSE(store.HasKey("c"));
  store.SetInt("a", 9);  // still writable after DeleteAll
  EXPECT_EQ(store.GetInt("a"), 9);
}

TEST_F(SettingsStoreTest, WritesFromSeveralThreadsAllLand) {
  // One store is shared by four threads writing 50 distinct keys each, so a lost write reads back
  // as -1.
  SettingsStore store(DbPath());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&store, t] {
      for (int i = 0; i < 50; ++i) store.SetInt("t" + std::to_string(t) + "-" + std::to_string(i), i);
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 50; ++i) ASSERT_EQ(store.GetInt("t" + std::to_string(t) + "-" + std::to_string(i), -1), i);
}

// Builds the bytes of a real store holding many keys, so damage can land inside its pages.
std::string RealStoreBytes(const std::string& path) {
  {
    SettingsStore store(path);
    // 40 values of 1000 bytes make about 40000 bytes, well past the 8192 the caller requires.
    for (int i = 0; i < 40; ++i) store.SetString("key" + std::to_string(i), std::string(1000, char('a' + i % 26)));
  }
  std::ifstream in(path, std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  // Leaves the path free, since the caller writes its own bytes there.
  fs::remove(path);
  return bytes;
}

std::string ForeignSqliteBytes(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  // A sound SQLite file whose settings table has other columns. It opens without error, so the
  // store has to notice the layout.
  sqlite3_exec(db, "CREATE TABLE settings (id INTEGER PRIMARY KEY, name TEXT); INSERT INTO settings (name) VALUES ('x')",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
  std::ifstream in(path, std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  fs::remove(path);
  return bytes;
}

TEST_F(SettingsStoreTest, UnreadableFileIsMovedAsideAndANewStoreWorks) {
  std::string real = RealStoreBytes(DbPath());
  ASSERT_GT(real.size(), 8192u);
  std::string damagedPages = real;
  // Leaves the first 4096 bytes alone, so the file still starts like a real database and the
  // damage sits further in.
  for (size_t i = 4096; i < damagedPages.size(); i += 3) damagedPages[i] = char(0xA5 ^ (i * 31));
  std::string damagedHeader = real;
  // Overwrites the 16-byte signature at the start of an SQLite file with text of the same length,
  // so nothing after it moves.
  damagedHeader.replace(0, 16, "garbage garbage!");
  std::string garbage;
  // A formula rather than random numbers, so each run gets the same bytes.
  for (int i = 0; i < 5000; ++i) garbage += char((i * 7919) & 0xff);

  struct Case { const char* name; std::string bytes; };
  const Case cases[] = {
      {"garbage bytes", garbage},
      {"text file", "this is not a database\n"},
      {"damaged header", damagedHeader},
      {"damaged pages", damagedPages},
      {"another program's database", ForeignSqliteBytes(DbPath())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the copy from the previous round, so the count of one below belongs to this case.
    for (const auto& p : CorruptCopies()) fs::remove(p);
    WriteAll(DbPath(), c.bytes);
    {
      LogCapture log;
      SettingsStore store(DbPath());
      // The replacement is a real file, not the in-memory fallback.
      EXPECT_FALSE(store.inMemory());
      EXPECT_TRUE(log.Contains("could not be read")) << (log.lines().empty() ? "" : log.lines()[0].text);
      EXPECT_EQ(log.Warnings(), 1);
      // key1 was in the real store, so this also shows that nothing is carried over from a damaged
      // one.
      EXPECT_FALSE(store.HasKey("key1"));
      store.SetString("fresh", "yes");
    }
    auto copies = CorruptCopies();
    ASSERT_EQ(copies.size(), 1u);
    // Compared inside EXPECT_TRUE so that a failure doesn't print thousands of binary bytes.
    EXPECT_TRUE(ReadAll(copies[0]) == c.bytes) << "the old file is kept intact for inspection";
    // A fresh capture: opening the replacement again must be silent.
    LogCapture log;
    SettingsStore reopened(DbPath());
    EXPECT_EQ(log.Warnings(), 0);
    EXPECT_EQ(reopened.GetString("fresh"), "yes");
  }
}

TEST_F(SettingsStoreTest, UnwritableFolderFallsBackToMemory) {
  // A regular file where the folder should be: no user, root included, can create the store there.
  WriteAll(dir_ / "blocker", "x");
  std::string path = (dir_ / "blocker" / "zeph" / "settings.db").string();
  LogCapture log;
  SettingsStore store(path);
  EXPECT_TRUE(store.inMemory());
  EXPECT_TRUE(log.Contains("kept in memory"));
  store.SetInt("lives", 3);
  store.SetString("name", "pilot");
  EXPECT_EQ(store.GetInt("lives"), 3);
  EXPECT_EQ(store.GetString("name"), "pilot");
  // The file in the way isn't replaced or changed.
  EXPECT_EQ(ReadAll(dir_ / "blocker"), "x");
}

TEST_F(SettingsStoreTest, ATransactionLandsWholeOrNotAtAll) {
  SettingsStore store(DbPath());
  EXPECT_TRUE(store.Transaction([&] {
    store.SetInt("a", 1);
    store.Transaction([&] { store.SetInt("b", 2); });  // joins the outer one
  }));
  // A second connection sees the values only because the transaction was committed.
  SettingsStore other(DbPath());
  EXPECT_EQ(other.GetInt("a"), 1);
  EXPECT_EQ(other.GetInt("b"), 2);

  // While one connection holds a write transaction, another sees the old values.
  store.Transaction([&] {
    store.SetInt("a", 10);
    // The read returns the old 1 at once instead of waiting for the writer.
    EXPECT_EQ(other.GetInt("a"), 1);
  });
  EXPECT_EQ(other.GetInt("a"), 10);
}

TEST_F(SettingsStoreTest, UpdateReadsAndWritesWithNoWriterInBetween) {
  SettingsStore first(DbPath());
  SettingsStore second(DbPath());
  std::vector<std::thread> threads;
  // Each thread has its own connection, so a lock inside one store wouldn't be enough to keep the
  // increments apart.
  for (SettingsStore* s : {&first, &second})
    threads.emplace_back([s] {
      for (int i = 0; i < 25; ++i)
        s->Update("count", [](const std::string* v) {
          // The callback gets null while the key is absent, so counting starts at 0 + 1. Two
          // threads of 25 make 50.
          return std::optional<std::string>(std::to_string((v ? std::stoi(*v) : 0) + 1));
        });
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(first.GetString("count"), "50") << "no increment lost between the two connections";
  EXPECT_TRUE(first.Update("count", [](const std::string* v) {
    EXPECT_EQ(*v, "50");
    // Returning nullopt means no write: the value stays, and Update still reports success.
    return std::nullopt;
  }));
  EXPECT_EQ(first.GetString("count"), "50");
}

TEST_F(SettingsStoreTest, ASecondCopySaysTheFileIsInUse) {
  LogCapture log;
  SettingsStore first(DbPath());
  EXPECT_FALSE(first.sharedWithAnotherCopy());
  EXPECT_FALSE(log.Contains("in use"));
  {
    SettingsStore second(DbPath());
    EXPECT_TRUE(second.sharedWithAnotherCopy());
    // Both stores live in this process, so the process id reported is the test's own.
    EXPECT_TRUE(log.Contains("is in use by another running copy (process " + std::to_string(::getpid()) + ")"));
    second.SetInt("shared", 1);  // still a working store
  }
  EXPECT_EQ(first.GetInt("shared"), 1);
}

TEST_F(SettingsStoreTest, OpenSwitchesFilesAndCreatesFolders) {
  SettingsStore store(DbPath());
  store.SetInt("where", 1);
  std::string other = (dir_ / "a" / "b" / "other.db").string();
  // Open moves a live store to another file and creates the folders a and b on the way.
  EXPECT_TRUE(store.Open(other));
  EXPECT_EQ(store.path(), other);
  EXPECT_FALSE(store.HasKey("where"));
  store.SetInt("where", 2);
  EXPECT_TRUE(store.Open(DbPath()));
  // The 2 went to the other file, so the first still holds 1.
  EXPECT_EQ(store.GetInt("where"), 1);
  SettingsStore memory(":memory:");
  EXPECT_TRUE(memory.inMemory());
  memory.SetInt("x", 1);
  EXPECT_EQ(memory.GetInt("x"), 1);
}

// Sets or unsets an environment variable for one scope and then puts back what was there. The
// environment belongs to the whole process, so a change left behind would reach later tests.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // Copied into a string because setenv may invalidate the pointer from getenv. An empty old_
    // records that the variable wasn't set, and the destructor then unsets it.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; the callers pass literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(SettingsStoreTest, DefaultPathFollowsXdgDataHomeThenHome) {
  {
    ScopedEnv xdg("XDG_DATA_HOME", (dir_ / "xdg").string());
    EXPECT_EQ(SettingsStore::DefaultPath(), (dir_ / "xdg" / "zeph" / "settings.db").string());
    // Without an argument the store opens DefaultPath, so the variable has to be in place first.
    SettingsStore store;
    store.SetInt("k", 1);
    EXPECT_TRUE(fs::exists(dir_ / "xdg" / "zeph" / "settings.db"));
  }
  ScopedEnv home("HOME", (dir_ / "home").string());
  // An unset variable and a relative path both fall back to HOME, because XDG_DATA_HOME counts
  // only when it is absolute.
  for (std::optional<std::string> xdgValue : {std::optional<std::string>(), std::optional<std::string>("relative/path")}) {
    ScopedEnv xdg("XDG_DATA_HOME", xdgValue);
    EXPECT_EQ(SettingsStore::DefaultPath(), (dir_ / "home" / ".local" / "share" / "zeph" / "settings.db").string());
  }
}

}  // namespace
}  // namespace zeph
