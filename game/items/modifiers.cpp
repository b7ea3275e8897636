/*
 * Adds a held item's equipment numbers to the components of a ship and subtracts them again.
 * ModifiedShip remembers which ship carries a bag's bonuses, so Move() can undo them on the old
 * ship before applying them to the new one. It stores no items itself: the list handed to Move()
 * or Release() must be the one whose bonuses are on the ship.
 */
#include "game/items/modifiers.h"

#include "game/combat/ship_health.h"
#include "game/combat/weapon_controller.h"
#include "game/flight/third_person_input.h"
#include "platform/engine/game_object.h"

namespace zeph {

void ApplyItemModifiers(GameObject* ship, const Item& item, int sign) {
  if (!item.ModifierItem || !ship) return;
  const auto* e = dynamic_cast<const Equipment*>(&item);
  if (!e) return;
  // Each component is optional; a ship without a weapon still gets the armor, speed, health and
  // energy.
  if (auto* weapon = ship->GetComponentInChildren<WeaponController>(true)) {
    weapon->damageModifier += sign * e->damageModifier;
    // A factor of 3 less 2 gives 1 and stays; a factor of 2 less 2 gives 0 and is raised to 1.
    if (sign < 0 && weapon->damageModifier < 1) weapon->damageModifier = 1;
  }
  auto* health = ship->GetComponentInChildren<ShipHealth>(true);
  if (health) health->startingArmor += sign * e->flatArmorModifier;
  if (auto* flight = ship->GetComponentInChildren<ThirdPersonInput>(true))
    flight->forward_max_speed += static_cast<float>(sign * e->flatSpeedModifier);
  if (health) {
    health->startingHealth += sign * e->healthModifier;
    health->startingEnergy += sign * e->energyModifier;
  }
}

void ModifiedShip::Release(const std::vector<std::shared_ptr<const Item>>& held) {
  if (ship_)
    for (auto it = held.rbegin(); it != held.rend(); ++it)
      if (*it) ApplyItemModifiers(ship_.get(), **it, -1);
  ship_.reset();
}

bool ModifiedShip::Move(GameObject* ship, const std::vector<std::shared_ptr<const Item>>& held) {
  // The bags call this every frame, so an unchanged ship must return at once, with no bonus added
  // again.
  if (ship_.get() == ship) return false;
  Release(held);
  ship_ = ship;
  for (const auto& item : held)
    if (item) ApplyItemModifiers(ship, *item, +1);
  return true;
}

}  // namespace zeph
