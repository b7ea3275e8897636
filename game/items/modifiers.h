// What a held modifier item does to the local ship, shared by both bags: weapon damageModifier,
// ship health startingArmor, flight forward_max_speed, startingHealth and startingEnergy, in this
// order both ways; taking them off raises a weapon factor below 1 back to 1.
#pragma once

#include <memory>
#include <vector>

#include "game/common/item.h"
#include "platform/engine/object.h"

namespace zeph {

class GameObject;

// sign +1 applies, -1 takes off; items that are no modifier items, or no ship, change nothing.
void ApplyItemModifiers(GameObject* ship, const Item& item, int sign);

// The ship a bag's bonuses are on. Move() takes them off the old ship (if still there) and puts
// them on the new one, so a bag's bonuses are never counted twice.
class ModifiedShip {
 public:
  GameObject* get() const { return ship_.get(); }
  // Returns whether the ship changed.
  bool Move(GameObject* ship, const std::vector<std::shared_ptr<const Item>>& held);
  void Apply(const Item& item, int sign) { ApplyItemModifiers(ship_.get(), item, sign); }
  // Takes the held items' bonuses off and forgets the ship.
  void Release(const std::vector<std::shared_ptr<const Item>>& held);

 private:
  Ref<GameObject> ship_;
};

}  // namespace zeph
