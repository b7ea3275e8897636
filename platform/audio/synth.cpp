/*
 * Renders a list of notes into a looping 16-bit buffer. RenderLoop adds each note's samples to a
 * float mix, wrapping at the end, and scales the sum to a fixed peak last. Sample computes one
 * value from the time since the note began; the noise generator is the one state carried between
 * samples, so the order of notes matters to the drums that use it.
 */
#include "platform/audio/synth.h"

#include <algorithm>
#include <cmath>

namespace zeph {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Seconds a note keeps sounding after its length.
double Release(Instrument i) {
  switch (i) {
    // By then the pad's release has fallen to exp(-0.8 * 6), under 1 % of its level, so the cut is
    // hard to hear.
    case Instrument::Pad: return 0.8;
    case Instrument::Lead: return 0.15;
    case Instrument::Pluck: return 0.6;
    case Instrument::Bass: return 0.2;
    case Instrument::Kick: return 0.35;
    case Instrument::Snare: return 0.2;
    case Instrument::Hat: return 0.06;
  }
  return 0.1;
}

// Cheap deterministic noise in [-1, 1].
struct Noise {
  // The seed must not be 0: shifts and xors would keep the state at 0 for good.
  uint32_t s = 0x9E3779B9u;
  float Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return float(s) / 2147483648.0f - 1.0f;
  }
};

// Value of one instrument t seconds into a note of the given length.
float Sample(const SynthNote& n, double t, Noise& noise) {
  const double f = n.frequency;
  const double len = std::max(n.length, 0.01);
  switch (n.instrument) {
    case Instrument::Pad: {
      // The swell takes at most half the note, so a short one still reaches full level: a 0.4 s
      // note peaks at 0.2 s.
      const double attack = std::min(0.35, len * 0.5);
      double env = t < attack ? t / attack : 1.0;
      if (t > len) env *= std::exp(-(t - len) * 6.0);
      double v = 0;
      // Three slightly detuned copies drift in and out of phase, which thickens the tone; at 440
      // Hz they lie about 1.3 Hz apart.
      for (double detune : {0.997, 1.0, 1.003})
        for (int h = 1; h <= 5; ++h) v += std::sin(kTwoPi * f * detune * h * t) / (h * h);
      return float(v * env * 0.22);
    }
    case Instrument::Pluck: {
      // The ramp reaches 1 after 2.5 ms, so the note does not start with a click.
      const double env = std::exp(-t * 7.0) * std::min(1.0, t * 400);
      const double v = std::sin(kTwoPi * f * t) + 0.4 * std::sin(kTwoPi * 2 * f * t) * std::exp(-t * 12.0);
      return float(v * env * 0.5);
    }
    case Instrument::Bass: {
      double env = std::min(1.0, t * 200) * std::exp(-t * 1.5);
      if (t > len) env *= std::exp(-(t - len) * 20.0);
      double v = 0;
      // Odd harmonics at 1/h² with alternating signs (+1, -3, +5, -7) approximate a triangle wave.
      for (int h = 1; h <= 7; h += 2) v += ((h / 2) % 2 ? -1.0 : 1.0) * std::sin(kTwoPi * f * h * t) / (h * h);
      return float(v * env * 0.7);
    }
    case Instrument::Lead: {
      double env = std::min(1.0, t * 60);
      if (t > len) env *= std::exp(-(t - len) * 25.0);
      const double vib = 1.0 + 0.004 * std::sin(kTwoPi * 5.5 * t) * std::min(1.0, t * 2);
      double v = 0;
      // Odd harmonics at 1/h are the start of a square wave, hence the hollow sound.
      for (int h = 1; h <= 5; h += 2) v += std::sin(kTwoPi * f * vib * h * t) / h;
      return float(v * env * 0.3);
    }
    case Instrument::Kick: {
      // Pitch falls from 130 to 45 Hz; the phase is the integral of that sweep.
      const double k = 18.0;
      const double phase = kTwoPi * (45.0 * t + (130.0 - 45.0) * (1 - std::exp(-k * t)) / k);
      return float(std::sin(phase) * std::exp(-t * 9.0) * 0.9);
    }
    case Instrument::Snare: {
      const double body = std::sin(kTwoPi * 185.0 * t) * std::exp(-t * 25.0);
      return float((noise.Next() * 0.6 * std::exp(-t * 18.0) + body * 0.5) * 0.6);
    }
    case Instrument::Hat: {
      return float(noise.Next() * std::exp(-t * 60.0) * 0.25);
    }
  }
  return 0;
}

}  // namespace

float MidiFrequency(int midiNote) { return 440.0f * std::pow(2.0f, (midiNote - 69) / 12.0f); }

std::vector<int16_t> RenderLoop(const std::vector<SynthNote>& notes, double seconds, int sampleRate) {
  const size_t total = static_cast<size_t>(std::max(0.0, seconds) * sampleRate);
  std::vector<int16_t> out(total);
  // Leaves before the remainders by seconds and total below, which need them above zero.
  if (total == 0) return out;
  std::vector<float> mix(total, 0.0f);
  Noise noise;
  for (const SynthNote& n : notes) {
    const double dur = std::max(n.length, 0.0) + Release(n.instrument);
    // A note is cut at one loop length, so it cannot overlap itself.
    const size_t count = std::min(total, static_cast<size_t>(dur * sampleRate));
    // A start past the end wraps round: second 9 of an 8 second loop is second 1.
    const double startFrames = std::fmod(std::max(n.start, 0.0), seconds) * sampleRate;
    // total is rounded down, so a start in the last partial frame can equal it; the remainder
    // sends that to 0.
    const size_t first = static_cast<size_t>(startFrames) % total;
    for (size_t k = 0; k < count; ++k) {
      const double t = double(k) / sampleRate;
      mix[(first + k) % total] += Sample(n, t, noise) * n.gain;
    }
  }
  float peak = 0;
  for (float v : mix) peak = std::max(peak, std::fabs(v));
  // Gains set only the balance between notes, since the loudest sample is brought to 0.8 of full
  // scale whatever they are. A silent mix takes scale 0 instead of dividing by 0.
  const float scale = peak > 0 ? 0.8f * 32767.0f / peak : 0.0f;
  for (size_t i = 0; i < total; ++i) out[i] = static_cast<int16_t>(std::lround(mix[i] * scale));
  return out;
}

}  // namespace zeph
