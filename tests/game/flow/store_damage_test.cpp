// The save record and the settings file under damage, odd values, a second running copy and kills,
// all on real SQLite files, through the game's real start-up.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "game/flow/store_probe.h"
#include "platform/core/log.h"
#include "platform/engine/storage/settings_store.h"
#include "server/vesk/process_support.h"

namespace zeph {
namespace {

namespace fs = std::filesystem;
using test::LoadSummary;
using vesk::test::ChildProcess;
using namespace std::chrono_literals;

// Puts a settings file into a known state, lets the game run on it, then checks what was loaded,
// told or left on disk. The damage table boots the game inside this process through
// BootAndSummarize, while the kill and two-copy tests run store_child as separate processes and
// steer them by their printed lines, a go file and signals. Those process tests share one measure:
// a record's gold must equal the starting 100, any extra gold and the reward of each listed win.
// Every process has to be finished, and every game world closed, before the test reopens the store
// to judge it.
constexpr const char* kKey = "VuvidedSave";

// The header says utf-16 although the text is held one byte per character, so a reader has to go
// by the bytes and not by the declaration. The cases that expect 777 gold depend on that.
std::string Record(const std::string& inner) {
  return "<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<SaveState>" + inner + "</SaveState>";
}

// A record with progress: 777 gold, missions 0 and 1 won.
const std::string kProgress = Record(
    "<policyAgreed>true</policyAgreed><levelsUpdated>true</levelsUpdated><lithium>777</lithium>"
    "<completedLevel>2</completedLevel><completedLevels><int>0</int><int>1</int></completedLevels>"
    "<unlockedLevels><int>0</int><int>1</int><int>2</int></unlockedLevels>");

// The store object ends with this call, so the test holds no handle of its own when the game opens
// the file or when a case changes the file's modes.
void StoreRecord(const std::string& path, const std::string& text) {
  SettingsStore store(path);
  store.SetString(kKey, text);
}

// A file that is missing or cannot be opened gives an empty string, not an error.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream closes at the end of the statement, so the bytes have left its buffer
// before the function returns.
void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// The standard fixes the output of mt19937 for a given seed, so a seed stands for the same damage
// on every machine.
std::string RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(rng() & 0xff);
  return out;
}

// Each character becomes two bytes, low byte first, so "ab" turns into 61 00 62 00. This holds for
// plain ASCII input only.
std::string Utf16Le(const std::string& ascii, bool bom) {
  std::string out = bom ? std::string("\xFF\xFE", 2) : std::string();
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

std::string Child() { return ZEPH_STORE_CHILD; }

bool AnyContains(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& l : lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

// ---------------------------------------------------------------- the table of damage

struct DamageCase {
  const char* name;
  // Builds the damaged state before the game starts. It also gets the directory, because some
  // cases must change the directory's modes as well as the file's.
  std::function<void(const fs::path& dir, const std::string& store)> prepare;
  bool otherUser;  // the file's rights matter: open it as a user they hold for, root or not
  // The expected way of opening, in the words of StoreKindName.
  const char* store;
  int64_t lithium;
  int completedLevel;
  const char* told;  // part of what the player is told; "" for nothing
};

// Each case gets a fresh directory, is prepared, booted once and compared with its row. A value
// that cannot be read falls back alone, while a record that cannot be read as a whole falls back
// to 100 gold and no missions.
TEST(DamagedStores, EachCaseLoadsWhatItCanAndTellsThePlayer) {
  const std::string huge(10 * 1024 * 1024, '7');
  const DamageCase cases[] = {
      {"completedLevel 2147483647 before the lists were filled",
       [](auto&, auto& s) { StoreRecord(s, Record("<completedLevel>2147483647</completedLevel>")); }, false,
       "ok", 100, 12, ""},
      {"gold at the 64-bit maximum",
       [](auto&, auto& s) { StoreRecord(s, Record("<levelsUpdated>true</levelsUpdated><lithium>9223372036854775807</lithium>")); },
       false, "ok", INT64_MAX, 0, ""},
      {"negative gold",
       [](auto&, auto& s) { StoreRecord(s, Record("<levelsUpdated>true</levelsUpdated><lithium>-500</lithium><completedLevel>1</completedLevel>")); },
       false, "ok", 0, 1, ""},
      {"gold written as 1e23",
       [](auto&, auto& s) {
         std::string r = kProgress;
         // Only the gold is spoiled. The row still expects completedLevel 2, so one bad field must
         // not cost the player the others.
         r.replace(r.find("777"), 3, "1e23");
         StoreRecord(s, r);
       },
       false, "ok", 100, 2, "Part of your saved progress could not be read (lithium) and was reset"},
      {"a 10 MB value",
       [&](auto&, auto& s) {
         std::string r = kProgress;
         // The trailing x keeps the ten million digits from being a number at all, so this tests
         // an unreadable value and not an overflowing one.
         r.replace(r.find("777"), 3, huge + "x");
         StoreRecord(s, r);
       },
       false, "ok", 100, 2, "Part of your saved progress could not be read (lithium)"},
      {"a NUL byte in the record",
       [](auto&, auto& s) {
         std::string r = kProgress;
         // The NUL lands between the first and second 7. The row expects 777, so the byte has to
         // be dropped and the digits joined again, with a notice to the player.
         r.insert(r.find("777") + 1, std::string(1, '\0'));
         StoreRecord(s, r);
       },
       false, "ok", 777, 2, "Part of your saved progress could not be read (NUL bytes)"},
      {"the record cut in half",
       [](auto&, auto& s) { StoreRecord(s, kProgress.substr(0, kProgress.size() / 2)); }, false, "ok", 100, 0,
       "Your saved progress could not be read, so the game starts anew. The old save is kept under \"VuvidedSave.unreadable\""},
      {"random bytes as the record",
       [](auto&, auto& s) { StoreRecord(s, RandomBytes(300, 7)); }, false, "ok", 100, 0,
       "The old save is kept under \"VuvidedSave.unreadable\""},
      {"the record as UTF-16 with a byte-order mark",
       [](auto&, auto& s) { StoreRecord(s, Utf16Le(kProgress, true)); }, false, "ok", 777, 2, ""},
      {"the record as UTF-16 without a byte-order mark",
       [](auto&, auto& s) { StoreRecord(s, Utf16Le(kProgress, false)); }, false, "ok", 777, 2, ""},
      {"the settings file cut short",
       [](auto&, auto& s) {
         {
           SettingsStore store(s);
           store.SetString(kKey, kProgress);
           // Thirty values of 4000 bytes make the file well over 100 KB, so cutting it in half
           // takes away stored content and not just slack. The block closes the store before the
           // bytes are read back.
           for (int i = 0; i < 30; ++i) store.SetString("filler" + std::to_string(i), std::string(4000, 'f'));
         }
         const std::string bytes = ReadFile(s);
         WriteFile(s, bytes.substr(0, bytes.size() / 2));
       },
       false, "moved", 100, 0, "The damaged file was moved to"},
      {"random bytes as the settings file",
       [](auto&, auto& s) { WriteFile(s, RandomBytes(20000, 11)); }, false, "moved", 100, 0,
       "The damaged file was moved to"},
      {"a store that can be read but not written",
       [](const fs::path& dir, auto& s) {
         StoreRecord(s, kProgress);
         fs::permissions(s, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         // The directory loses its write bit too. Otherwise a lock file, a journal or a moved copy
         // could still be created beside the read-only store.
         fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
       },
       true, "read-only", 777, 2, "Your progress is loaded, but it will not be saved this time"},
      {"a store this user may not read",
       [](const fs::path& dir, auto& s) {
         StoreRecord(s, kProgress);
         fs::permissions(s, fs::perms::none);
         fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
       },
       true, "no-permission", 100, 0, "may not be read"},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string store = (dir.path() / "settings.db").string();
    c.prepare(dir.path(), store);
    // Taken after the damage is done, so the later comparison shows what the game changed and not
    // what the case did.
    const std::string before = ReadFile(store);
    LogCapture log;
    const LoadSummary s = test::BootAndSummarize(store, c.otherUser);
    // The directory becomes writable again before the skip below can leave this pass, since its
    // contents could not be deleted without that right.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    // False only when the process runs as root and the switch to the other user did not take hold.
    // Without root the process's own rights already apply and the case runs.
    if (!s.rightsApplied) {
      std::printf("skipped \"%s\": this process cannot take another user's file rights\n", c.name);
      continue;
    }
    EXPECT_TRUE(s.booted);
    EXPECT_EQ(s.store, c.store);
    EXPECT_EQ(s.lithium, c.lithium);
    EXPECT_EQ(s.completedLevel, c.completedLevel);
    if (*c.told) {
      // Has to stop the test on failure, because the next lines index told[0].
      ASSERT_EQ(s.told.size(), 1u) << "told once";
      EXPECT_NE(s.told[0].find(c.told), std::string::npos) << s.told[0];
      EXPECT_EQ(s.toast, s.told[0]) << "on screen as a toast";
    } else {
      // The streamed front() is evaluated only when the check fails, that is when the list has an
      // entry, so an empty list is never read.
      EXPECT_TRUE(s.told.empty()) << s.told.front();
    }
    // Matters most for the 10 MB value, which must not be copied into the log.
    for (const LogLine& l : log.lines()) EXPECT_LT(l.text.size(), 600u) << "a log line quotes a short prefix";
    if (c.otherUser) {
      EXPECT_EQ(ReadFile(store), before) << "a file the game may not write or read is left as it was";
      fs::permissions(store, fs::perms::owner_read | fs::perms::owner_write);
    }
  }
}

// Winning once more from the stored 64-bit maximum keeps the maximum; the level map still works
// after a huge completedLevel was clamped.
TEST(DamagedStores, ClampedAndSaturatedRecordsStillWinAndSave) {
  test::TempDir dir;
  const std::string store = (dir.path() / "settings.db").string();
  // Leaves out levelsUpdated, so the load still fills the mission lists from completedLevel, which
  // is first clamped to 12.
  StoreRecord(store, Record("<lithium>9223372036854775807</lithium><completedLevel>2147483647</completedLevel>"));
  {
    test::GameWorld g(store);
    ASSERT_TRUE(g.Boot());
    GameManager* gm = g.gm();
    EXPECT_EQ(gm->missionLevel, 11) << "the last mission";
    g.world.time().timeScale = 1;
    gm->GameVictory();
    // Runs the sequence past both the moment the win is recorded and the moment the reward is
    // shown. The closing brace then ends the game before the file is reopened.
    g.Seconds(9.5f);
  }
  SettingsStore reopened(store);
  SaveState s;
  ASSERT_TRUE(SaveState::FromXml(reopened.GetString(kKey), s).ok);
  // Mission 11 pays (1100 + 100) / 2 = 600, which would overflow the stored maximum if it were
  // simply added.
  EXPECT_EQ(s.lithium, INT64_MAX);
  EXPECT_EQ(s.completedLevel, 12);
  EXPECT_EQ(s.completedLevels.size(), 13u) << "twelve filled once, one won";
}

// ---------------------------------------------------------------- processes

// Checks one stored state: the file opens as it is, the record reads whole, and every recorded win
// was paid exactly once.
void ExpectBothOrNeither(const std::string& store, int64_t extraGold, SaveState* out = nullptr) {
  // A failed ASSERT in here returns from this helper only, and then out is left unwritten.
  SettingsStore s(store);
  ASSERT_EQ(s.openReport().kind, StoreOpenReport::Kind::Ok) << s.openReport().reason;
  SaveState record;
  // With no record stored yet, the default record is checked instead: it has no wins, so it must
  // hold 100 plus extraGold.
  if (s.HasKey(kKey)) {
    const SaveState::ReadReport r = SaveState::Read(s.GetString(kKey), record);
    ASSERT_TRUE(r.clean()) << r.documentError;
  }
  EXPECT_FALSE(s.HasKey("VuvidedSave.unreadable"));
  // Wins of missions 0, 1 and 2 pay 50, 100 and 150, so the record must hold 400 gold. A win
  // without its reward, or a reward without its win, breaks the sum. A mission listed twice counts
  // twice.
  EXPECT_EQ(record.lithium, test::GoldForWins(record, extraGold))
      << "wins " << record.completedLevels.size() << " and their rewards go together";
  if (out) *out = record;
}

// Wall-clock seconds one victory sequence takes in a child (measured on a store of its own).
double SecondsPerWin(const std::string& store) {
  // A separate file keeps the three measured wins out of the store under test. Any failure returns
  // 0, which the callers reject.
  const std::string scratch = store + ".calibration";
  ChildProcess child;
  if (!child.Start(Child(), {"victories", scratch, "3", "-"})) return 0;
  if (!child.WaitForLine("ready", 60s)) return 0;
  // Started only after "ready", so the child's start-up does not count towards the time of a win.
  const auto start = std::chrono::steady_clock::now();
  if (child.Wait(120s) != 0) return 0;
  std::error_code ec;
  for (const char* suffix : {"", ".lock", "-journal"}) fs::remove(scratch + suffix, ec);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 3;
}

TEST(StoreUnderKills, VictoriesKilledAtRandomPointsLeaveProgressAndRewardTogether) {
  test::TempDir dir;
  const std::string store = (dir.path() / "settings.db").string();
  // How long one win takes on this machine, so the kills spread over the victory sequence
  // whatever the machine's speed; the points within it come from a fixed seed.
  const double perWin = SecondsPerWin(store);
  ASSERT_GT(perWin, 0);
  std::mt19937 rng(20261225);
  std::uniform_real_distribution<double> within(0, 3);
  constexpr int kKills = 24;
  size_t previousWins = 0;
  int roundsThatWon = 0, maxWins = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < kKills; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ChildProcess child;
    // A thousand wins last far longer than the latest kill at three wins' time, so the child is
    // still playing when the signal comes. Each round continues on the same store, so wins add up
    // across rounds.
    ASSERT_TRUE(child.Start(Child(), {"victories", store, "1000", "-"}));
    ASSERT_TRUE(child.WaitForLine("ready", 60s)) << child.Output();
    std::this_thread::sleep_for(std::chrono::duration<double>(within(rng) * perWin));
    child.Signal(SIGKILL);
    // 128 plus the signal number shows that the kill ended the child, not an early exit of its
    // own.
    ASSERT_EQ(child.Wait(10s), 128 + SIGKILL);
    SaveState record;
    ExpectBothOrNeither(store, 0, &record);
    if (record.completedLevels.size() > previousWins) ++roundsThatWon;
    maxWins = std::max(maxWins, static_cast<int>(record.completedLevels.size()));
    previousWins = record.completedLevels.size();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("kills: %d, rounds that stored a win: %d, wins stored: %d, one win %.1f ms, %.1f s\n", kKills,
              roundsThatWon, maxWins, perWin * 1000, seconds);
  // A kill must not leave a file that the next start takes for damaged and moves aside.
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".corrupt-"), std::string::npos) << e.path();
  // 24 / 4 is 6, so at least seven rounds must have stored a new win.
  EXPECT_GT(roundsThatWon, kKills / 4) << "the kills must land after the victory writes, not only before";
}

TEST(StoreUnderKills, TwoCopiesKilledTogetherLeaveEveryWinPaidOnce) {
  test::TempDir dir;
  const std::string store = (dir.path() / "settings.db").string();
  const double perWin = SecondsPerWin(store);
  ASSERT_GT(perWin, 0);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> within(0, 3);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // A new name for each round, because the earlier go files stay in the directory and would
    // release the children at once.
    const std::string go = (dir.path() / ("go" + std::to_string(round))).string();
    ChildProcess a, b;
    ASSERT_TRUE(a.Start(Child(), {"victories", store, "1000", go}));
    ASSERT_TRUE(b.Start(Child(), {"victories", store, "1000", go}));
    ASSERT_TRUE(a.WaitForLine("ready", 60s)) << a.Output();
    ASSERT_TRUE(b.WaitForLine("ready", 60s)) << b.Output();
    WriteFile(go, "go");
    std::this_thread::sleep_for(std::chrono::duration<double>(within(rng) * perWin));
    a.Signal(SIGKILL);
    // The second copy outlives the first by up to three quarters of a win, so it may be writing
    // just after its neighbour died.
    std::this_thread::sleep_for(std::chrono::duration<double>(within(rng) * perWin / 4));
    b.Signal(SIGKILL);
    // Both processes must be gone before the store is opened, or the check could read a state that
    // is still changing.
    a.Wait(10s);
    b.Wait(10s);
    ExpectBothOrNeither(store, 0);
  }
}

// Two copies at once: one wins missions, the other earns gold and changes an option; neither undoes
// the other, and the copy that opened second says so in its log.
TEST(TwoCopies, NeitherUndoesTheOthersProgressOrSettings) {
  test::TempDir dir;
  const std::string store = (dir.path() / "settings.db").string();
  const std::string go = (dir.path() / "go").string();
  ChildProcess winner, earner;
  ASSERT_TRUE(winner.Start(Child(), {"victories", store, "6", go}));
  // Waiting here settles the order of opening: the winner has the store first, so only the earner
  // may report it as in use.
  ASSERT_TRUE(winner.WaitForLine("ready", 60s)) << winner.Output();
  ASSERT_TRUE(earner.Start(Child(), {"gold", store, "40", go}));
  ASSERT_TRUE(earner.WaitForLine("ready", 60s)) << earner.Output();
  WriteFile(go, "go");
  ASSERT_EQ(winner.Wait(120s), 0) << winner.Output();
  ASSERT_EQ(earner.Wait(120s), 0) << earner.Output();
  EXPECT_TRUE(AnyContains(earner.Lines(), "is in use by another running copy")) << earner.Output();
  EXPECT_FALSE(AnyContains(winner.Lines(), "is in use by another running copy"));

  SaveState record;
  // Missions 0 to 5 pay 1050 together, so with the starting 100 and 280 earned the record must
  // hold 1430.
  ExpectBothOrNeither(store, 40 * 7, &record);
  EXPECT_EQ(record.completedLevels, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(record.completedLevel, 6);
  SettingsStore s(store);
  // The default of -1 tells a lost setting apart from the stored 2.
  EXPECT_EQ(s.GetInt("Options.Quality", -1), 2);
}

}  // namespace
}  // namespace zeph
