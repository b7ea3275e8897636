/*
 * Writes three pieces of music as lists of timed notes and renders the one asked for into samples.
 * Each builder returns its notes and reports the loop length through its parameter;
 * RenderMusicLoop passes both to RenderLoop. Start times and lengths are in seconds from the
 * loop's beginning, and pitches are MIDI numbers that Add turns into frequencies. The notes are
 * grouped by chord and voice, not sorted by time.
 */
#include "game/ui/music_loops.h"

#include "platform/audio/synth.h"

namespace zeph {

namespace {

using Notes = std::vector<SynthNote>;

void Add(Notes& n, double start, double length, int midi, float gain, Instrument i) {
  n.push_back(SynthNote{start, length, MidiFrequency(midi), gain, i});
}

void Drum(Notes& n, double start, float gain, Instrument i) { n.push_back(SynthNote{start, 0.05, 0, gain, i}); }

// Slow minor pads under a rising arpeggio: the start menu. Am F C G, 4 s each.
Notes MenuTheme(double& seconds) {
  Notes n;
  const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}};
  const int roots[4] = {45, 41, 36, 43};
  const double bar = 4.0;
  for (int c = 0; c < 4; ++c) {
    const double t0 = c * bar;
    // The pad stops 0.2 s before the bar ends, leaving a short gap before the next chord.
    for (int k : chords[c]) Add(n, t0, bar - 0.2, k, 0.5f, Instrument::Pad);
    Add(n, t0, bar - 0.4, roots[c], 0.6f, Instrument::Bass);
    for (int s = 0; s < 8; ++s) {
      // Walks up the chord, repeats it an octave higher, then starts again below. With the octave
      // added on the next line, the first bar plays 69, 72, 76, 81, 84, 88, 69, 72.
      const int note = chords[c][s % 3] + (s >= 3 && s < 6 ? 12 : 0);
      Add(n, t0 + s * 0.5, 0.3, note + 12, 0.35f, Instrument::Pluck);
    }
  }
  seconds = 4 * bar;
  return n;
}

// Brighter major arpeggios with a soft pulse: the level map. C G Am F at 100 bpm.
Notes LevelMap(double& seconds) {
  Notes n;
  // 0.6 s per beat, so the 16 beats last 9.6 s.
  const double beat = 60.0 / 100.0;
  const int chords[4][3] = {{60, 64, 67}, {55, 59, 62}, {57, 60, 64}, {53, 57, 60}};
  const int roots[4] = {36, 43, 45, 41};
  for (int c = 0; c < 4; ++c) {
    const double t0 = c * 4 * beat;
    for (int k : chords[c]) Add(n, t0, 4 * beat - 0.1, k, 0.35f, Instrument::Pad);
    for (int b = 0; b < 4; ++b) {
      Add(n, t0 + b * beat, beat * 0.8, roots[c], 0.5f, Instrument::Bass);
      Drum(n, t0 + b * beat, 0.35f, Instrument::Kick);
      // The hat falls half a beat after each kick.
      Drum(n, t0 + b * beat + beat / 2, 0.25f, Instrument::Hat);
    }
    for (int s = 0; s < 16; ++s) {
      static const int pattern[] = {0, 1, 2, 1};
      // Sixteen steps of a quarter beat, the second half an octave higher: the first chord gives
      // 72, 76, 79, 76 and, from step 8, 84, 88, 91, 88.
      const int note = chords[c][pattern[s % 4]] + 12 + (s >= 8 ? 12 : 0);
      Add(n, t0 + s * beat / 4, beat / 4 * 0.9, note, 0.3f, Instrument::Pluck);
    }
  }
  seconds = 16 * beat;
  return n;
}

// Driving drums, pumping bass and a lead line: in battle. Em C D B at 128 bpm, two passes.
Notes BattleTheme(double& seconds) {
  Notes n;
  const double beat = 60.0 / 128.0;
  const int roots[4] = {40, 36, 38, 35};
  const int chords[4][3] = {{64, 67, 71}, {60, 64, 67}, {62, 66, 69}, {59, 63, 66}};
  // One lead note per half beat, -1 rests; two bars per line.
  const int lead[2][32] = {
      {76, -1, 79, 76, 74, -1, 71, -1, 72, -1, 76, 72, 71, -1, 67, -1,
       74, -1, 78, 74, 72, -1, 69, -1, 71, -1, 75, -1, 78, -1, 75, -1},
      {76, 79, 83, -1, 81, 79, 76, -1, 79, -1, 76, 72, 74, -1, 72, -1,
       74, 78, 81, -1, 78, 74, 72, -1, 71, 75, 78, -1, 83, -1, -1, -1},
  };
  for (int pass = 0; pass < 2; ++pass) {
    // A pass is 16 beats of 0.46875 s, so the second starts at 7.5 s. Only the lead line differs
    // between the passes.
    const double p0 = pass * 16 * beat;
    for (int c = 0; c < 4; ++c) {
      const double t0 = p0 + c * 4 * beat;
      for (int k : chords[c]) Add(n, t0, 4 * beat - 0.05, k - 12, 0.25f, Instrument::Pad);
      for (int e = 0; e < 8; ++e) {
        const double t = t0 + e * beat / 2;
        // The bass alternates between the root and its octave every half beat, 40 and 52 under the
        // first chord.
        Add(n, t, beat / 2 * 0.7, roots[c] + (e % 2 ? 12 : 0), 0.55f, Instrument::Bass);
        Drum(n, t, e % 2 ? 0.3f : 0.2f, Instrument::Hat);
      }
      Drum(n, t0, 0.8f, Instrument::Kick);
      Drum(n, t0 + 2 * beat, 0.8f, Instrument::Kick);
      Drum(n, t0 + 2.5 * beat, 0.5f, Instrument::Kick);
      Drum(n, t0 + beat, 0.6f, Instrument::Snare);
      Drum(n, t0 + 3 * beat, 0.6f, Instrument::Snare);
    }
    // A reference to the whole row keeps its length of 32 in the type.
    const int(&line)[32] = lead[pass];
    for (int h = 0; h < 32; ++h) {
      if (line[h] < 0) continue;
      // A note is held over the rests that follow it, up to three half beats, and never past the
      // row's end. The 83 near the end of the second row has three rests after it and lasts 3 half
      // beats x 0.9, about 0.63 s.
      int len = 1;
      while (h + len < 32 && line[h + len] < 0 && len < 3) ++len;
      Add(n, p0 + h * beat / 2, len * beat / 2 * 0.9, line[h], 0.35f, Instrument::Lead);
    }
  }
  seconds = 32 * beat;
  return n;
}

}  // namespace

// These names must match the comparisons in RenderMusicLoop, which returns an empty loop for
// others.
std::vector<std::string> MusicLoopNames() { return {"menu_theme", "level_map", "battle_theme"}; }

MusicLoop RenderMusicLoop(const std::string& name, int sampleRate) {
  MusicLoop loop;
  Notes notes;
  if (name == "menu_theme")
    notes = MenuTheme(loop.seconds);
  else if (name == "level_map")
    notes = LevelMap(loop.seconds);
  else if (name == "battle_theme")
    notes = BattleTheme(loop.seconds);
  else
    return loop;
  loop.name = name;
  loop.sampleRate = sampleRate;
  // The builder must have run by now, since it sets loop.seconds.
  loop.samples = RenderLoop(notes, loop.seconds, sampleRate);
  return loop;
}

}  // namespace zeph
