/*
 * Checks a web address and hands it to a separately running program. OpenUrl filters the address
 * with IsOpenableUrl, then calls the launcher, by default LaunchDetached. That finds the program
 * on PATH, forks twice and learns through a pipe whether the exec worked, so true means the
 * program started, not that a page opened.
 */
#include "platform/device/open_url.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/core/log.h"

namespace zeph {

namespace {

bool UrlChar(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // strchr also matches the terminating zero of its string, so a zero byte has to be ruled out
  // separately.
  return std::strchr("-._~:/?#[]@!$&'()*+,;=%", c) != nullptr && c != '\0';
}

// Only s is folded to lower case, so prefix must be given in lower case.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Printable form for the log: anything unexpected shows as '?'.
std::string ForLog(std::string_view url) {
  std::string out;
  for (unsigned char c : url.substr(0, 200)) out += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
  if (url.size() > 200) out += "...";
  return out;
}

std::string FindOnPath(const std::string& name) {
  // A name holding a slash is taken as a path and PATH is not searched.
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : "";
  const char* path = std::getenv("PATH");
  std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    // An empty PATH entry stands for the current directory, as in a shell.
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

}  // namespace

bool IsOpenableUrl(std::string_view url) {
  if (url.size() > 8192) return false;
  size_t schemeLength;
  if (StartsWithNoCase(url, "https://")) schemeLength = 8;
  else if (StartsWithNoCase(url, "http://")) schemeLength = 7;
  else return false;
  for (unsigned char c : url)
    if (!UrlChar(c)) return false;
  std::string_view rest = url.substr(schemeLength);
  size_t hostEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, hostEnd);
  size_t at = authority.rfind('@');
  std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
  return !host.empty() && host[0] != ':';
}

bool LaunchDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::string program = FindOnPath(argv[0]);
  if (program.empty()) return false;
  // Built before the fork: in a process with several threads the child may not allocate memory
  // safely. The pointers borrow from argv, which outlives both uses.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // The grandchild reports a failed exec through this pipe; a successful exec closes it.
  int report[2];
  // Close-on-exec makes a successful exec close the grandchild's write end, which the parent sees
  // as end of file.
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
  pid_t child = ::fork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return false;
  }
  if (child == 0) {
    // Double fork, so the program is adopted by init and never left as our zombie.
    ::close(report[0]);
    ::setsid();
    pid_t grandchild = ::fork();
    if (grandchild == 0) {
      int devnull = ::open("/dev/null", O_RDONLY);
      if (devnull >= 0) ::dup2(devnull, 0);
      ::execv(program.c_str(), args.data());
      int err = errno;
      ssize_t ignored = ::write(report[1], &err, sizeof err);
      (void)ignored;
      ::_exit(127);
    }
    ::_exit(grandchild < 0 ? 1 : 0);
  }
  ::close(report[1]);
  int status = 0;
  // Only the short-lived middle process is reaped here, so this wait does not last as long as the
  // program runs.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int err = 0;
  ssize_t n;
  // Returns once no write end is left open, which is why the parent closed its own first. Zero
  // bytes mean the exec went through; an errno arriving means it failed.
  do n = ::read(report[0], &err, sizeof err);
  while (n < 0 && errno == EINTR);
  ::close(report[0]);
  // The exit status is needed too: when the second fork fails the pipe is also empty, but the
  // middle process exits with 1.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

bool OpenUrl(std::string_view url, const Launcher& launcher) {
  if (!IsOpenableUrl(url)) {
    Log::Warning("Not opening \"{0}\": only plain http:// and https:// addresses are opened", ForLog(url));
    return false;
  }
  if (!launcher || !launcher({"xdg-open", std::string(url)})) {
    Log::Warning("Could not open {0}: xdg-open is not available", ForLog(url));
    return false;
  }
  return true;
}

}  // namespace zeph
