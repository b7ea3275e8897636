// TeamPalette: the colour-blind-safe option for the team colours. The game keeps writing its own
// colours (they stay the default); with colorBlindSafe on, the front-end draws each listed team
// colour as its safe counterpart wherever it appears — UI graphics, text runs, materials, lines.
// world.ctx<TeamPalette>().
#pragma once

#include <vector>

#include "platform/core/math.h"

namespace zeph {

class TeamPalette {
 public:
  struct Swap {
    Color from;  // the game's colour (rgb compared at 8 bits; alpha is kept)
    Color to;
  };

  // Filled with the game's team colours and blue/orange replacements that stay apart for
  // red-green colour blindness: local team green → sky blue, other team red → orange, team 2's
  // pink-red (kill feed) → orange, team 1's blues → a deeper blue.
  TeamPalette();

  bool colorBlindSafe = false;
  std::vector<Swap> swaps;

  // c, or its replacement when colorBlindSafe is on and c is a listed team colour.
  Color Apply(Color c) const;
  // The name colour of team 1 or 2 under the current palette (white for other teams).
  Color TeamColor(int team) const;
};

}  // namespace zeph
