// Hero catalog records (a pilot with a ship), one JSON file each under assets/HeroesDB, kept in
// file-name order: a spacecraft index is a position in ItemManager::spacecrafts(). Read-only once
// the loader has published the catalog.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/common/item.h"
#include "platform/engine/reflect.h"

namespace zeph {

// A hero's equipment entry: authored as the item's name ("" or null for an empty slot), resolved
// against the item catalog once both catalogs are loaded.
struct EquipmentRef {
  std::string name;
  std::shared_ptr<const Equipment> item;  // null until resolved, or when the name matches no Equipment
  bool operator==(const EquipmentRef& o) const { return name == o.name; }
};

template <>
struct FieldCodec<EquipmentRef> {
  static std::string kind() { return "item name"; }
  static void Load(EquipmentRef& out, const nlohmann::json& v, LoadContext& ctx) {
    out.item.reset();
    if (v.is_null()) return out.name.clear();
    if (!v.is_string()) return ctx.Fail("expected an item name, got " + detail::JsonTypeName(v));
    out.name = v.get<std::string>();
  }
  static nlohmann::json Save(const EquipmentRef& v, const SaveContext&) {
    return v.name.empty() ? nlohmann::json(nullptr) : nlohmann::json(v.name);
  }
  static constexpr bool hasRefs = false;
  static void Remap(EquipmentRef&, const RemapTable&) {}
};

class Spacecraft : public Reflected {
 public:
  std::string name = "New Spacecraft";
  AssetRef piloticon;       // pilot portrait in hero selection
  TemplateRef playerModel;  // the visible ship model of an online ship of this hero
  int ModelType = 0;        // model family, 0 or 1
  std::vector<EquipmentRef> equipments;  // one per equipment slot, in slot order
  int ArmorHealth = 240;     // starting hit points
  float ArmorDefense = 240;  // starting armour
  int Energy = 130;
  int MaxSpeed = 870;
  int AttackMin = 12;
  int AttackMax = 18;
  int CriticalRate = 20;
};

}  // namespace zeph
