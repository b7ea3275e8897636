#include "game/ai/announce.h"

#include "game/ui/system_message.h"
#include "game/ui/text_to_speech.h"
#include "platform/core/log.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"

namespace zeph {

void ShowMessage(const std::string& text) {
  if (SystemMessage* box = SystemMessage::Instance()) box->UpdateText(text);
}

void SpeakLine(World& world, const std::string& text) {
  GameObject* go = world.Find("TTS");
  auto* tts = go ? go->GetComponent<TextToSpeech>() : nullptr;
  if (!tts) return;
  // The speech component shows every error report as a toast itself; the handler only logs it.
  tts->Speak(text, [](const std::string& error) { Log::Warning("Speech failed: {0}", error); });
}

}  // namespace zeph
