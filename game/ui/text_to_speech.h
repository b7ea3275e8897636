// TextToSpeech: the game's side of spoken announcements and toasts. It drives the phone's speech
// object (SpeechBridge, made on first use and kept) by member name and takes its error reports
// as the message "OnError", addressed to this component's object by name (the scene names it "TTS").
// Toasts go to the World's ToastQueue, which the front-end draws.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "game/ui/object_message.h"
#include "platform/engine/component.h"
#include "platform/engine/reflect.h"

namespace zeph {

class SpeechBridge;

enum class Locale { UK = 0, US = 1 };
ZEPH_ENUM(Locale, UK, US)

class TextToSpeech : public Component, public MessageReceiver {
 public:
  using ErrorCallback = std::function<void(const std::string& error)>;

  void Start() override;
  void OnDestroy() override;

  // Speaks toSay; a failure is reported to callback (kept until the next Speak with a callback)
  // and shown as a toast.
  void Speak(const std::string& toSay, ErrorCallback callback);
  // Speaks toSay at once, dropping what is still queued; failures are only logged.
  void Speak(const std::string& toSay);

  // Stored values; the setters pass them to the speech object. A locale other than UK or US is
  // reported through OnError.
  Locale Language() const { return language_; }
  float Pitch() const { return pitch_; }
  float Speed() const { return speed_; }
  void SetLanguage(Locale locale);
  void SetPitch(float p);
  void SetSpeed(float s);

  // The speech object's error report: the stored callback gets a non-empty error; every report
  // is shown as a toast.
  void OnError(const std::string& error);
  // A short toast over the game.
  void ShowToast(const std::string& message);

  bool ReceiveMessage(std::string_view method, const std::string& argument) override;

  // The speech object, made on demand.
  SpeechBridge& speechObject();

 private:
  SpeechBridge* tts_ = nullptr;  // owned by the World's SpeechService
  Locale language_ = Locale::UK;
  float pitch_ = 1;
  float speed_ = 1;
  ErrorCallback callback_;
};

}  // namespace zeph
