// The stand-alone energy gauge: spending, recharging up to full, and its bar and colour.
#include "game/items/ship_energy.h"

#include <gtest/gtest.h>

#include "platform/engine/game_object.h"
#include "platform/ui/graphic.h"
#include "platform/ui/slider.h"
#include "support/test_world.h"

namespace zeph {
namespace {

// Checks the energy gauge on a ship wired to a slider and an image. SetUp starts it at 100, and
// the tests then change the energy through UseEnergy and Recharge, or directly followed by
// Refresh, and compare the number, the bar and the colour.
class ShipEnergyTest : public test::WorldTest {
 protected:
  void SetUp() override {
    GameObject* bar = world.CreateGameObject("Bar");
    slider = bar->AddComponent<Slider>();
    image = bar->AddComponent<Image>();
    GameObject* ship = world.CreateGameObject("Ship");
    // Inactive while the fields are filled, so the gauge starts with its starting energy and bar
    // already set.
    ship->SetActive(false);
    gauge = ship->AddComponent<ShipEnergy>();
    gauge->startingEnergy = 100;
    gauge->energySlider = slider;
    gauge->energyImage = image;
    ship->SetActive(true);
    Frames(1);
  }
  Slider* slider = nullptr;
  Image* image = nullptr;
  ShipEnergy* gauge = nullptr;
};

TEST_F(ShipEnergyTest, StartsFullAndTheBarShowsTheRawEnergy) {
  EXPECT_EQ(gauge->energy, 100);
  EXPECT_FLOAT_EQ(slider->value, 100);
  EXPECT_FLOAT_EQ(slider->maxValue, 100);
  EXPECT_EQ(image->color, (Color{0, 0, 1, 1}));
}

TEST_F(ShipEnergyTest, SpendingAndRechargingAsATable) {
  struct Step {
    char op;  // 'u' UseEnergy, 'r' Recharge
    int amount;
    bool result;  // of UseEnergy
    int energy;
  };
  // The steps run on one gauge, so each starts from the energy the last one left. Spending needs
  // only energy above zero, not the full amount: 80 out of 70 succeeds and leaves -10, while -10
  // and 0 refuse. Recharging 500 stops at 100.
  const Step steps[] = {{'u', 30, true, 70},  {'u', 80, true, -10}, {'u', 5, false, -10},
                        {'r', 20, true, 10},  {'r', 500, true, 100}, {'u', 100, true, 0},
                        {'u', 1, false, 0}};
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(1, s.op) + std::to_string(s.amount));
    if (s.op == 'u') {
      EXPECT_EQ(gauge->UseEnergy(s.amount), s.result);
    } else {
      gauge->Recharge(s.amount);
    }
    EXPECT_EQ(gauge->energy, s.energy);
    EXPECT_FLOAT_EQ(slider->value, static_cast<float>(s.energy));
  }
}

TEST_F(ShipEnergyTest, FullColourFromAQuarterUpAndABlendBelow) {
  struct Case {
    int energy;
    Color color;
  };
  // Below a quarter, blue is the filled fraction and red the rest, so 24 of 100 gives 0.24 and
  // 0.76. Negative energy stays at full red.
  for (const Case c : {Case{25, {0, 0, 1, 1}}, Case{100, {0, 0, 1, 1}}, Case{24, {0.76f, 0, 0.24f, 1}},
                       Case{0, {1, 0, 0, 1}}, Case{-10, {1, 0, 0, 1}}}) {
    SCOPED_TRACE(c.energy);
    gauge->energy = c.energy;
    gauge->Refresh();
    EXPECT_NEAR(image->color.r, c.color.r, 1e-5);
    EXPECT_NEAR(image->color.b, c.color.b, 1e-5);
  }
}

}  // namespace
}  // namespace zeph
