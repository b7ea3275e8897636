/*
 * Keeps an on/off control in step with its group, its listeners and its graphic. Clicks and
 * submits go through InternalToggle() to Set(), which the public setters share. The group field
 * can be reassigned at any time, so Set(), OnEnable() and UpdateVisuals() call SyncGroup(), which
 * moves the membership when the field and registeredGroup_ differ. The group turns other members
 * off by writing isOn directly, which bypasses the rule in Set() that keeps the last one on.
 */
#include "platform/ui/toggle.h"

#include <algorithm>

#include "platform/engine/event_codec.h"
#include "platform/ui/ui_enums.h"

namespace zeph {

ZEPH_REFLECT(Toggle, Selectable, isOn, graphic, group, onValueChanged)
ZEPH_REFLECT(ToggleGroup, Component, allowSwitchOff)

void Toggle::OnEnable() {
  Selectable::OnEnable();
  SyncGroup();
}

ToggleGroup* Toggle::SyncGroup() {
  // An inactive or disabled toggle counts as having no group, so it leaves the one it was in.
  ToggleGroup* g = isActiveAndEnabled() ? group.get() : nullptr;
  if (registeredGroup_.get() == g) return g;
  if (ToggleGroup* old = registeredGroup_.get()) old->Unregister(*this);
  registeredGroup_ = g;
  if (g) {
    g->Register(*this);
    // A toggle that joins while on wins over the members already on; they go off without
    // notification.
    if (isOn) g->NotifyToggleOn(*this, false);
  }
  return g;
}

void Toggle::OnDisable() {
  if (ToggleGroup* g = registeredGroup_.get()) g->Unregister(*this);
  registeredGroup_.reset();
  Selectable::OnDisable();
}

void Toggle::SetIsOn(bool value) { Set(value, true); }
void Toggle::SetIsOnWithoutNotify(bool value) { Set(value, false); }

void Toggle::Set(bool value, bool notify) {
  ToggleGroup* g = SyncGroup();
  if (isOn == value) return;
  // The last toggle on in a group that needs one stays on.
  if (!value && g && !g->allowSwitchOff) {
    bool othersOn = false;
    for (Toggle* t : g->ActiveToggles()) othersOn = othersOn || t != this;
    if (!othersOn) return;
  }
  isOn = value;
  // isOn is already set here, so listeners of the toggles going off see the new one on, and its
  // own event comes last.
  if (value && g) g->NotifyToggleOn(*this, notify);
  if (notify) onValueChanged.Invoke(isOn);
}

void Toggle::InternalToggle() {
  if (!isActiveAndEnabled() || !IsInteractable()) return;
  SetIsOn(!isOn);
}

void Toggle::OnPointerClick(PointerEventData&) { InternalToggle(); }
void Toggle::OnSubmit(BaseEventData&) { InternalToggle(); }

void Toggle::UpdateVisuals() {
  Selectable::UpdateVisuals();
  SyncGroup();
  if (Graphic* g = graphic.get(); g && g->enabled() != isOn) g->SetEnabled(isOn);
}

// ---------------------------------------------------------------- ToggleGroup

void ToggleGroup::Register(Toggle& t) {
  for (auto& r : toggles_)
    if (r.get() == &t) return;
  toggles_.emplace_back(&t);
}

void ToggleGroup::Unregister(Toggle& t) {
  // Also drops references whose toggle no longer exists.
  toggles_.erase(std::remove_if(toggles_.begin(), toggles_.end(),
                                [&](const Ref<Toggle>& r) { return !r || r.get() == &t; }),
                 toggles_.end());
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
  std::vector<Toggle*> out;
  for (const auto& r : toggles_)
    if (Toggle* t = r.get(); t && t->isOn && t->isActiveAndEnabled()) out.push_back(t);
  return out;
}

bool ToggleGroup::AnyTogglesOn() const { return !ActiveToggles().empty(); }

void ToggleGroup::NotifyToggleOn(Toggle& on, bool notify) {
  // Iterates over a copy because a listener may add or remove members of toggles_ during the loop.
  std::vector<Ref<Toggle>> copy = toggles_;
  for (auto& r : copy) {
    Toggle* t = r.get();
    if (!t || t == &on || !t->isOn) continue;
    t->isOn = false;
    if (notify) t->onValueChanged.Invoke(false);
  }
}

void ToggleGroup::SetAllTogglesOff(bool notify) {
  std::vector<Ref<Toggle>> copy = toggles_;
  for (auto& r : copy) {
    Toggle* t = r.get();
    if (!t || !t->isOn) continue;
    t->isOn = false;
    if (notify) t->onValueChanged.Invoke(false);
  }
}

}  // namespace zeph
