// Opening a web page in the user's browser.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zeph {

// True for an http:// or https:// URL (scheme in any case) with a host, at most 8 KiB, made only of
// the characters a URL may hold unescaped (RFC 3986): no spaces, control characters, quotes,
// backslashes or non-ASCII bytes.
bool IsOpenableUrl(std::string_view url);

// Starts a program with exactly these arguments: argv[0] is found on PATH and run directly, never
// through a shell, in the background (it is not waited for). False when it cannot be started.
using Launcher = std::function<bool(const std::vector<std::string>& argv)>;
bool LaunchDetached(const std::vector<std::string>& argv);

// Hands url to "xdg-open" as a single argument. False, with a warning, for a URL that is not
// openable or when the launcher fails (xdg-open missing). Tests pass their own launcher.
bool OpenUrl(std::string_view url, const Launcher& launcher = LaunchDetached);

}  // namespace zeph
