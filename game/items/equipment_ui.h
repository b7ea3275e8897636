// EquipmentUI: the hangar's equipment panel. When it becomes active it shows the local ship's
// (or room-player record's) equipment in its EquipmentSlotUI children; the equipment manager
// tells it of each item equipped through Equip(item).
#pragma once

#include <memory>

#include "game/common/item.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace zeph {

class EquipmentManager;
class EquipmentSlotUI;
class World;

class EquipmentUI : public Component {
 public:
  Ref<EquipmentManager> equipmanager;  // the manager shown

  // The World's panel once it has woken (it was shown); null before.
  static EquipmentUI* Instance(World& world);

  void Awake() override;
  void OnEnable() override;

  // The widget showing `oldEquip` takes newEquip; without an old item, the first empty widget
  // whose slot is among newEquip's first three equipSlot entries. No match: nothing changes.
  void UpdateUI(std::shared_ptr<const Equipment> newEquip, std::shared_ptr<const Equipment> oldEquip);
  // Widget `index` (hierarchy order) takes newEquip.
  void UpdateUI(std::shared_ptr<const Equipment> newEquip, std::shared_ptr<const Equipment> oldEquip,
                int index);
  std::vector<EquipmentSlotUI*> Widgets() const;
};

}  // namespace zeph
