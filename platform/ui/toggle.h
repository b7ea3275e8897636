// Toggle: an on/off control (a check box, or a tab when in a ToggleGroup).
#pragma once

#include <vector>

#include "platform/ui/selectable.h"

namespace zeph {

class ToggleGroup;

class Toggle : public Selectable, public IPointerClickHandler, public ISubmitHandler {
 public:
  bool isOn = true;
  // Shown while on (its component is enabled while isOn, by the layout pass).
  Ref<Graphic> graphic;
  Ref<ToggleGroup> group;
  Event<bool> onValueChanged;

  // Changes isOn and notifies; inside a group, turning on turns the others off.
  void SetIsOn(bool value);
  void SetIsOnWithoutNotify(bool value);

  void OnEnable() override;
  void OnDisable() override;
  void OnPointerClick(PointerEventData& e) override;
  void OnSubmit(BaseEventData& e) override;
  void UpdateVisuals() override;

 private:
  void Set(bool value, bool notify);
  void InternalToggle();
  // Joins the group the field names (it may be set after the toggle was enabled).
  ToggleGroup* SyncGroup();
  Ref<ToggleGroup> registeredGroup_;
};

// At most one toggle of the group is on (exactly one unless allowSwitchOff).
class ToggleGroup : public Component {
 public:
  bool allowSwitchOff = false;

  bool AnyTogglesOn() const;
  std::vector<Toggle*> ActiveToggles() const;
  void SetAllTogglesOff(bool notify = true);
  // Called by toggles.
  void Register(Toggle& t);
  void Unregister(Toggle& t);
  void NotifyToggleOn(Toggle& t, bool notify);

 private:
  std::vector<Ref<Toggle>> toggles_;
};

}  // namespace zeph
