/*
 * Works out memory size and processor count for the machine. Detect passes the text of
 * /proc/meminfo to ParseMemTotalMB, whose -1 means no usable figure and sends Detect on to
 * sysconf. If that fails too the memory is 0, so a caller of Detect never sees -1.
 */
#include "platform/device/device_info.h"

#include <unistd.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <thread>

namespace zeph {

int DeviceInfo::ParseMemTotalMB(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.substr(0, 9) != "MemTotal:") continue;
    line.remove_prefix(9);
    size_t digits = line.find_first_not_of(" \t");
    // A label with nothing after it is malformed, so the search ends here and later lines are not
    // tried.
    if (digits == std::string_view::npos) return -1;
    line.remove_prefix(digits);
    long long kb = 0;
    auto [p, ec] = std::from_chars(line.data(), line.data() + line.size(), kb);
    if (ec != std::errc() || kb < 0) return -1;
    std::string_view unit = line.substr(static_cast<size_t>(p - line.data()));
    size_t u = unit.find_first_not_of(" \t");
    unit = u == std::string_view::npos ? std::string_view() : unit.substr(u);
    if (unit.substr(0, 2) != "kB") return -1;
    // Whole MiB, rounded down: 8039556 / 1024 = 7851.13 gives 7851.
    return static_cast<int>(kb / 1024);
  }
  return -1;
}

DeviceInfo::DeviceInfo(int systemMemoryMB, int processorCount)
    : memoryMB_(systemMemoryMB), processors_(processorCount < 1 ? 1 : processorCount) {}

DeviceInfo DeviceInfo::Detect() {
  int memory = -1;
  std::ifstream in("/proc/meminfo");
  if (in) {
    std::stringstream s;
    s << in.rdbuf();
    memory = ParseMemTotalMB(s.str());
  }
  if (memory < 0) {
    long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    // Widened before multiplying so a 32-bit long cannot overflow; the shift by 20 turns bytes
    // into MiB.
    memory = pages > 0 && pageSize > 0 ? static_cast<int>((static_cast<long long>(pages) * pageSize) >> 20) : 0;
  }
  long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  // hardware_concurrency may return 0; the constructor raises that to 1.
  int processors = online > 0 ? static_cast<int>(online) : static_cast<int>(std::thread::hardware_concurrency());
  return DeviceInfo(memory, processors);
}

}  // namespace zeph
