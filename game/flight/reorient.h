// Reorient: a zone (this object's trigger collider) that gives every ship inside it — a collider
// tagged "Team1" or "Team2" — this object's rotation at every physics step.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/reflect.h"

namespace zeph {

class Reorient : public Component {
 public:
  void OnTriggerStay(Collider& other) override;
};

}  // namespace zeph
