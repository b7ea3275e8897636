// The device's local clock as the environment reads it. The World holds the clock in use
// (LocalClockSource); the system clock by default, a fixed time in tests and screenshots.
#pragma once

#include <memory>
#include <string_view>

namespace zeph {

class World;

struct LocalClockTime {
  int hour = 0;       // 0..23
  int minute = 0;     // 0..59
  int second = 0;     // 0..59
  int dayOfYear = 1;  // 1..366, 1 January is 1
};

class LocalClock {
 public:
  virtual ~LocalClock() = default;
  virtual LocalClockTime Now() const = 0;
};

// The operating system's local time zone and date.
class SystemLocalClock : public LocalClock {
 public:
  LocalClockTime Now() const override;
};

// Always the same time.
class FixedLocalClock : public LocalClock {
 public:
  explicit FixedLocalClock(LocalClockTime t) : time_(t) {}
  LocalClockTime Now() const override { return time_; }
  void Set(LocalClockTime t) { time_ = t; }

 private:
  LocalClockTime time_;
};

// The clock of one World (world.ctx<LocalClockSource>()).
struct LocalClockSource {
  std::shared_ptr<const LocalClock> clock;
  const LocalClock& get();
  static LocalClockSource& of(World& world);
  static void Use(World& world, std::shared_ptr<const LocalClock> clock);
};

// "HH:MM[:SS][@DAY]" (day of year 1..366, default 1) into a time; false when malformed or out of
// range.
bool ParseLocalClockTime(std::string_view text, LocalClockTime& out);

}  // namespace zeph
