// ShipBars: the bars over a ship or target, drawn in the world as lines that face the camera:
// hull (in the health colour, red while the warning blinks), the recent damage behind it, and,
// on the owner's client, energy. ShipHealth writes the three values (0..100) and the colour.
// The object it sits on is the ship's hpspCanvas: hidden while the ship is dead or cloaked.
#pragma once

#include "platform/core/math.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"

namespace zeph {

class LineRenderer;

class ShipBars : public Component {
 public:
  float width = 4;        // world units at full
  float thickness = 0.35f;
  float health = 100, recent = 100, energy = 100;  // 0..100
  bool showEnergy = false;
  Color healthColor{0, 1, 0, 1};
  Color energyColor{0, 0, 1, 1};

  void Awake() override;
  void LateUpdate() override;

 private:
  LineRenderer* Line(const char* name, int order, Color color);
  void Place(LineRenderer* line, Vector3 left, Vector3 right, float fraction);
  Ref<LineRenderer> back_, recent_, health_, energy_;
};

}  // namespace zeph
