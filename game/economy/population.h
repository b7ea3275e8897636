// Population: on the planet (the object tagged "World"). It grows by 23 every 10 s; a bomb
// striking the planet kills people; below one thousand million the display blinks white and
// red; at zero the game is lost.
#pragma once

#include <cstdint>
#include <string>

#include "game/combat/combat_hooks.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"
#include "platform/engine/routine.h"

namespace zeph {

class Text;

class Population : public Component, public PopulationHooks {
 public:
  static constexpr int64_t kDefault = 7'714'576'923;
  static constexpr int64_t kDanger = 1'000'000'000;
  static constexpr float kGrowthPeriod = 10;
  static constexpr int64_t kGrowth = 23;
  static constexpr float kBlinkHalf = 0.5f;

  int64_t earthPopDefault = kDefault;
  int64_t earthPop = kDefault;
  Ref<Text> popDisplay;
  bool danger = false;
  float elapsed = 0;

  void Start() override;
  void Update() override;

  void BombHit(int damage) override { BombHit(static_cast<int64_t>(damage)); }
  void BombHit(int64_t damage);
  void ResetPopulation();

  // "Population: 7,714,576,923"; 0 (and below) shows "Population: 0".
  static std::string Format(int64_t people);

 private:
  void Show();
  void SetColor(bool red);
  Routine Blink();
  bool lost_ = false;
};

}  // namespace zeph
