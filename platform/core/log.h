// Console log with numbered placeholders: Log::Info("Player Count = {0}", n).
// Lines go to stderr and to every attached sink (tests read them through LogCapture).
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zeph {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
  LogLevel level;
  std::string text;
};

namespace detail {
std::string FormatArgs(std::string_view format, const std::vector<std::string>& args);
template <class T>
std::string ToLogString(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return v ? "True" : "False";
  } else if constexpr (std::is_convertible_v<T, std::string_view>) {
    return std::string(std::string_view(v));
  } else {
    std::ostringstream s;
    s << v;
    return s.str();
  }
}
}  // namespace detail

// Replaces "{0}", "{1}", ... with the arguments; a placeholder without an argument stays as written.
// "{0:#,#}" shows a number as a whole number with thousands grouped ("1,234,567"); other
// format specifiers are ignored and the argument is shown as is.
template <class... Args>
std::string Format(std::string_view format, const Args&... args) {
  return detail::FormatArgs(format, {detail::ToLogString(args)...});
}

namespace Log {
void Write(LogLevel level, std::string text);
template <class... Args>
void Info(std::string_view format, const Args&... args) {
  Write(LogLevel::Info, Format(format, args...));
}
template <class... Args>
void Warning(std::string_view format, const Args&... args) {
  Write(LogLevel::Warning, Format(format, args...));
}
template <class... Args>
void Error(std::string_view format, const Args&... args) {
  Write(LogLevel::Error, Format(format, args...));
}
// Console output on or off (tests and benchmarks may silence it; sinks still receive lines).
void SetConsole(bool enabled);
}  // namespace Log

// Collects every line written on any thread while it lives. Thread-safe.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> lines() const;
  bool Contains(std::string_view text) const;  // any line containing text
  int Count(std::string_view text) const;      // lines containing text
  int Warnings() const;                        // warning and error lines
  void Clear();

 private:
  struct State;
  State* state_;
};

}  // namespace zeph
