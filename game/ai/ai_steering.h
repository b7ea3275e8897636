// Two small steering parts that levels and templates place beside the enemy AI.
//
// - AIBehaviour: a plain pursuer. It keeps its target up to date (the player's ship or the
//   escorted "VIP" ship, whichever is nearer; the player on a tie) and flies straight ahead under
//   constant thrust: it neither turns nor fires by itself. Online the client that drives the
//   ship (the master for room objects) pushes it; the other copies follow its stream.
// - AIGroundCannon: keeps its object's forward axis on a target, by default the planet (the
//   object tagged "World"); a cannon on the surface so stands with its back to the sky.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"

namespace zeph {

class MeshRenderer;
class Rigidbody;

class AIBehaviour : public Component {
 public:
  // Velocity = forward x moveSpeed x kThrustScale x physics step; there is no speed limit.
  static constexpr float kThrustScale = 57;

  Ref<GameObject> PlayerController;  // current target
  Ref<GameObject> Player;            // empty: the first object tagged "Team1"
  Ref<GameObject> VIP;               // empty: the first object tagged "VIP"
  float moveSpeed = 0;               // thrust factor
  Ref<MeshRenderer> m_Material;      // its material's "_Amount" is set to 0 at creation
  Ref<GameObject> healthSlider;      // empty: the child named "HpSpCanvas"

  void Start() override;
  void Update() override;
  void FixedUpdate() override;

  // Whichever of VIP and Player is nearer (Player at equal distance, or without a VIP).
  void ChooseTarget();

 private:
  Ref<Rigidbody> rb_;
};

class AIGroundCannon : public Component {
 public:
  Ref<Transform> target;  // empty: the transform of the object tagged "World"

  void Update() override;
};

}  // namespace zeph
