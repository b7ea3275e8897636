/*
 * Describes each effect as a short list of synthesizer notes, chosen by name, and renders the list
 * into 16-bit samples.
 */
#include "game/combat/combat_sounds.h"

#include "platform/audio/synth.h"

namespace zeph {

std::vector<std::string> CombatSoundNames() { return {"explosion", "shot"}; }

CombatSound RenderCombatSound(const std::string& name) {
  CombatSound s;
  s.name = name;
  std::vector<SynthNote> notes;
  double seconds = 0.2;
  if (name == "explosion") {
    // A falling boom under a long noise burst.
    notes = {{0, 0.6, 55, 1.0f, Instrument::Kick},
             {0, 0.9, 0, 0.9f, Instrument::Snare},
             {0.08, 0.7, 0, 0.6f, Instrument::Snare},
             {0.02, 0.8, 41.2f, 0.7f, Instrument::Bass}};
    seconds = 1.2;
  } else {
    // Any name other than "explosion" lands here, so an unknown name yields the shot's sound under
    // that name.
    notes = {{0, 0.08, 1318.5f, 0.8f, Instrument::Pluck}, {0, 0.05, 0, 0.25f, Instrument::Hat}};
    seconds = 0.15;
  }
  s.samples = RenderLoop(notes, seconds, s.sampleRate);
  return s;
}

}  // namespace zeph
