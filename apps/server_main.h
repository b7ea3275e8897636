// What the server programs' main() share: a command line whose settings may also come from a
// file, and the stop signals, taken on the main thread by sigwait.
#pragma once

#include <signal.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <optional>

namespace zeph::apps {

// Adds --config (one 'key = value' per line; a misspelt key is an error, not ignored) and
// --dump-config, lets addOptions add the program's own flags, and parses. Returns the exit code
// when the program is done (help, a usage error, a dump of the settings); nothing when it runs.
template <class AddOptions>
std::optional<int> ParseServerCommandLine(CLI::App& app, int argc, char** argv, int okCode, int usageCode,
                                          AddOptions&& addOptions) {
  app.set_config("--config", "", "settings file: one 'key = value' per line, keys as the flags without '--'");
  app.allow_config_extras(CLI::config_extras_mode::error);
  bool dump = false;
  app.add_flag("--dump-config", dump, "print the settings as a config file and exit")->configurable(false);
  addOptions(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? okCode : usageCode;
  }
  if (dump) {
    std::cout << app.config_to_str(true, false);
    return okCode;
  }
  return std::nullopt;
}

// Blocks SIGTERM and SIGINT in this thread and every thread started after it, so they reach
// WaitForStopSignal and never a handler on a worker thread; a closed peer socket is no signal.
inline sigset_t BlockStopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  return signals;
}

// Waits for SIGTERM or SIGINT; returns its name for the log.
inline const char* WaitForStopSignal(const sigset_t& signals) {
  int sig = 0;
  sigwait(&signals, &sig);
  return sig == SIGTERM ? "SIGTERM" : "SIGINT";
}

}  // namespace zeph::apps
