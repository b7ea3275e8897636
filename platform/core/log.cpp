/*
 * Formats log lines and hands them to stderr and to the attached captures. Write holds the sink
 * mutex for the whole delivery and takes each capture's own mutex inside it, so lines reach the
 * console and the captures in one order. Readers of a capture take just its own mutex. Code that
 * needs both must lock the sink list first, as Write does.
 */
#include "platform/core/log.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace zeph {

namespace {

struct CaptureBuffer {
  mutable std::mutex mutex;
  std::vector<LogLine> lines;
};

// The process-wide sink list. Leaked on purpose so captures and late writes during static
// destruction never touch a destroyed mutex.
struct Sinks {
  std::mutex mutex;
  std::vector<CaptureBuffer*> captures;
  std::atomic<bool> console{true};
};

// The function-local static is initialised once, even when several threads log first at the same
// time.
Sinks& GetSinks() {
  static Sinks* sinks = new Sinks;
  return *sinks;
}

const char* Prefix(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "[info] ";
    case LogLevel::Warning: return "[warning] ";
    case LogLevel::Error: return "[error] ";
  }
  return "[info] ";
}

// "1234567.8" -> "1,234,568": the "#,#" pattern (whole number, thousands grouped).
std::string GroupThousands(const std::string& value) {
  char* end = nullptr;
  double d = std::strtod(value.c_str(), &end);
  // Text with anything left after the number, such as "12 px", counts as not a number.
  if (end == value.c_str() || *end != '\0') return value;  // not a number: leave as is
  long long n = std::llround(d);
  bool negative = n < 0;
  // Negating in unsigned arithmetic also works for the lowest long long, whose positive value does
  // not fit the signed type.
  unsigned long long u = negative ? 0ULL - static_cast<unsigned long long>(n) : n;
  if (u == 0) return "";  // "#,#" shows no digit for zero
  std::string digits = std::to_string(u), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where the digits left are a multiple of three: in "1234567" before the 2 (six
    // left) and before the 5 (three left).
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

}  // namespace

namespace detail {

// Scans the format once, left to right. Inserted arguments are not scanned again, so braces inside
// them stay as they are.
std::string FormatArgs(std::string_view format, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(format.size() + 16);
  size_t i = 0;
  while (i < format.size()) {
    char c = format[i];
    if (c == '{') {
      size_t j = i + 1;
      size_t index = 0;
      bool digits = false;
      // At most seven digits are read, which keeps index from overflowing; a longer number does
      // not reach its brace and is printed as text.
      while (j < format.size() && format[j] >= '0' && format[j] <= '9' && j - i < 8) {
        index = index * 10 + static_cast<size_t>(format[j] - '0');
        digits = true;
        ++j;
      }
      std::string_view style;  // the text after ":" in {0:#,#}
      if (digits && j < format.size() && format[j] == ':') {
        size_t close = format.find('}', j);
        // Without a closing brace j stays on the colon, so the test below fails and the text is
        // copied as written.
        if (close != std::string_view::npos) {
          style = format.substr(j + 1, close - j - 1);
          j = close;
        }
      }
      if (digits && j < format.size() && format[j] == '}' && index < args.size()) {
        out += style == "#,#" ? GroupThousands(args[index]) : args[index];
        i = j + 1;
        continue;
      }
    }
    // For a brace that opens no usable placeholder, just the brace is copied; what follows is read
    // again as ordinary text.
    out += c;
    ++i;
  }
  return out;
}

}  // namespace detail

// Deriving from CaptureBuffer lets the private State sit in the sink list, which knows only the
// base.
struct LogCapture::State : CaptureBuffer {};

namespace Log {

void Write(LogLevel level, std::string text) {
  Sinks& sinks = GetSinks();
  std::lock_guard lock(sinks.mutex);
  if (sinks.console.load(std::memory_order_relaxed)) {
    // The line goes out in one write under the lock, so lines from different threads do not mix.
    std::string line = Prefix(level) + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  for (CaptureBuffer* state : sinks.captures) {
    std::lock_guard stateLock(state->mutex);
    state->lines.push_back({level, text});
  }
}

// Takes no lock: the flag is atomic, and a line being written may still see the old value.
void SetConsole(bool enabled) { GetSinks().console.store(enabled); }

}  // namespace Log

LogCapture::LogCapture() : state_(new State) {
  Sinks& sinks = GetSinks();
  std::lock_guard lock(sinks.mutex);
  sinks.captures.push_back(state_);
}

LogCapture::~LogCapture() {
  {
    Sinks& sinks = GetSinks();
    std::lock_guard lock(sinks.mutex);
    // Unlinking needs the mutex that Write holds while it fills captures, so after this block no
    // writer can still reach the state, and deleting it is possible.
    sinks.captures.erase(std::remove(sinks.captures.begin(), sinks.captures.end(), state_),
                         sinks.captures.end());
  }
  delete state_;
}

std::vector<LogLine> LogCapture::lines() const {
  // The lock lasts until the returned copy is made, so callers get a stable snapshot.
  std::lock_guard lock(state_->mutex);
  return state_->lines;
}

bool LogCapture::Contains(std::string_view text) const { return Count(text) > 0; }

int LogCapture::Count(std::string_view text) const {
  std::lock_guard lock(state_->mutex);
  return static_cast<int>(std::count_if(state_->lines.begin(), state_->lines.end(), [&](const LogLine& l) {
    return l.text.find(text) != std::string::npos;
  }));
}

int LogCapture::Warnings() const {
  std::lock_guard lock(state_->mutex);
  return static_cast<int>(std::count_if(state_->lines.begin(), state_->lines.end(),
                                        [](const LogLine& l) { return l.level != LogLevel::Info; }));
}

void LogCapture::Clear() {
  std::lock_guard lock(state_->mutex);
  state_->lines.clear();
}

}  // namespace zeph
