// Completions of network work done on other threads, run on the main thread when it drains the
// queue (WebService does at frame start). Held by shared_ptr so a worker may outlive its owner.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zeph::web {

class MainThreadQueue {
 public:
  void Post(std::function<void()> fn) {
    std::lock_guard lock(mu_);
    pending_.push_back(std::move(fn));
  }
  // Runs what was posted so far; what those post runs at the next drain.
  size_t Drain() {
    std::vector<std::function<void()>> now;
    {
      std::lock_guard lock(mu_);
      now.swap(pending_);
    }
    for (auto& fn : now) fn();
    return now.size();
  }

 private:
  std::mutex mu_;
  std::vector<std::function<void()>> pending_;
};

using QueuePtr = std::shared_ptr<MainThreadQueue>;

// Certificate checks of every TLS connection: the platform's trusted roots, plus one extra
// certificate (PEM file) when named, e.g. the certificate of a privately run master server.
struct TlsSettings {
  std::string extraTrustedCertFile;
  long timeoutMs = 10000;  // a request or connection attempt fails after this
};

}  // namespace zeph::web
