// A small note synthesiser for music made in code: a few instruments, notes on a timeline,
// rendered into a seamless mono loop (a note that runs past the end continues at the start).
// Deterministic: the same notes give the same samples on every machine.
#pragma once

#include <cstdint>
#include <vector>

namespace zeph {

enum class Instrument {
  Pad,    // soft, slow swell, held for the note's length
  Pluck,  // bright attack, quick decay
  Bass,   // round low tone
  Lead,   // hollow, a little vibrato
  Kick,   // falling-pitch drum
  Snare,  // noise burst with a body
  Hat,    // short high noise
};

struct SynthNote {
  double start = 0;   // seconds from the loop's start
  double length = 0;  // seconds held
  float frequency = 440;  // ignored by the drums
  float gain = 1;
  Instrument instrument = Instrument::Pad;
};

// Equal temperament, A4 (MIDI 69) = 440 Hz.
float MidiFrequency(int midiNote);

// Mixes the notes into seconds of 16-bit mono sound, peak-normalised to 80 % of full scale.
std::vector<int16_t> RenderLoop(const std::vector<SynthNote>& notes, double seconds, int sampleRate);

}  // namespace zeph
