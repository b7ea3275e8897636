// The phone's speech component as the game addresses it: members called by name, speech on
// espeak-ng (platform/device), failures sent back to a scene object's method on the main thread.
//
//   method "SetLang"(string)                          "UK" British, "US" American English voice;
//                                                     another name fails the utterances after it
//   field  "Pitch", "Speed" (float)                   1 is the normal voice
//   method "TTSMEWithCallBack"(text, object, method)  speaks; an error is sent as object.method(error)
//   method "speak"(text, int queueMode, none)         speaks; 0 flushes what is queued, 1 appends;
//                                                     errors are logged
//
// SpeechService (one per World) makes the speech objects and polls them at the start of every
// frame, so replies reach the game between frames like any other message.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/device/speech_engine.h"
#include "platform/engine/frame_order.h"
#include "platform/engine/world_system.h"

namespace zeph {

class World;

// An argument or field value of the speech object: none (null), text, a whole number or a float.
using BridgeValue = std::variant<std::monostate, std::string, int, float>;

class SpeechBridge {
 public:
  // Delivers method(argument) to the scene object named objectName (main thread).
  using MessageSender = std::function<void(const std::string& objectName, const std::string& method,
                                           const std::string& argument)>;

  SpeechBridge(SpeechEngine::Options options, MessageSender send);
  SpeechBridge(const SpeechBridge&) = delete;
  SpeechBridge& operator=(const SpeechBridge&) = delete;

  // False, with a warning, for an unknown member or arguments of the wrong kind or count.
  bool Call(std::string_view method, const std::vector<BridgeValue>& args);
  bool SetField(std::string_view field, const BridgeValue& value);

  // Runs on the main thread: sends the errors of finished utterances; returns how many finished.
  int Poll();

  const std::string& language() const { return engine_.language(); }
  float pitch() const { return engine_.pitch(); }
  float speed() const { return engine_.speed(); }
  bool Busy() const { return engine_.Busy(); }
  bool WaitIdle(std::chrono::milliseconds timeout) const { return engine_.WaitIdle(timeout); }

 private:
  void SpeakWithCallback(const std::string& text, const std::string& objectName,
                         const std::string& method);
  SpeechEngine engine_;
  MessageSender send_;
};

class SpeechService : public WorldSystem {
 public:
  explicit SpeechService(World& world);
  ~SpeechService() override;

  // How speech objects made from now on speak: the sound card in a windowed World, silent
  // synthesis (nothing played, nothing written) in a headless one. Tests set their own.
  SpeechEngine::Options options;

  // A new speech object whose error reports go to this World's scene objects; kept until Release.
  SpeechBridge* Create();
  void Release(SpeechBridge* bridge);
  size_t size() const { return bridges_.size(); }

  int order() const override { return frame_order::kSpeechService; }
  void OnFrameStart(World& world) override;

 private:
  World& world_;
  std::vector<std::unique_ptr<SpeechBridge>> bridges_;
};

}  // namespace zeph
