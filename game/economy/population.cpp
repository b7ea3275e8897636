/*
 * Keeps the planet's head count and the text that shows it. Update adds growth on a timer and
 * BombHit subtracts damage; both then redraw through Show. The danger flag keeps the Blink
 * coroutine running, and lost_ lets a defeat be reported once until ResetPopulation clears both.
 */
#include "game/economy/population.h"

#include <cmath>

#include "game/flow/game_manager.h"
#include "game/ui/player_gui_ref.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/ui/text.h"

namespace zeph {

ZEPH_REFLECT(Population, Component, earthPopDefault, earthPop, popDisplay)

std::string Population::Format(int64_t people) {
  if (people <= 0) return "Population: 0";
  std::string digits = std::to_string(people);
  std::string grouped;
  const int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    grouped += digits[static_cast<size_t>(i)];
    // Digits still to come decide the comma: for 1234567 one follows the 1 (6 left) and the 4 (3
    // left), giving 1,234,567.
    const int left = n - 1 - i;
    if (left > 0 && left % 3 == 0) grouped += ',';
  }
  return "Population: " + grouped;
}

void Population::Start() {
  if (!popDisplay)
    if (PlayerGUIRef* gui = PlayerGUIRef::Instance(world())) popDisplay = gui->popDisplay;
  Show();
}

void Population::Show() {
  if (popDisplay) popDisplay->text = Format(earthPop);
}

void Population::SetColor(bool red) {
  if (popDisplay) popDisplay->color = red ? Color::red() : Color::white();
}

void Population::Update() {
  elapsed += world().time().deltaTime;
  if (elapsed < kGrowthPeriod) return;
  // The remainder carries over, so a frame ending at 10.02 s leaves 0.02 s toward the next period.
  elapsed = std::fmod(elapsed, kGrowthPeriod);
  if (earthPop <= INT64_MAX - kGrowth) earthPop += kGrowth;
  Show();
  if (earthPop > kDanger) SetColor(false);
}

void Population::BombHit(int64_t damage) {
  // A strike never adds people, and the count never wraps.
  if (damage < 0) damage = 0;
  // The bound is compared before subtracting because signed overflow is undefined; with damage
  // already at least 0, INT64_MIN + damage cannot overflow either.
  earthPop = earthPop < INT64_MIN + damage ? INT64_MIN : earthPop - damage;
  Show();
  if (earthPop >= kDanger) return;
  // While danger is set, further hits start no second Blink.
  if (!danger) {
    danger = true;
    (void)StartCoroutine(Blink());
  }
  if (earthPop > 0) return;
  earthPop = 0;
  Show();
  if (lost_) return;
  lost_ = true;
  if (GameManager* gm = GameManager::Instance(world())) gm->GameOver();
}

void Population::ResetPopulation() {
  earthPop = earthPopDefault;
  danger = false;
  lost_ = false;
  SetColor(false);
  Show();
}

Routine Population::Blink() {
  while (danger) {
    SetColor(false);
    co_await WaitForSeconds(kBlinkHalf);
    // ResetPopulation may have cleared danger during the wait; without this check the text would
    // turn red once more after a reset.
    if (!danger) break;
    SetColor(true);
    co_await WaitForSeconds(kBlinkHalf);
  }
  SetColor(false);
}

}  // namespace zeph
