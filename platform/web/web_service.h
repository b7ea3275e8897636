// WebService: the World's HTTPS client and the queue every web completion comes back through;
// it drains the queue at frame start, so handlers run on the main thread between frames and
// the frame loop never waits for the network.
#pragma once

#include <memory>

#include "platform/engine/frame_order.h"
#include "platform/engine/world_system.h"
#include "platform/web/https_client.h"
#include "platform/web/main_queue.h"

namespace zeph::web {

class WebService : public WorldSystem {
 public:
  WebService() : queue_(std::make_shared<MainThreadQueue>()) {}
  int order() const override { return frame_order::kWebService; }
  void OnFrameStart(World&) override { queue_->Drain(); }

  const QueuePtr& queue() const { return queue_; }
  const TlsSettings& tls() const { return tls_; }
  // Takes effect for clients made after the call (the HTTPS client is remade).
  void SetTls(TlsSettings tls) {
    tls_ = std::move(tls);
    https_.reset();
  }
  HttpsClient& https() {
    if (!https_) https_ = std::make_unique<HttpsClient>(queue_, tls_);
    return *https_;
  }

 private:
  QueuePtr queue_;
  TlsSettings tls_;
  std::unique_ptr<HttpsClient> https_;
};

}  // namespace zeph::web
