#include "platform/render/components/team_palette.h"

#include <cmath>

namespace zeph {

namespace {
Color Rgb(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f, 1}; }
int Byte(float v) { return static_cast<int>(std::lround(std::fmin(1.0f, std::fmax(0.0f, v)) * 255)); }
bool SameRgb(Color a, Color b) {
  return Byte(a.r) == Byte(b.r) && Byte(a.g) == Byte(b.g) && Byte(a.b) == Byte(b.b);
}
}  // namespace

TeamPalette::TeamPalette() {
  const Color skyBlue = Rgb(86, 180, 233), orange = Rgb(230, 159, 0), blue = Rgb(0, 114, 178);
  swaps = {
      {Rgb(174, 245, 100), skyBlue},   // health bar, local team
      {Rgb(188, 83, 79), orange},      // health bar, other team; team-2 name label
      {Rgb(19, 128, 188), blue},       // team-1 name label
      {Color(1, 0.4f, 0.5f), orange},  // team-2 names in the kill feed
      {Color(0.3f, 0.4f, 1), blue},    // team-1 names in the kill feed
  };
}

Color TeamPalette::Apply(Color c) const {
  if (!colorBlindSafe) return c;
  for (const Swap& s : swaps)
    if (SameRgb(c, s.from)) return {s.to.r, s.to.g, s.to.b, c.a};
  return c;
}

Color TeamPalette::TeamColor(int team) const {
  if (team == 1) return Apply(Rgb(19, 128, 188));
  if (team == 2) return Apply(Rgb(188, 83, 79));
  return Color::white();
}

}  // namespace zeph
