/*
 * Forwards speech requests by member name to one SpeechBridge, which the World's SpeechService
 * owns and tts_ only borrows. The speaking and setting methods get it through speechObject(),
 * which creates it on first need; OnDestroy hands it back. A failed utterance started with a
 * callback returns as an "OnError" message through ReceiveMessage to OnError, which calls
 * callback_ and queues a toast.
 */
#include "game/ui/text_to_speech.h"

#include "game/ui/speech_bridge.h"
#include "platform/core/log.h"
#include "platform/device/toast_queue.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"

namespace zeph {

ZEPH_REFLECT(TextToSpeech, Component)

void TextToSpeech::Start() { speechObject(); }

void TextToSpeech::OnDestroy() {
  if (tts_) {
    // The lookup may yield no service, and then there is nothing to release.
    if (SpeechService* service = world().findCtx<SpeechService>()) service->Release(tts_);
    tts_ = nullptr;
  }
}

SpeechBridge& TextToSpeech::speechObject() {
  if (!tts_) tts_ = world().ctx<SpeechService>().Create();
  return *tts_;
}

void TextToSpeech::Speak(const std::string& toSay, ErrorCallback callback) {
  SpeechBridge& tts = speechObject();
  Log::Info("Speaking \"{0}\"", toSay);
  callback_ = std::move(callback);
  // The reply is addressed by the object's name as read here, so the object must keep that name
  // until the utterance ends.
  tts.Call("TTSMEWithCallBack", {toSay, gameObject().name(), std::string("OnError")});
}

void TextToSpeech::Speak(const std::string& toSay) {
  // The bridge accepts the queue mode only as an int; 0 makes it flush. The empty third value
  // fills a parameter it ignores.
  speechObject().Call("speak", {toSay, 0, std::monostate{}});
}

void TextToSpeech::SetLanguage(Locale locale) {
  SpeechBridge& tts = speechObject();
  // A refused locale leaves language_ and the voice as they were.
  if (locale != Locale::UK && locale != Locale::US) {
    OnError("Unsupported speech language " + std::to_string(static_cast<int>(locale)));
    return;
  }
  language_ = locale;
  tts.Call("SetLang", {std::string(locale == Locale::UK ? "UK" : "US")});
}

void TextToSpeech::SetPitch(float p) {
  SpeechBridge& tts = speechObject();
  pitch_ = p;
  tts.SetField("Pitch", p);
}

void TextToSpeech::SetSpeed(float s) {
  SpeechBridge& tts = speechObject();
  speed_ = s;
  tts.SetField("Speed", s);
}

void TextToSpeech::OnError(const std::string& error) {
  if (callback_ && !error.empty()) callback_(error);
  ShowToast(error);
}

void TextToSpeech::ShowToast(const std::string& message) {
  // On the desktop the toast surface always exists: the World's queue, drawn by the front-end.
  world().ctx<ToastQueue>().Show(message, world().time().realtimeAsDouble);
}

bool TextToSpeech::ReceiveMessage(std::string_view method, const std::string& argument) {
  if (method != "OnError") return false;
  OnError(argument);
  return true;
}

}  // namespace zeph
