// ModelRef: on every ship model (the instance of a hero's playerModel), the model's attachment
// points, named once so weapons, skills and the cloak need not know the model's layout:
//   sword   - where the sword skill's blade is attached
//   muzzle  - where the beam-gun and stun-gun skills spawn their projectiles and effects
//   muzzle2 - the muzzle of every weapon mount whose shot is not a sword
//   model   - the object whose renderer's material the cloak changes (the weapon controller
//             keeps it too, to turn a family-1 model with its aim)
// Any of them may be empty on a model that lacks the point; users then skip the step.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"

namespace zeph {

class ModelRef : public Component {
 public:
  Ref<Transform> sword;
  Ref<Transform> muzzle;
  Ref<Transform> muzzle2;
  Ref<GameObject> model;

  // The first ModelRef on `ship` or among its descendants (active or not), or null.
  static ModelRef* FindUnder(GameObject& ship);
};

}  // namespace zeph
