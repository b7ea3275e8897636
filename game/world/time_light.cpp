/*
 * Turns local clock time into two sun angles and applies them on top of the planet's rotation.
 * Recompute sets the angles at intervals, while Apply runs every frame because the planet may turn
 * between clock reads.
 */
#include "game/world/time_light.h"

#include <cmath>
#include <numbers>

#include "platform/engine/game_object.h"
#include "platform/engine/reflect.h"
#include "platform/engine/world.h"

namespace zeph {

ZEPH_REFLECT(timeLight, Component, updateInterval, secondsPerDay, earthGO)

float timeLight::AngleAt(const LocalClockTime& t, float secondsPerDay) {
  // Midnight gives 90 degrees, 06:00 gives 21600 / 86400 * 360 + 90 = 180, and noon gives 270.
  const float s = static_cast<float>(t.hour * 3600 + t.minute * 60 + t.second);
  return 90.0f + s / secondsPerDay * 360.0f;
}

float timeLight::DeclinationOn(int dayOfYear) {
  // Day 81 gives 365 / 365.25 of a turn, so a declination near 0; day 172 gives about 1.25 turns,
  // the maximum of 23.45.
  const double turn = (dayOfYear + 284) / 365.25 * 2 * std::numbers::pi;
  return static_cast<float>(kAxialTilt * std::sin(turn));
}

void timeLight::Recompute() {
  const LocalClockTime t = LocalClockSource::of(world()).get().Now();
  secondsElapsed = static_cast<float>(t.hour * 3600 + t.minute * 60 + t.second);
  angle = AngleAt(t, secondsPerDay);
  declination = DeclinationOn(t.dayOfYear);
}

void timeLight::Start() {
  Recompute();
  Apply();
}

void timeLight::Update() {
  updateTimer += world().time().deltaTime;
  if (updateInterval > 0 && updateTimer >= updateInterval) {
    // Subtracting keeps the remainder, so reads do not fall behind.
    updateTimer -= updateInterval;
    Recompute();
  }
  Apply();
}

void timeLight::Apply() {
  const Quaternion planet = earthGO ? earthGO->transform().rotation() : Quaternion::identity();
  transform().SetRotation(planet * Quaternion::Euler(declination, angle, 0));
}

}  // namespace zeph
