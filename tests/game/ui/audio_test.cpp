/*
 * Checks sound from bytes to playback: WAV decoding, mixing, synthesised loops, and then sources,
 * listeners and menu music inside a test world. Clips for the mixer and source tests are built in
 * memory with one constant value, so that levels and times can be worked out by hand. The mixer
 * tests pull frames themselves with Mix or Advance, while the world tests let running frames move
 * playback on. The device tests set their environment variables before any output is opened,
 * because the driver is chosen at that moment.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "game/ui/audio_changer.h"
#include "game/ui/audio_manager.h"
#include "game/ui/music_loops.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/synth.h"
#include "platform/core/log.h"
#include "platform/device/wav.h"
#include "support/test_world.h"

namespace zeph {
namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer from getenv. The
    // separate flag tells a variable that was set to an empty string from one that was not set, so
    // the destructor restores the first and removes the second.
    if (const char* old = std::getenv(name)) saved_ = old, had_ = true;
    ::setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (had_)
      ::setenv(name_, saved_.c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the scope; string literals do.
  const char* name_;
  std::string saved_;
  bool had_ = false;
};

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A hand-made WAV: fmt fields as given, then data bytes.
std::string MakeWav(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, const std::string& data) {
  // WAV numbers are little-endian, so the low byte goes first whatever the host's order: 44100 is
  // 0xAC44 and becomes 44 AC 00 00.
  auto u16 = [](uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
  auto u32 = [](uint32_t v) { return std::string{char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24)}; };
  // The fifth and sixth values are derived: bytes per second and bytes per frame. Mono 16-bit at
  // 44100 gives 88200 and 2. The fields add up to 16 bytes.
  std::string fmt = u16(format) + u16(channels) + u32(rate) + u32(rate * channels * bits / 8) +
                    u16(uint16_t(channels * bits / 8)) + u16(bits);
  // The RIFF size written below counts from "WAVE" on, without the eight bytes before it. The
  // samples start at byte 44: 12 for RIFF, 24 for the fmt chunk and 8 for the data chunk's header.
  std::string body = "WAVE" + std::string("fmt ") + u32(uint32_t(fmt.size())) + fmt + "data" +
                     u32(uint32_t(data.size())) + data;
  return "RIFF" + u32(uint32_t(body.size())) + body;
}

// The length is in frames, so a stereo clip holds twice as many samples. With equal samples,
// interpolating between neighbours changes nothing, and a test sees only the effect of gain and
// timing.
std::shared_ptr<AudioClip> Constant(int frames, int rate, int16_t value, int channels = 1) {
  auto c = std::make_shared<AudioClip>();
  c->sampleRate = rate;
  c->channels = channels;
  c->samples.assign(size_t(frames) * channels, value);
  return c;
}

// ---------------------------------------------------------------- clips

TEST(WavDecodeTest, ReadsWhatTheSpeechWriterWrites) {
  // Both ends of the 16-bit range are included, so a scaling or sign error in either direction
  // shows up.
  std::vector<int16_t> samples = {0, 1000, -1000, 32767, -32768, 7};
  AudioClip clip;
  ASSERT_TRUE(DecodeWav(Bytes(EncodeWav(samples, 22050)), clip));
  EXPECT_EQ(clip.sampleRate, 22050);
  EXPECT_EQ(clip.channels, 1);
  EXPECT_EQ(clip.samples, samples);
}

TEST(WavDecodeTest, ConvertsOtherSampleFormatsTo16Bits) {
  struct Case {
    const char* what;
    uint16_t format, channels, bits;
    std::string data;
    std::vector<int16_t> expect;
  };
  float half = 0.5f, minusOne = -1.0f;
  std::string floats(8, '\0');
  std::memcpy(floats.data(), &half, 4);
  std::memcpy(floats.data() + 4, &minusOne, 4);
  // 8-bit samples are unsigned with silence at 128: 255 gives 127 << 8, 0 gives -32768 and 192
  // gives 64 << 8. The 24-bit sample is 0x332211, low byte first, and loses its lowest byte.
  // Floats scale by 32767 and truncate: 0.5 gives 16383.5 and so 16383, while -1 gives -32767.
  const Case cases[] = {
      {"8-bit stereo", 1, 2, 8, std::string{char(128), char(255), char(0), char(192)}, {0, 127 << 8, -32768, 64 << 8}},
      {"24-bit", 1, 1, 24, std::string{char(0x11), char(0x22), char(0x33)}, {0x3322}},
      {"float", 3, 1, 32, floats, {16383, -32767}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AudioClip clip;
    AudioLoadResult r = DecodeWav(MakeWav(c.format, c.channels, 44100, c.bits, c.data), clip);
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(clip.channels, c.channels);
    EXPECT_EQ(clip.samples, c.expect);
  }
}

TEST(WavDecodeTest, RefusesWhatItCannotPlay) {
  const std::string pcm(4, '\0');
  // The cut at 36 bytes keeps the 12-byte RIFF header and the 24-byte fmt chunk and ends just
  // before "data". The cases after it have a complete layout with one or two fmt values out of
  // range.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"not RIFF", "RIFX" + std::string(40, '\0')},
      {"no data chunk", MakeWav(1, 1, 44100, 16, pcm).substr(0, 36)},
      {"three channels", MakeWav(1, 3, 44100, 16, pcm)},
      {"12 bits", MakeWav(1, 1, 44100, 12, pcm)},
      {"compressed", MakeWav(2, 1, 44100, 4, pcm)},
      {"absurd rate", MakeWav(1, 1, 12, 16, pcm)},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    AudioClip clip;
    // A marker value that a failed decode must not overwrite.
    clip.sampleRate = 123;
    AudioLoadResult r = DecodeWav(bytes, clip);
    EXPECT_FALSE(r);
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(clip.sampleRate, 123) << "the clip is left alone";
  }
}

// ---------------------------------------------------------------- mixer

TEST(AudioMixerTest, MixesResampledAtTheVoiceVolume) {
  AudioMixer mixer(44100);
  // 16384 is half of full scale, and half volume makes it 0.25. At half the output rate, 64 output
  // frames use up 32 clip frames.
  auto id = mixer.Play(Constant(1000, 22050, 16384), 0.5f, false);
  ASSERT_NE(id, 0u);
  // Output is interleaved stereo, two floats per frame; the mono clip has to reach both channels.
  std::vector<float> out(2 * 64);
  mixer.Mix(out.data(), 64);
  for (float v : out) EXPECT_NEAR(v, 0.25f, 1e-4f);
  EXPECT_NEAR(mixer.Position(id), 32.0 / 22050, 1e-9) << "half a clip frame per output frame";
}

TEST(AudioMixerTest, AClipEndsAfterItsLengthUnlessItLoops) {
  AudioMixer mixer(44100);
  auto once = mixer.Play(Constant(100, 22050, 8000), 1, false);  // 200 output frames
  auto looped = mixer.Play(Constant(100, 22050, 8000), 1, true);
  std::vector<float> out(2 * 150);
  mixer.Mix(out.data(), 150);
  EXPECT_TRUE(mixer.IsPlaying(once));
  // 250 output frames have now passed. The single voice ended at 200, while the looped one has
  // read 125 clip frames and stands near frame 25 of its second round.
  mixer.Mix(out.data(), 100);
  EXPECT_FALSE(mixer.IsPlaying(once));
  EXPECT_TRUE(mixer.IsPlaying(looped));
  EXPECT_LT(mixer.Position(looped), 100.0 / 22050) << "wrapped around";
  mixer.Stop(looped);
  // The buffer still holds sound from the earlier calls, so zeros here show that Mix overwrites it
  // instead of adding to it.
  mixer.Mix(out.data(), 150);
  for (float v : out) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(mixer.voiceCount(), 0u);
}

TEST(AudioMixerTest, AdvancingWithoutADeviceKeepsTime) {
  AudioMixer mixer(48000);
  auto id = mixer.Play(Constant(48000, 48000, 1), 1, false);
  mixer.Advance(24000);
  EXPECT_NEAR(mixer.Position(id), 0.5, 1e-9);
  // 24000 + 24001 is one frame more than the clip's 48000, enough to end it.
  mixer.Advance(24001);
  EXPECT_FALSE(mixer.IsPlaying(id));
  EXPECT_EQ(mixer.Play(nullptr, 1, true), 0u) << "no clip, no voice";
  EXPECT_EQ(mixer.Play(std::make_shared<AudioClip>(), 1, true), 0u) << "an empty clip is no voice";
}

TEST(AudioMixerTest, MasterGainMutes) {
  AudioMixer mixer(22050);
  mixer.Play(Constant(100, 22050, 16384, 2), 1, true);
  mixer.SetMasterGain(0);
  // Filled with ones, so that the zeros below must have been written by Mix.
  std::vector<float> out(2 * 10, 1.0f);
  mixer.Mix(out.data(), 10);
  for (float v : out) EXPECT_EQ(v, 0.0f);
}

// ---------------------------------------------------------------- synthesis

TEST(SynthTest, RendersTheSameLoopEveryTimeWithinFullScale) {
  // Each note gives its start and length in seconds before its frequency. The kick is rendered
  // with frequency 0, so it must not depend on having a pitch.
  std::vector<SynthNote> notes = {{0, 0.5, MidiFrequency(57), 1, Instrument::Pad},
                                  {0.25, 0.1, 0, 1, Instrument::Kick},
                                  {0.5, 0.2, MidiFrequency(69), 1, Instrument::Pluck}};
  auto a = RenderLoop(notes, 1.0, 8000);
  auto b = RenderLoop(notes, 1.0, 8000);
  ASSERT_EQ(a.size(), 8000u);
  EXPECT_EQ(a, b);
  int peak = 0;
  for (int16_t v : a) peak = std::max(peak, std::abs(int(v)));
  // The loudest sample sits at 0.8 of full scale, about 26213, even though the notes add up; the 2
  // allows for rounding.
  EXPECT_NEAR(peak, int(0.8 * 32767), 2);
  // MIDI note 69 is the A at 440 Hz. Note 57 is twelve semitones lower, one octave, which halves
  // the frequency.
  EXPECT_NEAR(MidiFrequency(69), 440.0f, 1e-3f);
  EXPECT_NEAR(MidiFrequency(57), 220.0f, 1e-3f);
}

TEST(SynthTest, ANoteRunningPastTheEndContinuesAtTheStart) {
  // The note runs from 0.9 s to 1.2 s in a loop of 1 s, so its last 0.2 s belong at the start.
  auto s = RenderLoop({{0.9, 0.3, 440, 1, Instrument::Lead}}, 1.0, 8000);
  double early = 0;
  for (int i = 0; i < 800; ++i) early += std::abs(s[i]);  // the first 0.1 s
  EXPECT_GT(early / 800, 1000.0) << "the loop is seamless";
  double middle = 0;
  // Samples 3000 to 4999 cover 0.375 s to 0.625 s, well after the wrapped tail and before the
  // note, so they must be exactly zero.
  for (int i = 3000; i < 5000; ++i) middle += std::abs(s[i]);
  EXPECT_EQ(middle, 0.0);
}

TEST(MusicLoopsTest, EveryLoopIsMusicAndTheBuildRenderedItIntoTheAssets) {
  const std::filesystem::path folder = std::filesystem::path(ZEPH_SOURCE_DIR) / "assets" / "audio";
  for (const std::string& name : MusicLoopNames()) {
    SCOPED_TRACE(name);
    MusicLoop loop = RenderMusicLoop(name);
    ASSERT_EQ(loop.name, name);
    EXPECT_GE(loop.seconds, 7.0);
    EXPECT_EQ(loop.samples.size(), size_t(loop.seconds * loop.sampleRate));
    double energy = 0;
    for (int16_t v : loop.samples) energy += double(v) * v;
    // This is the root mean square, so a few loud samples in an otherwise silent loop would not be
    // enough.
    EXPECT_GT(std::sqrt(energy / loop.samples.size()), 1000.0) << "not silence";
    AudioClip file;
    // The asset must match a fresh render sample for sample. After a change to the synthesis or a
    // loop's notes, this fails until the WAV files are rendered again.
    AudioLoadResult r = LoadWavFile((folder / (name + ".wav")).string(), file);
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(file.samples, loop.samples);
  }
  EXPECT_TRUE(RenderMusicLoop("no such loop").samples.empty());
}

// ---------------------------------------------------------------- sources and the game's music

class AudioWorldTest : public test::WorldTest {
 protected:
  AudioSystem& audio() { return world.ctx<AudioSystem>(); }
};

TEST_F(AudioWorldTest, AHeadlessWorldPlaysSilentlyInRealTime) {
  EXPECT_EQ(audio().output(), nullptr);
  audio().AddClip("audio/tone.wav", Constant(44100, 44100, 1000));
  auto* source = world.CreateGameObject("Speaker")->AddComponent<AudioSource>();
  source->clip = {"audio/tone.wav"};
  source->Play();
  EXPECT_TRUE(source->isPlaying());
  // Zero scale stops game time, so any progress below comes from unscaled time.
  world.time().timeScale = 0;  // music goes on in the pause menu
  world.RunSeconds(0.5f, 0.05f);
  // The tolerance allows for one 0.05 s step more or less.
  EXPECT_NEAR(source->time(), 0.5, 0.06);
  EXPECT_TRUE(source->isPlaying());
  // This makes 1.1 s in total, past the end of the one-second clip.
  world.RunSeconds(0.6f, 0.05f);
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioWorldTest, DisablingASourceStopsIt) {
  audio().AddClip("audio/tone.wav", Constant(44100, 44100, 1000));
  GameObject* go = world.CreateGameObject("Speaker");
  // The object stays inactive until the clip and loop flag are set; otherwise playOnAwake would
  // act on a source without a clip.
  go->SetActive(false);
  auto* source = go->AddComponent<AudioSource>();
  source->clip = {"audio/tone.wav"};
  source->loop = true;
  go->SetActive(true);  // playOnAwake
  EXPECT_TRUE(source->isPlaying());
  go->SetActive(false);
  EXPECT_FALSE(source->isPlaying());
  // The voice is gone from the mixer, not merely silent.
  EXPECT_EQ(audio().mixer().voiceCount(), 0u);
}

TEST_F(AudioWorldTest, AClipThatCannotBeReadPlaysNothingWithOneWarning) {
  LogCapture log;
  auto* source = world.CreateGameObject("Speaker")->AddComponent<AudioSource>();
  // The repeated path shows that a second failure of the same file is not logged again. The last
  // path climbs out of the asset folder and has a warning of its own.
  for (const char* path : {"audio/missing.wav", "audio/missing.wav", "../../etc/passwd"}) {
    source->clip = {path};
    source->Play();
    EXPECT_FALSE(source->isPlaying());
  }
  EXPECT_EQ(log.Count("audio/missing.wav"), 1);
  EXPECT_EQ(log.Count("may not leave the asset folder"), 1);
}

TEST_F(AudioWorldTest, ListenersMuteWhenNoneIsEnabled) {
  EXPECT_FALSE(audio().muted()) << "no listener at all: everything is heard";
  auto* player = world.CreateGameObject("PlayerCamera")->AddComponent<AudioListener>();
  auto* menu = world.CreateGameObject("GUICamera")->AddComponent<AudioListener>();
  menu->SetEnabled(false);
  EXPECT_FALSE(audio().muted());
  player->SetEnabled(false);
  EXPECT_TRUE(audio().muted());
  menu->SetEnabled(true);
  EXPECT_FALSE(audio().muted());
  // Only the disabled listener is left now, which mutes. Once that is destroyed too, there is no
  // listener at all and sound is heard again.
  world.DestroyImmediate(&menu->gameObject());
  EXPECT_TRUE(audio().muted());
  world.DestroyImmediate(&player->gameObject());
  EXPECT_FALSE(audio().muted());
}

// The menu music as a scene has it: a manager with its source, panels with changers.
class MenuMusicTest : public AudioWorldTest {
 protected:
  void SetUp() override {
    GameObject* root = world.CreateGameObject("StartCanvas");
    source = root->AddComponent<AudioSource>();
    // Keeps the source quiet until ChangeAudio is called, so each test decides what plays first.
    source->playOnAwake = false;
    source->loop = true;
    manager = root->AddComponent<AudioManager>();
    manager->introSounds = {{"audio/menu_theme.wav"}, {"audio/level_map.wav"}, {"audio/battle_theme.wav"}};
    panel = world.CreateGameObject("LevelSelectPanel");
    panel->transform().SetParent(&root->transform());
    // Hidden before the changer is added, so that the changer first acts when a test shows the
    // panel.
    panel->SetActive(false);
    panel->AddComponent<AudioChanger>()->audioIndex = 1;
  }
  AudioSource* source = nullptr;
  AudioManager* manager = nullptr;
  GameObject* panel = nullptr;
};

TEST_F(MenuMusicTest, ShowingAPanelSwitchesTheMusic) {
  manager->ChangeAudio(0);
  EXPECT_EQ(source->clip.path, "audio/menu_theme.wav");
  ASSERT_TRUE(source->isPlaying()) << "the rendered loop is in assets/audio";
  panel->SetActive(true);
  EXPECT_EQ(source->clip.path, "audio/level_map.wav");
  EXPECT_TRUE(source->isPlaying());
  // No frame has run since the switch, so the position must be exactly zero.
  EXPECT_EQ(source->time(), 0.0) << "from the start";
  EXPECT_EQ(audio().mixer().voiceCount(), 1u) << "one music voice at a time";
  world.RunSeconds(20, 0.1f);
  EXPECT_TRUE(source->isPlaying()) << "the music loops";
}

TEST_F(MenuMusicTest, AnIndexOutsideTheClipsIsRefused) {
  // 2 is the last valid index of three clips. The capture starts after this call, so the two
  // warnings can only come from the refused ones, which also leave the current music playing.
  manager->ChangeAudio(2);
  LogCapture log;
  manager->ChangeAudio(3);
  manager->ChangeAudio(-1);
  EXPECT_EQ(log.Warnings(), 2);
  EXPECT_EQ(source->clip.path, "audio/battle_theme.wav");
  EXPECT_TRUE(source->isPlaying());
}

TEST_F(MenuMusicTest, WithoutASourceNothingHappens) {
  // Removes only the component; its object and the manager live on. The fixture's source pointer
  // must not be used after this.
  world.DestroyImmediate(source);
  manager->ChangeAudio(1);
  panel->SetActive(true);
  EXPECT_EQ(audio().mixer().voiceCount(), 0u);
}

// ---------------------------------------------------------------- the sound card

TEST(AudioDeviceTest, AWindowedWorldWithoutASoundCardPlaysSilently) {
  // Set before the world exists, because SDL reads the driver name when its audio starts.
  ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
  ScopedEnv audioOn("ZEPH_AUDIO", "on");
  {
    World::Options o = test::TestOptions();
    // A headless world has no output in any case; this makes the world try to open one, so that
    // the failure path runs.
    o.headless = false;
    World world(o);
    World::Scope scope(world);
    // Must exist before the first request for the AudioSystem below, where the single warning is
    // expected.
    LogCapture log;
    AudioSystem& audio = world.ctx<AudioSystem>();
    EXPECT_EQ(audio.output(), nullptr);
    EXPECT_FALSE(audio.outputError().empty());
    EXPECT_EQ(log.Count("No audio output"), 1);
    audio.AddClip("audio/tone.wav", Constant(4410, 44100, 1000));
    auto* source = world.CreateGameObject("Speaker")->AddComponent<AudioSource>();
    source->clip = {"audio/tone.wav"};
    source->Play();
    world.RunSeconds(0.2f);
    EXPECT_FALSE(source->isPlaying()) << "the 0.1 s clip ran out on the virtual clock";
  }
}

TEST(AudioDeviceTest, SdlsDummyDriverOpensAndClosesCleanly) {
  ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  {
    // Declared before the output, so it is destroyed after it; the device may draw on the mixer
    // for as long as it is open.
    AudioMixer mixer;
    mixer.Play(Constant(100, 44100, 1000), 1, true);
    std::string error;
    auto out = OpenAudioOutput(mixer, error);
    if (!out) GTEST_SKIP() << "SDL has no dummy driver here: " << error;
    EXPECT_GT(out->sampleRate(), 0);
    // The device may settle on a rate of its own, and the mixer has to follow it or clips would
    // play at the wrong speed.
    EXPECT_EQ(mixer.outputRate(), out->sampleRate());
    EXPECT_EQ(out->deviceName(), "dummy");
  }
}

}  // namespace
}  // namespace zeph
