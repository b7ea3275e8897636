// ZephInput: publishes the scene's on-screen controls to the flight controller, the weapon
// controller, the ability manager and the consumable manager, which read them through the
// static operations below instead of references of their own.
//
// The published controls belong to the World (ZephInputStatics in world.ctx), never to the
// process: ZephInput copies its scene references there when it wakes and starts. Each operation
// comes in two forms, one taking the World and one using World::Current() (set while a World
// ticks). With no controls (none in the scene, or destroyed) axes read 0, buttons read not
// pressed, look-ups return null and the other operations do nothing.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "game/flight/fixed_button.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"

namespace zeph {

class Joystick;
class World;

// The controls ZephInput copied into the World.
struct ZephInputStatics {
  Ref<Joystick> LeftJoystick, RightJoystick;
  Ref<FixedButton> RLButton, RRButton, afterBurnerButton;
  Ref<FixedButton> FirstSkillButton, SecondSkillButton, ThirdSkillButton;
  Ref<FixedButton> RepairButton, RechargeButton, DashButton;
  std::array<Ref<FixedButton>, 3> abilityButtons;  // the three skill buttons in order
};

class ZephInput : public Component {
 public:
  // ---- scene references ----
  Ref<Joystick> LeftJoystick, RightJoystick;
  Ref<FixedButton> RLButton;   // roll left
  Ref<FixedButton> RRButton;   // roll right
  Ref<FixedButton> afterBurnerButton;
  Ref<FixedButton> FirstSkillButton, SecondSkillButton, ThirdSkillButton;
  Ref<FixedButton> RepairButton, RechargeButton;
  Ref<FixedButton> DashButton;  // optional

  void Awake() override;
  void Start() override;
  // Copies the references above into the World's statics, and binds the front-end's keys and
  // pads to the same controls (axes "Move" and "Aim"; actions "Skill1".."Skill3",
  // "Afterburner", "RollLeft", "RollRight", "Repair", "Recharge", "Dash"), so a keyboard or a
  // gamepad presses exactly what a finger would.
  void Publish();

  // The World's published controls. When nothing has been published yet, the first ZephInput
  // of the loaded scenes (active or not) publishes its references.
  static ZephInputStatics& statics(World& world);

  // ---- axes (-1..1) ----
  static float GetAxis1H(World& world);  // left joystick
  static float GetAxis1V(World& world);
  static float GetAxis2H(World& world);  // right joystick
  static float GetAxis2V(World& world);
  static float GetAxis1H();
  static float GetAxis1V();
  static float GetAxis2H();
  static float GetAxis2V();

  // The left joystick if jst contains "L", else the right one if it contains "R", else null.
  static Joystick* GetJoystick(World& world, std::string_view jst);
  static Joystick* GetJoystick(std::string_view jst);

  // ---- buttons ----
  static FixedButton* GetAbilityButton(World& world, int index);  // 0, 1, 2; null otherwise
  static FixedButton* GetRepairButton(World& world);
  static FixedButton* GetAfterBurnerButton(World& world);
  static FixedButton* GetAbilityButton(int index);
  static FixedButton* GetRepairButton();
  static FixedButton* GetAfterBurnerButton();

  // The button's Pressed.
  static bool AfterBurnerButtonDown(World& world);
  static bool RLButtonDown(World& world);
  static bool RRButtonDown(World& world);
  static bool FirstSkillButtonDown(World& world);
  static bool SecondSkillButtonDown(World& world);
  static bool ThirdSkillButtonDown(World& world);
  static bool RepairButtonDown(World& world);
  static bool RechargeButtonDown(World& world);
  static bool DashButtonDown(World& world);
  static bool AfterBurnerButtonDown();
  static bool RLButtonDown();
  static bool RRButtonDown();
  static bool FirstSkillButtonDown();
  static bool SecondSkillButtonDown();
  static bool ThirdSkillButtonDown();
  static bool RepairButtonDown();
  static bool RechargeButtonDown();
  static bool DashButtonDown();

  // ---- cooldown displays: skillUsed, coolDownTimeLeft = coolDownTime = t ----
  static void AfterBurnCoolDown(World& world, float t);
  static void DashCoolDown(World& world, float t);
  static void RepairCoolDown(World& world, float t);
  static void RechargeCoolDown(World& world, float t);
  static void RollCooldown(World& world, float t);  // both roll buttons
  static void AfterBurnCoolDown(float t);
  static void DashCoolDown(float t);
  static void RepairCoolDown(float t);
  static void RechargeCoolDown(float t);
  static void RollCooldown(float t);

  // ---- cooldown resets ----
  static void RollReset(World& world);  // both roll buttons
  static void AfterBurnReset(World& world);
  static void DashReset(World& world);
  static void RollReset();
  static void AfterBurnReset();
  static void DashReset();

  // ---- consumable buttons ----
  // The repair button's icon (child 1), as a sprite path.
  static void SetRepairButtonSprite(World& world, const AssetRef& sprite);
  static void SetRepairButtonSprite(const AssetRef& sprite);
  // The counter text (first text under child 3) of that button, if the button exists.
  static void SetRepairButtonText(World& world, const std::string& count);
  static void SetRechargeButtonText(World& world, const std::string& count);
  static void SetRepairButtonText(const std::string& count);
  static void SetRechargeButtonText(const std::string& count);
};

}  // namespace zeph
