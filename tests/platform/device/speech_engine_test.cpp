/*
 * Runs the speech engine end to end with real synthesis. Speak queues a request, WaitIdle blocks
 * until the queued work is done, and Poll then delivers the results on the calling thread; without
 * Poll no callback runs. Most tests use WAV output, which needs no sound card and returns the
 * samples for inspection. Language problems surface in the result, not when the language is set.
 */
#include "platform/device/speech_engine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/core/log.h"

namespace zeph {
namespace {

using namespace std::chrono_literals;

// Root mean square, a measure of loudness. Squares are summed as doubles because an int would
// overflow after a few loud samples; an empty clip counts as 0 and avoids dividing by zero.
double Rms(const std::vector<int16_t>& s) {
  double e = 0;
  for (int16_t v : s) e += double(v) * v;
  return s.empty() ? 0 : std::sqrt(e / s.size());
}

SpeechEngine::Options WavOptions(std::string path = {}) {
  SpeechEngine::Options o;
  o.output = SpeechOutput::Wav;
  o.wavPath = std::move(path);
  return o;
}

// Speaks text and returns the one result its callback received.
SpeechResult SpeakAndWait(SpeechEngine& engine, std::string_view text) {
  std::vector<SpeechResult> got;
  engine.Speak(text, [&](const SpeechResult& r) { got.push_back(r); });
  // The callback writes to the local vector, so the request is finished and polled before this
  // function returns.
  EXPECT_TRUE(engine.WaitIdle(60s));
  engine.Poll();
  // A fatal assertion cannot be used in a function that returns a value, so the return below copes
  // with an empty list.
  EXPECT_EQ(got.size(), 1u);
  return got.empty() ? SpeechResult{} : got[0];
}

TEST(SpeechEngineTest, UsAndUkVoicesProduceSpeechInAWavFile) {
  std::string path = (std::filesystem::temp_directory_path() / ("zeph-speech-" + std::to_string(::getpid()) + ".wav")).string();
  SpeechEngine engine(WavOptions(path));
  std::vector<int16_t> bySpeaker[2];
  const char* languages[] = {"US", "UK"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(languages[i]);
    // Both languages write to the same path, so the file is read back within each pass, before the
    // next one replaces it.
    engine.SetLanguage(languages[i]);
    SpeechResult r = SpeakAndWait(engine, "Our cargo ship has been destroyed! Return to base.");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.sampleRate, 22050);
    EXPECT_GT(r.samples.size(), 22050u / 2) << "at least half a second of speech";
    EXPECT_GT(Rms(r.samples), 500.0) << "not silence";
    // The file holds the same samples behind a 44-byte PCM header.
    std::ifstream in(path, std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    // Each sample takes two bytes in a single channel: 22050 samples, one second, make 44144 bytes
    // with the header.
    ASSERT_EQ(bytes.size(), 44 + 2 * r.samples.size());
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(bytes.substr(36, 4), "data");
    int16_t first;
    // Copied bytewise because the string's buffer is not an int16_t object. WAV samples are
    // little-endian, so the comparison expects a host of the same byte order.
    std::memcpy(&first, bytes.data() + 44, 2);
    EXPECT_EQ(first, r.samples[0]);
    bySpeaker[i] = r.samples;
  }
  EXPECT_NE(bySpeaker[0], bySpeaker[1]) << "British and American voices differ";
  std::filesystem::remove(path);
}

TEST(SpeechEngineTest, SpeedChangesTheLengthAndCallbacksRunInPoll) {
  SpeechEngine engine(WavOptions());
  engine.SetLanguage("us");
  std::thread::id callbackThread;
  std::vector<size_t> lengths;
  for (float speed : {1.0f, 2.0f}) {
    // Both requests are queued before any result is read, so each must keep the speed that was set
    // when it was spoken.
    engine.SetSpeed(speed);
    engine.Speak("The carrier is launching fighters", [&](const SpeechResult& r) {
      callbackThread = std::this_thread::get_id();
      lengths.push_back(r.samples.size());
    });
  }
  ASSERT_TRUE(engine.WaitIdle(60s));
  // WaitIdle waits for the synthesis only; finished results stay queued until Poll.
  EXPECT_TRUE(lengths.empty()) << "nothing runs before Poll";
  EXPECT_EQ(engine.Poll(), 2);
  EXPECT_EQ(callbackThread, std::this_thread::get_id());
  ASSERT_EQ(lengths.size(), 2u);
  // Exactly half is not expected; the limit of 0.75 leaves room for pauses and rounding.
  EXPECT_LT(lengths[1], lengths[0] * 0.75) << "double speed is clearly shorter";
  EXPECT_EQ(engine.Poll(), 0);
}

TEST(SpeechEngineTest, UnknownLanguageReportsAnErrorThroughPoll) {
  SpeechEngine engine(WavOptions());
  for (const char* language : {"Klingon", "en gb; rm -rf /", ""}) {
    SCOPED_TRACE(language);
    engine.SetLanguage(language);
    // Setting a bad language does not fail by itself; the next request carries the error.
    SpeechResult r = SpeakAndWait(engine, "hello");
    EXPECT_FALSE(r.ok);
    // Failure and cancellation are separate outcomes, and a caller can tell them apart.
    EXPECT_FALSE(r.cancelled);
    EXPECT_NE(r.error.find("language"), std::string::npos) << r.error;
  }
  engine.SetLanguage("UK");  // and the engine still speaks afterwards
  EXPECT_TRUE(SpeakAndWait(engine, "hello").ok);
}

TEST(SpeechEngineTest, MissingVoiceDataIsAnError) {
  SpeechEngine::Options o = WavOptions();
  o.dataPath = "/nonexistent/espeak-ng-data";
  SpeechEngine broken(o);
  SpeechResult r = SpeakAndWait(broken, "hello");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("/nonexistent/espeak-ng-data"), std::string::npos) << r.error;
  // Created while the broken engine still exists: one engine's bad data path must not carry over
  // to another.
  SpeechEngine fine(WavOptions());
  EXPECT_TRUE(SpeakAndWait(fine, "hello").ok);
}

TEST(SpeechEngineTest, ErrorsWithoutCallbackAreLogged) {
  Log::SetConsole(false);
  LogCapture log;
  SpeechEngine engine(WavOptions());
  engine.SetLanguage("xx-nowhere");
  engine.Speak("hello");
  ASSERT_TRUE(engine.WaitIdle(60s));
  // Poll counts results, including one that has no callback; its error goes to the log instead of
  // being lost.
  EXPECT_EQ(engine.Poll(), 1);
  EXPECT_TRUE(log.Contains("Speech failed"));
  Log::SetConsole(true);
}

TEST(SpeechEngineTest, StopAndFlushCancelQueuedSpeechExactlyOnce) {
  SpeechEngine engine(WavOptions());
  std::vector<SpeechResult> got;
  auto record = [&](const SpeechResult& r) { got.push_back(r); };
  for (int i = 0; i < 5; ++i) engine.Speak("This is a rather long announcement number " + std::to_string(i), record);
  engine.Stop();
  // Flush drops whatever is still waiting, but this request itself must be spoken.
  uint64_t last = engine.Speak("after the stop", record, /*flush=*/true);
  ASSERT_TRUE(engine.WaitIdle(60s));
  engine.Poll();
  // Five queued requests and the flushed one: each gives one result, whether it was spoken or
  // cancelled.
  ASSERT_EQ(got.size(), 6u);
  int cancelled = 0;
  for (const SpeechResult& r : got) {
    if (r.cancelled) {
      ++cancelled;
      EXPECT_FALSE(r.ok);
      EXPECT_TRUE(r.samples.empty());
    }
  }
  // How many are cancelled depends on timing, since some may finish before Stop, so only one is
  // required.
  EXPECT_GE(cancelled, 1);
  EXPECT_EQ(got.back().id, last);
  EXPECT_TRUE(got.back().ok) << got.back().error;
}

TEST(SpeechEngineTest, DestroyingAnEngineWithQueuedSpeechIsSafe) {
  SpeechEngine keeper(WavOptions());
  {
    SpeechEngine doomed(WavOptions());
    // The engine goes out of scope without a Poll, so its callbacks must be dropped, not run by
    // the destructor.
    for (int i = 0; i < 3; ++i) doomed.Speak("never heard", [](const SpeechResult&) { FAIL() << "callback after destruction"; });
  }
  // Destroying one engine must leave another, created earlier, able to speak.
  EXPECT_TRUE(SpeakAndWait(keeper, "still here").ok);
}

TEST(SpeechEngineTest, DeviceOutputAnswersThroughTheCallback) {
  // Without a sound card this is an error report; with one, the words are spoken. Either way the
  // callback runs once and nothing crashes.
  SpeechEngine engine;
  SpeechResult r = SpeakAndWait(engine, "ok");
  if (!r.ok) {
    EXPECT_FALSE(r.error.empty());
  }
  // With device output the samples are not handed back, whether speaking worked or not.
  EXPECT_TRUE(r.samples.empty());
}

TEST(SpeechVoiceLanguageTest, MapsGameCodes) {
  EXPECT_EQ(SpeechVoiceLanguage("UK"), "en-gb");
  EXPECT_EQ(SpeechVoiceLanguage("US"), "en-us");
  EXPECT_EQ(SpeechVoiceLanguage("uk"), "en-gb");
  // Codes are matched without regard to case, and other plain letter codes are just lowercased. An
  // underscore or a space makes the code invalid and gives an empty string.
  EXPECT_EQ(SpeechVoiceLanguage("De"), "de");
  EXPECT_EQ(SpeechVoiceLanguage("en_GB"), "");
  EXPECT_EQ(SpeechVoiceLanguage("a b"), "");
}

}  // namespace
}  // namespace zeph
