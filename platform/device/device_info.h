// What the game reads about the machine: memory size and processor count (the quality rule).
#pragma once

#include <string_view>

namespace zeph {

class DeviceInfo {
 public:
  // Reads the machine: MemTotal of /proc/meminfo (physical pages times page size when that file
  // is unreadable), and the online processor count.
  static DeviceInfo Detect();
  DeviceInfo(int systemMemoryMB, int processorCount);

  int systemMemorySize() const { return memoryMB_; }  // megabytes (MiB)
  int processorCount() const { return processors_; }  // at least 1

  // Tests and tools pose as another machine (say exactly 700 MB).
  void OverrideSystemMemorySize(int megabytes) { memoryMB_ = megabytes; }
  void OverrideProcessorCount(int count) { processors_ = count < 1 ? 1 : count; }

  // "MemTotal:  8039556 kB" -> 7851; -1 when the line is missing or malformed.
  static int ParseMemTotalMB(std::string_view procMeminfo);

 private:
  int memoryMB_;
  int processors_;
};

}  // namespace zeph
