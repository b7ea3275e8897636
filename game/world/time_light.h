// timeLight: on the sun light. Once every updateInterval seconds of game time it reads the
// device's local clock (LocalClockSource): the hour turns the sun one full circle per day and the
// day of the year tilts it by the season; every frame the light is turned to the planet's
// rotation times that sun rotation, so the lit side of the planet follows the time of day.
#pragma once

#include "game/world/local_clock.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace zeph {

class timeLight : public Component {
 public:
  static constexpr float kAxialTilt = 23.45f;  // degrees, the season's largest declination

  float updateInterval = 1;       // seconds of game time between clock reads
  float secondsPerDay = 86400;
  Ref<GameObject> earthGO;        // the planet; its rotation carries the sun along

  float angle = 0;           // degrees about the planet's up axis
  float declination = 0;     // degrees of tilt by the season
  float secondsElapsed = 0;  // seconds since local midnight, at the last read
  float updateTimer = 0;

  // Reads the clock once at start, so the first second is not drawn with an unset sun.
  void Start() override;
  void Update() override;

  // Reads the clock now and sets angle, declination and secondsElapsed.
  void Recompute();
  // The rules themselves: degrees for a time of day, declination for a day of the year.
  static float AngleAt(const LocalClockTime& t, float secondsPerDay);
  static float DeclinationOn(int dayOfYear);

 private:
  void Apply();
};

}  // namespace zeph
