// Text to speech on espeak-ng, spoken on a worker thread; results come back on the thread that
// calls Poll() (the main thread), so callbacks never run concurrently with the game.
//
// libespeak-ng keeps one global state per process, so every SpeechEngine in the process (one per
// World) feeds the same worker thread; each engine's language, pitch and speed travel with its
// own utterances. The data folder is process-wide too: the first utterance starts espeak-ng with its
// engine's Options::dataPath, and an engine asking for another folder later gets an error.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zeph {

enum class SpeechOutput {
  Device,  // the sound card, through espeak-ng's own audio output
  Wav,     // samples handed back in the result (and written to Options::wavPath when set)
};

struct SpeechResult {
  uint64_t id = 0;       // as returned by Speak
  bool ok = false;
  bool cancelled = false;  // dropped by Stop() or the engine's destruction; not an error to show
  std::string error;       // why it failed, when !ok && !cancelled
  int sampleRate = 0;                 // Wav output
  std::vector<int16_t> samples;       // Wav output: 16-bit mono
};

class SpeechEngine {
 public:
  using Callback = std::function<void(const SpeechResult&)>;

  struct Options {
    SpeechOutput output = SpeechOutput::Device;
    std::string wavPath;   // Wav output: each utterance also overwrites this file
    std::string dataPath;  // espeak-ng data folder; empty for the installed one
  };

  SpeechEngine();
  explicit SpeechEngine(Options options);
  ~SpeechEngine();  // drops queued utterances; their callbacks never run
  SpeechEngine(const SpeechEngine&) = delete;
  SpeechEngine& operator=(const SpeechEngine&) = delete;

  // "UK" speaks British English (espeak voice "en-gb"), "US" American English ("en-us"), in any
  // letter case; any other name is looked up as an espeak-ng language ("de", "fr"). A language
  // with no voice fails each utterance with an error.
  void SetLanguage(std::string_view language);
  const std::string& language() const { return language_; }
  // 1 is the normal voice. Pitch maps linearly onto espeak's 0..100 (50 at 1); speed onto words a
  // minute (175 at 1), clamped to 80..450. Non-finite values are ignored.
  void SetPitch(float pitch);
  void SetSpeed(float speed);
  float pitch() const { return pitch_; }
  float speed() const { return speed_; }

  // Queues text (UTF-8). With flush, whatever this engine has queued or is speaking is dropped
  // first. done, when given, runs from Poll() exactly once: success, error or cancellation.
  // Without done, errors are logged as warnings from Poll().
  uint64_t Speak(std::string_view text, Callback done = {}, bool flush = false);
  // Drops this engine's queued utterances and cuts the current one short when espeak allows.
  void Stop();
  // Runs the callbacks of finished utterances on this thread; returns how many results it handled.
  int Poll();
  // True while an utterance of this engine is queued or being spoken.
  bool Busy() const;
  // Blocks until nothing of this engine is queued or speaking, at most timeout; true when idle.
  bool WaitIdle(std::chrono::milliseconds timeout) const;


 private:
  struct Shared;  // the process-wide worker
  struct Inbox;   // finished results waiting for Poll
  Options options_;
  std::string language_ = "US";
  float pitch_ = 1.0f;
  float speed_ = 1.0f;
  uint64_t owner_;
  Shared* worker_;  // process-wide, never destroyed
  std::shared_ptr<Inbox> inbox_;
  std::unordered_map<uint64_t, Callback> callbacks_;
};

// espeak-ng voice language for a game language code: "UK" -> "en-gb", "US" -> "en-us", other names
// lowercased; empty when the name holds anything but letters, digits and '-'.
std::string SpeechVoiceLanguage(std::string_view language);

}  // namespace zeph
