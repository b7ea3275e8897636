// HTTPS requests on libcurl, run by one worker thread; each completion runs on the main thread
// through the queue. Only https URLs are accepted and the server's certificate is always checked.
#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/web/main_queue.h"

namespace zeph::web {

struct HttpResult {
  long status = 0;    // HTTP status; 0 when no reply came
  std::string body;
  std::string error;  // network or TLS error, or the HTTP status line of an error status
  bool ok() const { return error.empty(); }
};

class HttpsClient {
 public:
  HttpsClient(QueuePtr queue, TlsSettings tls);
  ~HttpsClient();  // drops pending requests (their completions never run) and joins the worker
  HttpsClient(const HttpsClient&) = delete;
  HttpsClient& operator=(const HttpsClient&) = delete;

  void Request(std::string method, std::string url, std::string body, std::vector<std::string> headers,
               std::function<void(const HttpResult&)> done);

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace zeph::web
