/*
 * Three independent components, each a short reaction to creation, activation or an outside call;
 * they share no state.
 */
#include "game/world/markers.h"

#include "platform/engine/event.h"
#include "platform/engine/game_object.h"
#include "platform/engine/reflect.h"
#include "platform/render/components/animator.h"

namespace zeph {

ZEPH_REFLECT(ObjectTagger, Component)
ZEPH_REFLECT(ChassisController, Component)
ZEPH_UI_METHOD(ChassisController, FuncChassis)
ZEPH_REFLECT(Blip, Component, VFX)

void ObjectTagger::Awake() {
  // This runs once, at Awake: children attached later and deeper descendants are not touched here.
  for (Transform* child : transform().children()) {
    child->gameObject().SetTag(gameObject().tag());
    child->gameObject().SetLayer(gameObject().layer());
  }
}

// Looked up once; without an Animator, FuncChassis does nothing.
void ChassisController::Awake() { animator_ = gameObject().GetComponent<Animator>(); }

void ChassisController::FuncChassis() {
  if (animator_) animator_->SetTrigger("Chassis");
}

void Blip::OnEnable() {
  if (VFX) VFX->SetActive(true);
}

}  // namespace zeph
