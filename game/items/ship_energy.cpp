/*
 * Keeps an integer energy count and mirrors it on an optional slider and image. UseEnergy and
 * Recharge end in Refresh; code that writes `energy` directly must call it too, or the bar goes
 * stale.
 */
#include "game/items/ship_energy.h"

#include <algorithm>

#include "platform/ui/graphic.h"
#include "platform/ui/slider.h"

namespace zeph {

ZEPH_REFLECT(ShipEnergy, Component, startingEnergy, energySlider, energyImage, zeroEnergyColor, fullEnergyColor)

void ShipEnergy::Awake() {
  energy = startingEnergy;
  Refresh();
}

void ShipEnergy::Start() {
  if (energyImage) energyImage->color = fullEnergyColor;
}

bool ShipEnergy::UseEnergy(int amount) {
  // Only an empty gauge refuses: with 5 left, spending 20 succeeds and leaves -15.
  if (energy <= 0) return false;
  energy -= amount;
  Refresh();
  return true;
}

void ShipEnergy::Recharge(int amount) {
  energy = std::min(energy + amount, startingEnergy);
  Refresh();
}

Color ShipEnergy::BarColor() const {
  if (energy >= startingEnergy / 4) return fullEnergyColor;
  // With a full value of 100, 25 still gives fullEnergyColor while 24 blends at t = 0.24; the
  // clamp holds negative energy at t = 0.
  const float t = startingEnergy > 0 ? std::clamp(static_cast<float>(energy) / static_cast<float>(startingEnergy), 0.0f, 1.0f) : 0.0f;
  return Color::Lerp(zeroEnergyColor, fullEnergyColor, t);
}

void ShipEnergy::Refresh() {
  if (Slider* s = energySlider.get()) {
    s->maxValue = static_cast<float>(startingEnergy);
    s->value = static_cast<float>(energy);
  }
  if (energyImage) energyImage->color = BarColor();
}

}  // namespace zeph
