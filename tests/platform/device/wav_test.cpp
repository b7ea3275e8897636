// Writing WAV files whole: the new file replaces the old one, and a failed write leaves
// nothing behind.
#include "platform/device/wav.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zeph {
namespace {

namespace fs = std::filesystem;

class WavFileTest : public ::testing::Test {
 protected:
  // The process id in the folder name keeps test programs that run side by side apart. Anything
  // left under the same name by an earlier run is removed first, so Entries() starts from 0.
  WavFileTest() : dir(fs::temp_directory_path() / ("zeph-wav-test-" + std::to_string(::getpid()))) {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~WavFileTest() override {
    // The error_code overload reports a failed removal without throwing filesystem_error, which
    // must not escape from a destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  static std::vector<uint8_t> Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Counts direct children only, so a folder counts as one entry whatever it holds.
  size_t Entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator())); }
  fs::path dir;
};

TEST_F(WavFileTest, ReplacesAnOldFileWholeAndLeavesNothingBeside) {
  const fs::path path = dir / "boom.wav";
  { std::ofstream(path) << "an older, longer file than the new one will be"; }
  // Silence, both signs and the two ends of the int16_t range.
  const std::vector<int16_t> samples = {0, 1200, -1200, 32767, -32768};
  std::string error;
  ASSERT_TRUE(ReplaceWavFile(path.string(), samples, 22050, &error)) << error;
  // The comparison covers every byte, so a tail left over from the longer old text would fail it.
  EXPECT_EQ(Read(path), EncodeWav(samples, 22050));
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(WavFileTest, AFolderThatIsNotThereFailsWithAReason) {
  const fs::path path = dir / "missing" / "boom.wav";
  std::string error;
  EXPECT_FALSE(ReplaceWavFile(path.string(), {1, 2, 3}, 22050, &error));
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(Entries(), 0u);
}

TEST_F(WavFileTest, APathTakenByAFolderIsNotReplacedAndTheTempFileGoes) {
  const fs::path path = dir / "boom.wav";
  fs::create_directories(path / "inside");
  std::string error;
  EXPECT_FALSE(ReplaceWavFile(path.string(), {1, 2, 3}, 22050, &error));
  EXPECT_NE(error.find("cannot rename"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_directory(path / "inside"));
  // The one entry is the folder "boom.wav" itself; a temporary file left beside it would make two.
  EXPECT_EQ(Entries(), 1u);
}

}  // namespace
}  // namespace zeph
