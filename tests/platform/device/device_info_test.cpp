/*
 * Checks how total memory is read from meminfo text, and that detected hardware figures agree with
 * the system's own and can be overridden.
 */
#include "platform/device/device_info.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace zeph {
namespace {

TEST(DeviceInfoTest, ParsesMemTotal) {
  struct Case { const char* text; int mb; };
  // Kilobytes are divided by 1024 and rounded down: 717823 gives 700, one short of 701. A missing
  // entry, a non-number or a unit other than kB gives -1.
  const Case cases[] = {
      {"MemTotal:        8039556 kB\nMemFree:  100 kB\n", 7851},
      {"MemFree:  100 kB\nMemTotal: 716800 kB\n", 700},
      {"MemTotal: 717823 kB", 700},
      {"MemTotal: 1023 kB\n", 0},
      {"MemFree: 100 kB\n", -1},
      {"MemTotal: lots\n", -1},
      {"MemTotal: 1000 MB\n", -1},
      {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(DeviceInfo::ParseMemTotalMB(c.text), c.mb) << c.text;
}

TEST(DeviceInfoTest, DetectsThisMachineAndCanPoseAsAnother) {
  DeviceInfo info = DeviceInfo::Detect();
  // Widened before multiplying, so the byte count does not overflow where long has 32 bits.
  long long physical = (static_cast<long long>(::sysconf(_SC_PHYS_PAGES)) * ::sysconf(_SC_PAGESIZE)) >> 20;
  EXPECT_GT(info.systemMemorySize(), 0);
  EXPECT_NEAR(info.systemMemorySize(), physical, physical * 0.02 + 1);
  EXPECT_EQ(info.processorCount(), ::sysconf(_SC_NPROCESSORS_ONLN));

  info.OverrideSystemMemorySize(700);
  info.OverrideProcessorCount(0);
  EXPECT_EQ(info.systemMemorySize(), 700);
  // An override of 0 processors is raised to 1.
  EXPECT_EQ(info.processorCount(), 1);
  EXPECT_EQ(DeviceInfo(700, 4).systemMemorySize(), 700);
}

}  // namespace
}  // namespace zeph
