/*
 * Copies one component's joystick and button references into per-World storage and answers control
 * queries from there. Publish fills that storage and records the publisher; the operations that
 * take a World reach it through statics(), which looks for a component in the scene while no
 * publisher is recorded. Missing controls are mostly absorbed by the small helpers at the top. The
 * overloads without a World forward to the others, or give the empty answer when no World is
 * current.
 */
#include "game/flight/zeph_input.h"

#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/render/controls/control_bindings.h"
#include "platform/ui/graphic.h"
#include "platform/ui/joystick.h"
#include "platform/ui/text.h"

namespace zeph {

// The same set of names recurs in ZephInputStatics and in Publish, which copies field by field, so
// a new control has to be added in each place before readers can see it.
ZEPH_REFLECT(ZephInput, Component, LeftJoystick, RightJoystick, RLButton, RRButton, afterBurnerButton,
             FirstSkillButton, SecondSkillButton, ThirdSkillButton, RepairButton, RechargeButton,
             DashButton)

namespace {

// Who published the statics, and when the scene was last searched for a ZephInput.
struct ZephInputPublisher {
  Ref<ZephInput> owner;
  // Starts at -1 so that a look-up in frame 0 still searches.
  int64_t searchedFrame = -1;
};

float Axis(const Ref<Joystick>& j, bool vertical) {
  Joystick* s = j.get();
  return s ? (vertical ? s->Vertical() : s->Horizontal()) : 0.0f;
}

bool Down(const Ref<FixedButton>& b) { return b && b->Pressed; }

void Cooldown(const Ref<FixedButton>& b, float t) {
  if (FixedButton* f = b.get()) f->StartCooldown(t);
}

void Reset(const Ref<FixedButton>& b) {
  if (FixedButton* f = b.get()) f->ResetCooldown();
}

// Both the button and its counter text may be missing; either way the count is dropped, not kept
// for later.
void SetCounter(const Ref<FixedButton>& b, const std::string& count) {
  if (FixedButton* f = b.get())
    if (Text* t = f->counterText()) t->text = count;
}

}  // namespace

// ---------------------------------------------------------------- publishing
void ZephInput::Awake() { Publish(); }
// Publishing again picks up references that were assigned after Awake.
void ZephInput::Start() { Publish(); }

// Empty references are copied too, so a publish replaces the whole set and does not merge with the
// previous one. With several ZephInputs in a World, the last to publish wins.
void ZephInput::Publish() {
  ZephInputStatics& s = world().ctx<ZephInputStatics>();
  s.LeftJoystick = LeftJoystick;
  s.RightJoystick = RightJoystick;
  s.RLButton = RLButton;
  s.RRButton = RRButton;
  s.afterBurnerButton = afterBurnerButton;
  s.FirstSkillButton = FirstSkillButton;
  s.SecondSkillButton = SecondSkillButton;
  s.ThirdSkillButton = ThirdSkillButton;
  s.RepairButton = RepairButton;
  s.RechargeButton = RechargeButton;
  s.DashButton = DashButton;
  // A second copy of the three skill references, for look-up by index. It does not follow later
  // changes to the named fields; only another Publish brings both up to date.
  s.abilityButtons = {FirstSkillButton, SecondSkillButton, ThirdSkillButton};
  // Recording the owner is what stops statics() from searching the scene.
  world().ctx<ZephInputPublisher>().owner = this;

  ControlBindings& keys = world().ctx<ControlBindings>();
  const std::pair<const char*, const Ref<Joystick>*> axes[] = {{"Move", &LeftJoystick},
                                                                {"Aim", &RightJoystick}};
  // A missing stick is skipped, so this call leaves the binding of that name alone.
  for (const auto& [name, stick] : axes)
    if (Joystick* j = stick->get()) keys.BindAxis(name, j->gameObject());
  const std::pair<const char*, const Ref<FixedButton>*> actions[] = {
      {"Skill1", &FirstSkillButton}, {"Skill2", &SecondSkillButton}, {"Skill3", &ThirdSkillButton},
      {"Afterburner", &afterBurnerButton}, {"RollLeft", &RLButton}, {"RollRight", &RRButton},
      {"Repair", &RepairButton}, {"Recharge", &RechargeButton}, {"Dash", &DashButton}};
  for (const auto& [name, button] : actions)
    if (FixedButton* b = button->get()) keys.BindButton(name, b->gameObject());
}

// Publish writes to the World's storage directly and must not go through this method, which may
// itself call Publish.
ZephInputStatics& ZephInput::statics(World& world) {
  ZephInputPublisher& p = world.ctx<ZephInputPublisher>();
  // Controls created before they woke (or never woken, in an inactive scene branch): publish the
  // first found. Searched at most once a frame, since readers ask many times per frame.
  if (!p.owner && p.searchedFrame != world.time().frameCount) {
    // Stamped before the search so that a failed one counts as well: ten look-ups in a frame
    // without controls cost one search. Controls that appear later in that frame are found in the
    // next one, unless they publish themselves first.
    p.searchedFrame = world.time().frameCount;
    if (ZephInput* found = world.FindObjectOfType<ZephInput>(true)) found->Publish();
  }
  return world.ctx<ZephInputStatics>();
}

// ---------------------------------------------------------------- axes
float ZephInput::GetAxis1H(World& w) { return Axis(statics(w).LeftJoystick, false); }
float ZephInput::GetAxis1V(World& w) { return Axis(statics(w).LeftJoystick, true); }
float ZephInput::GetAxis2H(World& w) { return Axis(statics(w).RightJoystick, false); }
float ZephInput::GetAxis2V(World& w) { return Axis(statics(w).RightJoystick, true); }

// The match is case-sensitive and tries L first: "LR" gives the left stick, "Right" the right one,
// and "left" null.
Joystick* ZephInput::GetJoystick(World& w, std::string_view jst) {
  if (jst.find('L') != std::string_view::npos) return statics(w).LeftJoystick.get();
  if (jst.find('R') != std::string_view::npos) return statics(w).RightJoystick.get();
  return nullptr;
}

// ---------------------------------------------------------------- buttons
FixedButton* ZephInput::GetAbilityButton(World& w, int index) {
  // The range is checked while index is still signed; -1 cast to size_t would become a huge
  // subscript.
  if (index < 0 || index >= 3) return nullptr;
  return statics(w).abilityButtons[static_cast<size_t>(index)].get();
}
FixedButton* ZephInput::GetRepairButton(World& w) { return statics(w).RepairButton.get(); }
FixedButton* ZephInput::GetAfterBurnerButton(World& w) { return statics(w).afterBurnerButton.get(); }

// The button queries read the flag without clearing it, so one reader does not use up a press that
// another still has to see.
bool ZephInput::AfterBurnerButtonDown(World& w) { return Down(statics(w).afterBurnerButton); }
bool ZephInput::RLButtonDown(World& w) { return Down(statics(w).RLButton); }
bool ZephInput::RRButtonDown(World& w) { return Down(statics(w).RRButton); }
bool ZephInput::FirstSkillButtonDown(World& w) { return Down(statics(w).FirstSkillButton); }
bool ZephInput::SecondSkillButtonDown(World& w) { return Down(statics(w).SecondSkillButton); }
bool ZephInput::ThirdSkillButtonDown(World& w) { return Down(statics(w).ThirdSkillButton); }
bool ZephInput::RepairButtonDown(World& w) { return Down(statics(w).RepairButton); }
bool ZephInput::RechargeButtonDown(World& w) { return Down(statics(w).RechargeButton); }
bool ZephInput::DashButtonDown(World& w) { return Down(statics(w).DashButton); }

void ZephInput::AfterBurnCoolDown(World& w, float t) { Cooldown(statics(w).afterBurnerButton, t); }
void ZephInput::DashCoolDown(World& w, float t) { Cooldown(statics(w).DashButton, t); }
void ZephInput::RepairCoolDown(World& w, float t) { Cooldown(statics(w).RepairButton, t); }
void ZephInput::RechargeCoolDown(World& w, float t) { Cooldown(statics(w).RechargeButton, t); }
// Both buttons show the same time because the flight controller keeps a single rollCooldown for
// the two directions: at its default of 5, a roll to either side blocks both for 5 seconds.
void ZephInput::RollCooldown(World& w, float t) {
  ZephInputStatics& s = statics(w);
  Cooldown(s.RLButton, t);
  Cooldown(s.RRButton, t);
}

// Clears only the display on the buttons; the time from which a roll may start again is the flight
// controller's own nextRoll.
void ZephInput::RollReset(World& w) {
  ZephInputStatics& s = statics(w);
  Reset(s.RLButton);
  Reset(s.RRButton);
}
void ZephInput::AfterBurnReset(World& w) { Reset(statics(w).afterBurnerButton); }
void ZephInput::DashReset(World& w) { Reset(statics(w).DashButton); }

// Nothing is stored when the button or its icon is missing, so the caller has to set the sprite
// again once they exist.
void ZephInput::SetRepairButtonSprite(World& w, const AssetRef& sprite) {
  if (FixedButton* b = statics(w).RepairButton.get())
    if (Image* icon = b->iconImage()) icon->sprite = sprite;
}
void ZephInput::SetRepairButtonText(World& w, const std::string& count) {
  SetCounter(statics(w).RepairButton, count);
}
void ZephInput::SetRechargeButtonText(World& w, const std::string& count) {
  SetCounter(statics(w).RechargeButton, count);
}

// ---------------------------------------------------------------- the current World's
float ZephInput::GetAxis1H() { return World::Current() ? GetAxis1H(*World::Current()) : 0.0f; }
// World::Current() is tested on each call, so outside a World's tick the stick reads as centred
// and no null World is dereferenced.
float ZephInput::GetAxis1V() { return World::Current() ? GetAxis1V(*World::Current()) : 0.0f; }
float ZephInput::GetAxis2H() { return World::Current() ? GetAxis2H(*World::Current()) : 0.0f; }
float ZephInput::GetAxis2V() { return World::Current() ? GetAxis2V(*World::Current()) : 0.0f; }
Joystick* ZephInput::GetJoystick(std::string_view jst) {
  return World::Current() ? GetJoystick(*World::Current(), jst) : nullptr;
}
FixedButton* ZephInput::GetAbilityButton(int index) {
  return World::Current() ? GetAbilityButton(*World::Current(), index) : nullptr;
}
FixedButton* ZephInput::GetRepairButton() { return World::Current() ? GetRepairButton(*World::Current()) : nullptr; }
FixedButton* ZephInput::GetAfterBurnerButton() {
  return World::Current() ? GetAfterBurnerButton(*World::Current()) : nullptr;
}

// Defines the overload without a World. The inner call passes a World and so picks the other
// overload instead of recursing, and && keeps a null World from being dereferenced.
#define ZEPH_CURRENT_BOOL(Fn) \
  bool ZephInput::Fn() { return World::Current() && Fn(*World::Current()); }
ZEPH_CURRENT_BOOL(AfterBurnerButtonDown)
ZEPH_CURRENT_BOOL(RLButtonDown)
ZEPH_CURRENT_BOOL(RRButtonDown)
ZEPH_CURRENT_BOOL(FirstSkillButtonDown)
ZEPH_CURRENT_BOOL(SecondSkillButtonDown)
ZEPH_CURRENT_BOOL(ThirdSkillButtonDown)
ZEPH_CURRENT_BOOL(RepairButtonDown)
ZEPH_CURRENT_BOOL(RechargeButtonDown)
ZEPH_CURRENT_BOOL(DashButtonDown)
#undef ZEPH_CURRENT_BOOL

#define ZEPH_CURRENT_VOID(Fn, Param, Arg) \
  void ZephInput::Fn(Param) {             \
    if (World* w = World::Current()) Fn(*w, Arg); \
  }
ZEPH_CURRENT_VOID(AfterBurnCoolDown, float t, t)
ZEPH_CURRENT_VOID(DashCoolDown, float t, t)
ZEPH_CURRENT_VOID(RepairCoolDown, float t, t)
ZEPH_CURRENT_VOID(RechargeCoolDown, float t, t)
ZEPH_CURRENT_VOID(RollCooldown, float t, t)
ZEPH_CURRENT_VOID(SetRepairButtonSprite, const AssetRef& sprite, sprite)
ZEPH_CURRENT_VOID(SetRepairButtonText, const std::string& count, count)
ZEPH_CURRENT_VOID(SetRechargeButtonText, const std::string& count, count)
#undef ZEPH_CURRENT_VOID

void ZephInput::RollReset() {
  // The resets are written out because ZEPH_CURRENT_VOID passes an argument after the World, and
  // they have none.
  if (World* w = World::Current()) RollReset(*w);
}
void ZephInput::AfterBurnReset() {
  if (World* w = World::Current()) AfterBurnReset(*w);
}
void ZephInput::DashReset() {
  if (World* w = World::Current()) DashReset(*w);
}

}  // namespace zeph
