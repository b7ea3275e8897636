/*
 * Supplies a World's local time from a replaceable clock, and parses a time from text. Readers go
 * through LocalClockSource, which creates the system clock on the first get() unless Use has set
 * another.
 */
#include "game/world/local_clock.h"

#include <charconv>
#include <ctime>

#include "platform/engine/world.h"

namespace zeph {

LocalClockTime SystemLocalClock::Now() const {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // A leap second can be reported as 60, so it is capped at 59; tm_yday counts from 0, hence the
  // added 1.
  return {tm.tm_hour, tm.tm_min, tm.tm_sec > 59 ? 59 : tm.tm_sec, tm.tm_yday + 1};
}

const LocalClock& LocalClockSource::get() {
  if (!clock) clock = std::make_shared<SystemLocalClock>();
  return *clock;
}

LocalClockSource& LocalClockSource::of(World& world) { return world.ctx<LocalClockSource>(); }

void LocalClockSource::Use(World& world, std::shared_ptr<const LocalClock> clock) {
  of(world).clock = std::move(clock);
}

namespace {

// Consumes the digits it reads only on success; out may be overwritten even when the range check
// fails.
bool Number(std::string_view& text, int& out, int lo, int hi) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, out);
  if (ec != std::errc() || p == text.data() || out < lo || out > hi) return false;
  text.remove_prefix(static_cast<size_t>(p - text.data()));
  return true;
}

bool Take(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

// Parses into a local copy, so out is unchanged on failure. "6:30@45" gives 6:30:00 on day 45;
// leftover text is refused.
bool ParseLocalClockTime(std::string_view text, LocalClockTime& out) {
  LocalClockTime t;
  if (!Number(text, t.hour, 0, 23) || !Take(text, ':') || !Number(text, t.minute, 0, 59)) return false;
  if (Take(text, ':') && !Number(text, t.second, 0, 59)) return false;
  if (Take(text, '@') && !Number(text, t.dayOfYear, 1, 366)) return false;
  if (!text.empty()) return false;
  out = t;
  return true;
}

}  // namespace zeph
