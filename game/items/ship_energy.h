// ShipEnergy: a stand-alone energy gauge a ship template may carry, with its own bar. The bar's
// value is the raw energy (its range is startingEnergy); the fill is fullEnergyColor from a
// quarter of the full energy up, below that blended from zeroEnergyColor by the fraction left.
#pragma once

#include "platform/core/math.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace zeph {

class Image;
class Slider;

class ShipEnergy : public Component {
 public:
  int startingEnergy = 100;
  int energy = 0;  // current
  Ref<Slider> energySlider;
  Ref<Image> energyImage;
  Color zeroEnergyColor{1, 0, 0, 1};
  Color fullEnergyColor{0, 0, 1, 1};

  void Awake() override;
  void Start() override;
  // False (nothing spent) at 0 or less; otherwise spends amount, which may take it below 0.
  bool UseEnergy(int amount);
  // Up to startingEnergy.
  void Recharge(int amount);
  void Refresh();
  Color BarColor() const;
};

}  // namespace zeph
