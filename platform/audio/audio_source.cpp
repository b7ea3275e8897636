/*
 * Connects components to voices in the AudioSystem's mixer. A source holds the id of the voice it
 * last started, 0 for none, and Update pushes its fields to that voice. Listeners only report
 * their comings and goings, from which the system decides whether to mute. Stopping, querying and
 * teardown look the system up with findCtx and do nothing when it is absent.
 */
#include "platform/audio/audio_source.h"

#include "platform/audio/audio_system.h"
#include "platform/engine/world.h"

namespace zeph {

ZEPH_REFLECT(AudioSource, Component, clip, volume, loop, mute, playOnAwake)
ZEPH_REFLECT(AudioListener, Component)

AudioSystem* AudioSource::system() const { return &world().ctx<AudioSystem>(); }

void AudioSource::Play() {
  AudioSystem& audio = *system();
  if (voice_) audio.mixer().Stop(voice_);
  voice_ = 0;
  if (clip.empty()) return;
  // A muted source still gets a voice, at volume 0, so it keeps its place and can be unmuted
  // midway. An unreadable clip is null here, and the mixer answers 0.
  voice_ = audio.mixer().Play(audio.Clip(clip.path), mute ? 0.0f : volume, loop);
}

void AudioSource::Stop() {
  if (!voice_) return;
  if (AudioSystem* audio = world().findCtx<AudioSystem>()) audio->mixer().Stop(voice_);
  voice_ = 0;
}

bool AudioSource::isPlaying() const {
  if (!voice_) return false;
  AudioSystem* audio = world().findCtx<AudioSystem>();
  return audio && audio->mixer().IsPlaying(voice_);
}

double AudioSource::time() const {
  AudioSystem* audio = world().findCtx<AudioSystem>();
  return audio && voice_ ? audio->mixer().Position(voice_) : 0.0;
}

void AudioSource::OnEnable() {
  if (playOnAwake && !clip.empty()) Play();
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::Update() {
  // The id stays set after a clip runs out; the mixer then finds no such voice.
  if (!voice_) return;
  AudioSystem* audio = world().findCtx<AudioSystem>();
  if (!audio) return;
  audio->mixer().SetVolume(voice_, mute ? 0.0f : volume);
  audio->mixer().SetLoop(voice_, loop);
}

// ---------------------------------------------------------------- AudioListener

void AudioListener::Awake() {
  world().ctx<AudioSystem>().ListenerAdded();
  counted_ = true;
}

void AudioListener::OnEnable() { world().ctx<AudioSystem>().ListenerEnabled(true); }

void AudioListener::OnDisable() {
  if (AudioSystem* audio = world().findCtx<AudioSystem>()) audio->ListenerEnabled(false);
}

void AudioListener::OnDestroy() {
  // Keeps the listener count balanced when Awake did not run.
  if (!counted_) return;
  if (AudioSystem* audio = world().findCtx<AudioSystem>()) audio->ListenerRemoved();
  counted_ = false;
}

}  // namespace zeph
