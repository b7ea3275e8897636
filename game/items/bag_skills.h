// BagSkills: on every player ship. The owner's online bag hands its Equipment items to the ship's
// ability manager as bag skills (slot = the widget's slotNumber, 0..5); the owner announces each
// change with "VeskRpcSetBagSkill"(slot, item index or -1), buffered, so every other copy of the
// ship holds the same skills and a later "VeskRpcUseBagAbility" spawns the same object there.
#pragma once

#include <array>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"

namespace zeph {

class Equipment;
class FixedButton;
class NetView;
struct NetMessageInfo;

class BagSkills : public Component {
 public:
  static constexpr int kSlots = 6;

  void Awake() override;
  // The owner's client: bag skill `slot` holds `equip` (null: emptied), shown on `button`; the
  // other clients hear of it when the held item changed.
  void Set(int slot, const Equipment* equip, FixedButton* button);
  // Item index announced for a slot (-1: empty).
  int announced(int slot) const;
  // Every other client: the owner's bag skill changed. A slot out of range, or an index that is
  // no equipment of the catalog, is refused.
  void VeskRpcSetBagSkill(int slot, int itemIndex, const NetMessageInfo& info);

 private:
  std::array<int, kSlots> announced_{-1, -1, -1, -1, -1, -1};
  Ref<NetView> view_;
};

}  // namespace zeph
