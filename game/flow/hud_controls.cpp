#include "game/flow/hud_controls.h"

#include "game/common/ship_hooks.h"
#include "game/flight/fixed_button.h"
#include "game/flight/third_person_input.h"
#include "game/flight/zeph_input.h"
#include "platform/engine/reflect.h"
#include "platform/engine/world.h"
#include "platform/render/controls/control_bindings.h"
#include "platform/render/frontend/frontend_settings.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"
#include "platform/ui/rect_transform.h"

namespace zeph {

ZEPH_REFLECT(HudControls, Component, touchControls, skillButtons, aimStick, afterBurnerButton, repairButton,
             rechargeButton, reticle)

namespace {
template <class Hooks>
bool Has(GameObject* ship) {
  return ship && ship->GetComponent<Hooks>() != nullptr;
}
}  // namespace

void HudControls::Apply(const Ref<GameObject>& control, bool shown) {
  if (!control) return;
  CanvasGroup* group = control->GetComponent<CanvasGroup>();
  if (!group) {
    if (shown) return;  // nothing to undo
    group = control->AddComponent<CanvasGroup>();
  }
  group->alpha = shown ? 1.0f : 0.0f;
  group->blocksRaycasts = shown;
}

void HudControls::LateUpdate() {
  const int mode = world().ctx<render::PlayerOptions>().settings().touchControls;
  const EventSystem* es = world().findCtx<EventSystem>();
  // A finger, or a gamepad whose sticks stand for the on-screen ones, shows them.
  const ControlBindings* pads = world().findCtx<ControlBindings>();
  touchShown_ = mode == 1 || (mode == 0 && ((es && es->touchSeen()) || (pads && pads->padSeen())));
  for (const Ref<GameObject>& c : touchControls) Apply(c, touchShown_);
  // A part the ship lacks hides its control whatever the mode.
  GameObject* ship = ThirdPersonInput::LocalPlayerInstance(world());
  const auto part = [&](const Ref<GameObject>& control, bool present) {
    if (!present) Apply(control, false);
  };
  const auto* skills = ship ? ship->GetComponent<AbilityManagerHooks>() : nullptr;
  part(skillButtons, skills && skills->HasAnySkill());
  // Within the group, a slot without a skill hides its own button.
  if (skills)
    for (int i = 0; i < 3; ++i)
      if (FixedButton* button = ZephInput::GetAbilityButton(world(), i)) Apply(&button->gameObject(), skills->HasSkill(i));
  part(aimStick, Has<WeaponControllerHooks>(ship));
  part(afterBurnerButton, Has<ShipHealthHooks>(ship));
  part(repairButton, Has<ConsumableUseHooks>(ship));
  part(rechargeButton, Has<ConsumableUseHooks>(ship));
  if (reticle && reticle->activeSelf() == touchShown_) reticle->SetActive(!touchShown_);
  PlaceReticle(es);
}

void HudControls::PlaceReticle(const EventSystem* es) {
  RectTransform* rt = reticle ? RectTransformOf(*reticle) : nullptr;
  if (!rt || !reticle->activeInHierarchy()) return;
  // On the mouse, which aims the mounts; at the centre, where the nose points, before it moved.
  Vector2 at{0, 0};
  const PointerEventData* mouse = es ? es->pointer(-1) : nullptr;
  const Canvas* canvas = reticle->GetComponentInParent<Canvas>();
  const float scale = canvas ? canvas->scale() : 1;
  if (mouse && scale > 0) at = (mouse->position - es->screenSize() * 0.5f) / scale;
  if (rt->anchoredPosition != at) rt->SetAnchoredPosition(at);
}

}  // namespace zeph
