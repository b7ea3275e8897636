// InventoryUI: the bag's grid. Its InventorySlot children, in hierarchy order, show the bag's
// items (slot i the i-th held item, the rest blank); it refills itself whenever it becomes
// active and whenever the bag changes.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "game/common/item.h"
#include "platform/engine/component.h"
#include "platform/engine/event.h"

namespace zeph {

class InventorySlot;
class World;

class InventoryUI : public Component {
 public:
  // Invoked after every refresh with the held items.
  std::function<void(const std::vector<std::shared_ptr<const Item>>&)> onItemUIChangedCallback;

  // The World's grid once it has woken (its panel was shown); null before.
  static InventoryUI* Instance(World& world);

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  void UpdateUI();
  // The first slot without an item, or null.
  InventorySlot* FindEmptySlot() const;
  std::vector<InventorySlot*> Slots() const;

 private:
  ListenerId listener_ = 0;
};

}  // namespace zeph
