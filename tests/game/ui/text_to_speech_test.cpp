/*
 * Checks the path of an utterance from the TextToSpeech component through its speech object to the
 * engine, and the way errors come back. Make sets the engine options and creates the component,
 * Speak starts the work, and Settle waits for it and runs the frame that delivers the replies.
 * Most tests let the engine write a WAV file in a temporary folder, so they need no sound device.
 * Errors are provoked with a missing data folder, an unknown language or direct calls, then looked
 * for in the callback, the toast queue or the log.
 */
#include "game/ui/text_to_speech.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "game/ui/object_message.h"
#include "game/ui/speech_bridge.h"
#include "platform/core/log.h"
#include "platform/device/toast_queue.h"
#include "support/test_world.h"

namespace zeph {
namespace {

using namespace std::chrono_literals;

// A file that can't be opened gives an empty string, which fails the minimum size check in the
// voice test.
std::string ReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A "TTS" object whose speech object speaks as options say.
class TextToSpeechTest : public test::WorldTest {
 protected:
  // The options must be in the service before the frame runs, because the speech object is made in
  // that frame.
  void Make(SpeechEngine::Options options) {
    world.ctx<SpeechService>().options = std::move(options);
    tts = world.CreateGameObject("TTS")->AddComponent<TextToSpeech>();
    Frames(1);  // Start makes the speech object
  }
  SpeechEngine::Options Wav() {
    SpeechEngine::Options o;
    o.output = SpeechOutput::Wav;
    o.wavPath = (dir.path() / "speech.wav").string();
    return o;
  }
  // Lets the speech finish, then one frame delivers its replies.
  void Settle() {
    // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on to
    // its own checks.
    ASSERT_TRUE(tts->speechObject().WaitIdle(60s));
    Frames(1);
  }
  // Null when no toast is showing, so the tests check the pointer before they read the text.
  const std::string* toast() { return world.ctx<ToastQueue>().Current(world.time().realtimeAsDouble); }

  test::TempDir dir;
  TextToSpeech* tts = nullptr;
};

TEST_F(TextToSpeechTest, MakesItsSpeechObjectAtStartAndKeepsIt) {
  Make(Wav());
  EXPECT_EQ(world.ctx<SpeechService>().size(), 1u);
  SpeechBridge* first = &tts->speechObject();
  // A changed setting must go to the existing object; the address and the count of 1 show that no
  // second one is made.
  tts->SetPitch(1.2f);
  EXPECT_EQ(&tts->speechObject(), first);
  EXPECT_EQ(world.ctx<SpeechService>().size(), 1u);
}

TEST_F(TextToSpeechTest, UkAndUsPickDifferentVoices) {
  Make(Wav());
  std::vector<std::string> errors;
  std::string wav[2];
  const Locale locales[] = {Locale::UK, Locale::US};
  for (int i = 0; i < 2; ++i) {
    tts->SetLanguage(locales[i]);
    EXPECT_EQ(tts->Language(), locales[i]);
    EXPECT_EQ(tts->speechObject().language(), i == 0 ? "UK" : "US");
    tts->Speak("Return to Base. Our cargo ship has been destroyed!",
               [&](const std::string& e) { errors.push_back(e); });
    Settle();
    // Read before the next round, because both utterances go to the same path.
    wav[i] = ReadBytes(dir.path() / "speech.wav");
    // 44 bytes are the usual WAV header; 22050 bytes are half a second at 44100 bytes per second.
    EXPECT_GT(wav[i].size(), 44u + 22050u) << "at least half a second of speech";
  }
  // The message after << is evaluated only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_NE(wav[0], wav[1]) << "the British and the American voice sound different";
  EXPECT_EQ(toast(), nullptr);
}

TEST_F(TextToSpeechTest, SpeedAndPitchReachTheVoice) {
  Make(Wav());
  size_t bytes[2];
  const float speeds[] = {1.0f, 2.0f};
  for (int i = 0; i < 2; ++i) {
    tts->SetSpeed(speeds[i]);
    tts->Speak("Enemy carrier launching fighters", [](const std::string&) {});
    Settle();
    bytes[i] = ReadBytes(dir.path() / "speech.wav").size();
  }
  // Twice the speed would ideally halve the file. Three quarters leaves room: with 80000 bytes at
  // normal speed, the fast one must stay below 60000.
  EXPECT_LT(bytes[1], bytes[0] * 3 / 4) << "twice the speed is clearly shorter";
  tts->SetPitch(1.5f);
  EXPECT_FLOAT_EQ(tts->Pitch(), 1.5f);
  EXPECT_FLOAT_EQ(tts->speechObject().pitch(), 1.5f);
  // The speed set in the loop must survive the later change of pitch.
  EXPECT_FLOAT_EQ(tts->Speed(), 2.0f);
  EXPECT_FLOAT_EQ(tts->speechObject().speed(), 2.0f);
}

TEST_F(TextToSpeechTest, ErrorsReachTheCallbackOnTheMainThreadAndShowAsToasts) {
  SpeechEngine::Options broken = Wav();
  // This folder is never created, so the engine finds no voice data and the utterance fails.
  broken.dataPath = (dir.path() / "no-voices").string();
  Make(broken);
  const std::thread::id mainThread = std::this_thread::get_id();
  std::vector<std::string> errors;
  std::vector<std::thread::id> threads;
  tts->Speak("Return to Base", [&](const std::string& e) {
    errors.push_back(e);
    threads.push_back(std::this_thread::get_id());
  });
  // The engine is done here but the reply still waits for a frame. Settle would run that frame at
  // once and hide the difference.
  ASSERT_TRUE(tts->speechObject().WaitIdle(60s));
  EXPECT_TRUE(errors.empty()) << "nothing arrives between frames";
  Frames(1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("espeak-ng data not found"), std::string::npos) << errors[0];
  EXPECT_EQ(threads[0], mainThread);
  ASSERT_NE(toast(), nullptr);
  EXPECT_EQ(*toast(), errors[0]);
  Frames(3);
  EXPECT_EQ(errors.size(), 1u) << "reported once";
}

TEST_F(TextToSpeechTest, AnUnknownVoiceLanguageIsReportedThroughOnError) {
  Make(Wav());
  std::vector<std::string> errors;
  // The speech object takes any name; the utterance after it finds no voice.
  ASSERT_TRUE(tts->speechObject().Call("SetLang", {std::string("Klingon")}));
  tts->Speak("Qapla", [&](const std::string& e) { errors.push_back(e); });
  Settle();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Klingon"), std::string::npos) << errors[0];
  ASSERT_NE(toast(), nullptr);
  EXPECT_EQ(*toast(), errors[0]);
}

TEST_F(TextToSpeechTest, ALocaleOutsideUkAndUsIsReportedAndNotStored) {
  Make(Wav());
  std::vector<std::string> errors;
  // This utterance succeeds; it is here to store the callback that the SetLanguage error below is
  // reported to.
  tts->Speak("hello", [&](const std::string& e) { errors.push_back(e); });
  Settle();
  ASSERT_TRUE(errors.empty());
  tts->SetLanguage(Locale::US);
  tts->SetLanguage(static_cast<Locale>(7));
  EXPECT_EQ(tts->Language(), Locale::US);
  EXPECT_EQ(tts->speechObject().language(), "US");
  // No frame has run since SetLanguage, so this error is reported within the call, unlike those
  // from the engine.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Unsupported speech language 7");
  ASSERT_NE(toast(), nullptr);
  EXPECT_EQ(*toast(), "Unsupported speech language 7");
}

TEST_F(TextToSpeechTest, SpeakWithoutCallbackOnlyLogsItsErrors) {
  SpeechEngine::Options broken = Wav();
  broken.dataPath = (dir.path() / "no-voices").string();
  Make(broken);
  // Starts after Make, so only messages from the utterance are counted.
  LogCapture log;
  tts->Speak("flush and speak");
  Settle();
  EXPECT_EQ(log.Count("Speech failed"), 1);
  EXPECT_EQ(toast(), nullptr);
}

TEST_F(TextToSpeechTest, NoAudioDeviceIsAnErrorReportNotACrash) {
  SpeechEngine::Options device;
  device.output = SpeechOutput::Device;
  Make(device);
  std::vector<std::string> errors;
  tts->Speak("Is anybody listening?", [&](const std::string& e) { errors.push_back(e); });
  Settle();
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const bool soundPossible = std::filesystem::exists("/dev/snd") || std::getenv("PULSE_SERVER") ||
                             (runtime && std::filesystem::exists(std::string(runtime) + "/pulse/native"));
  // The result depends on the machine. Only a silent success where sound seems possible is
  // skipped; an error is checked on any machine, and a success without a sign of sound fails the
  // next line.
  if (soundPossible && errors.empty()) GTEST_SKIP() << "this machine has a sound card and spoke";
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_FALSE(errors[0].empty());
  ASSERT_NE(toast(), nullptr);
  EXPECT_EQ(*toast(), errors[0]);
}

TEST_F(TextToSpeechTest, OnErrorCallsTheStoredCallbackOnlyWithText) {
  Make(Wav());
  tts->OnError("before any callback");  // a toast only
  ASSERT_NE(toast(), nullptr);
  EXPECT_EQ(*toast(), "before any callback");
  std::vector<std::string> errors;
  tts->Speak("hi", [&](const std::string& e) { errors.push_back(e); });
  Settle();
  tts->OnError("");
  EXPECT_TRUE(errors.empty()) << "an empty report does not reach the callback";
  EXPECT_TRUE(SendObjectMessage(world, "TTS", "OnError", "sent by name"));
  // Comparing the whole list also shows that neither the first report nor the empty one was added
  // later.
  EXPECT_EQ(errors, std::vector<std::string>{"sent by name"});
}

TEST_F(TextToSpeechTest, TheSpeechObjectRefusesUnknownMembersAndBadArguments) {
  Make(Wav());
  SpeechBridge& s = tts->speechObject();
  LogCapture log;
  struct Case {
    const char* member;
    std::vector<BridgeValue> args;
  };
  // Each row is refused for its name or its arguments: SetLang, for example, fails with none and
  // with a number, though it takes a string.
  const Case calls[] = {
      {"SetLanguage", {std::string("UK")}},
      {"SetLang", {}},
      {"SetLang", {42}},
      {"TTSMEWithCallBack", {std::string("text"), std::string("TTS")}},
      {"speak", {std::string("text"), std::string("0")}},
      {"shutdown", {}},
  };
  for (const Case& c : calls) {
    SCOPED_TRACE(c.member);
    EXPECT_FALSE(s.Call(c.member, c.args));
  }
  EXPECT_FALSE(s.SetField("Volume", 1.0f));
  EXPECT_FALSE(s.SetField("Pitch", std::string("high")));
  EXPECT_TRUE(s.SetField("Pitch", 2));  // a whole number is a float here
  EXPECT_FLOAT_EQ(s.pitch(), 2.0f);
  // Six refused calls and two refused fields make 8; the accepted whole number adds no warning.
  EXPECT_EQ(log.Warnings(), 8);
  EXPECT_EQ(s.language(), "UK") << "the refused calls changed nothing";
}

TEST_F(TextToSpeechTest, AReplyToAMissingObjectIsDroppedWithAWarning) {
  Make(Wav());
  LogCapture log;
  EXPECT_FALSE(SendObjectMessage(world, "NoSuchObject", "OnError", "lost"));
  // Here the object exists but doesn't know the message, while the call above finds no object at
  // all. Both return false and warn once.
  EXPECT_FALSE(SendObjectMessage(world, "TTS", "OnSomethingElse", "ignored"));
  EXPECT_EQ(log.Warnings(), 2);
}

TEST_F(TextToSpeechTest, DestroyingTheComponentReleasesItsSpeechObject) {
  SpeechEngine::Options broken = Wav();
  broken.dataPath = (dir.path() / "no-voices").string();
  Make(broken);
  int calls = 0;
  tts->Speak("never reported", [&](const std::string&) { ++calls; });
  // Destroyed without waiting for the engine, so the utterance may still be in work. Its error
  // must not reach the callback in the frames that follow.
  world.DestroyImmediate(&tts->gameObject());
  EXPECT_EQ(world.ctx<SpeechService>().size(), 0u);
  Frames(5);
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace zeph
