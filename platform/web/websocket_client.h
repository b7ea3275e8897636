// A secure WebSocket client on Boost.Beast with its own I/O thread. Connect, send and close never
// block; every handler runs on the main thread through the queue, and none runs after the
// client is destroyed. The server's certificate is checked against the platform's roots (plus
// the extra trusted certificate) and the URL's host name.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/web/main_queue.h"

namespace zeph::web {

class WebSocketClient {
 public:
  struct Handlers {
    std::function<void()> onOpen;
    std::function<void(const std::string&)> onMessage;  // text and binary frames, as bytes
    std::function<void(const std::string&)> onError;
    std::function<void()> onClose;  // once, after a failed attempt too
  };
  WebSocketClient(QueuePtr queue, TlsSettings tls, Handlers handlers);
  ~WebSocketClient();
  WebSocketClient(const WebSocketClient&) = delete;
  WebSocketClient& operator=(const WebSocketClient&) = delete;

  // url: wss://host[:port][/path]. A URL that does not parse reports an error and a close.
  void Connect(const std::string& url);
  bool open() const;  // as the main thread last heard
  void Send(std::string text);  // dropped unless open
  void Close();

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// wss://host[:port][/path] split; false when it is not such a URL.
bool ParseWssUrl(const std::string& url, std::string* host, std::string* port, std::string* path);

}  // namespace zeph::web
