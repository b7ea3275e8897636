#include "game/ui/speech_bridge.h"

#include <algorithm>

#include "game/ui/object_message.h"
#include "platform/core/log.h"
#include "platform/engine/world.h"

namespace zeph {

namespace {

const std::string* AsString(const BridgeValue& v) { return std::get_if<std::string>(&v); }

bool AsFloat(const BridgeValue& v, float& out) {
  if (auto* f = std::get_if<float>(&v)) return out = *f, true;
  if (auto* i = std::get_if<int>(&v)) return out = static_cast<float>(*i), true;
  return false;
}

bool Refuse(std::string_view what, std::string_view member) {
  Log::Warning("Speech object: {0} \"{1}\"", std::string(what), std::string(member));
  return false;
}

}  // namespace

SpeechBridge::SpeechBridge(SpeechEngine::Options options, MessageSender send)
    : engine_(std::move(options)), send_(std::move(send)) {
  // The game's first locale is UK; start with the voice it expects.
  engine_.SetLanguage("UK");
}

bool SpeechBridge::Call(std::string_view method, const std::vector<BridgeValue>& args) {
  if (method == "SetLang") {
    if (args.size() != 1 || !AsString(args[0])) return Refuse("bad arguments to", method);
    engine_.SetLanguage(*AsString(args[0]));
    return true;
  }
  if (method == "TTSMEWithCallBack") {
    if (args.size() != 3 || !AsString(args[0]) || !AsString(args[1]) || !AsString(args[2]))
      return Refuse("bad arguments to", method);
    SpeakWithCallback(*AsString(args[0]), *AsString(args[1]), *AsString(args[2]));
    return true;
  }
  if (method == "speak") {
    // text, queue mode (0 flush, 1 add), and a parameter bundle the stand-in has no use for.
    if (args.size() < 2 || args.size() > 3 || !AsString(args[0]) || !std::holds_alternative<int>(args[1]))
      return Refuse("bad arguments to", method);
    engine_.Speak(*AsString(args[0]), {}, std::get<int>(args[1]) == 0);
    return true;
  }
  return Refuse("no method", method);
}

bool SpeechBridge::SetField(std::string_view field, const BridgeValue& value) {
  float f = 0;
  if (field == "Pitch" || field == "Speed") {
    if (!AsFloat(value, f)) return Refuse("bad value for field", field);
    if (field == "Pitch")
      engine_.SetPitch(f);
    else
      engine_.SetSpeed(f);
    return true;
  }
  return Refuse("no field", field);
}

void SpeechBridge::SpeakWithCallback(const std::string& text, const std::string& objectName,
                                     const std::string& method) {
  engine_.Speak(text, [this, objectName, method](const SpeechResult& r) {
    if (r.ok || r.cancelled) return;
    if (send_) send_(objectName, method, r.error);
  });
}

int SpeechBridge::Poll() { return engine_.Poll(); }

// ---------------------------------------------------------------- SpeechService

SpeechService::SpeechService(World& world) : world_(world) {
  // A headless run has no one to listen: synthesise so the errors are real, but play nothing.
  if (world.options().headless) options.output = SpeechOutput::Wav;
}

SpeechService::~SpeechService() = default;

SpeechBridge* SpeechService::Create() {
  World* world = &world_;
  bridges_.push_back(std::make_unique<SpeechBridge>(
      options, [world](const std::string& objectName, const std::string& method, const std::string& argument) {
        SendObjectMessage(*world, objectName, method, argument);
      }));
  return bridges_.back().get();
}

void SpeechService::Release(SpeechBridge* bridge) {
  std::erase_if(bridges_, [bridge](const std::unique_ptr<SpeechBridge>& b) { return b.get() == bridge; });
}

void SpeechService::OnFrameStart(World&) {
  // A reply may release a speech object (its component destroyed on the spot is deferred, but be
  // safe): walk a copy of the list.
  std::vector<SpeechBridge*> live;
  live.reserve(bridges_.size());
  for (auto& b : bridges_) live.push_back(b.get());
  for (SpeechBridge* b : live) {
    if (std::any_of(bridges_.begin(), bridges_.end(), [b](auto& p) { return p.get() == b; })) b->Poll();
  }
}

}  // namespace zeph
