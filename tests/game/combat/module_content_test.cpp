// Every module item of the catalog, used from a ship the way the game uses it: its skill object
// spawns, and a skill controller on it delivers its payload or an attachable skill acts. The
// heroes' three modules are all among them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "combat_fixture.h"
#include "game/combat/ability_manager.h"
#include "game/combat/skills/attachable_skill.h"
#include "game/combat/skills/skill_controllers.h"
#include "game/common/item.h"
#include "game/flight/model_ref.h"
#include "game/flight/third_person_input.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"

namespace zeph {
namespace {

// Reads the item and hero catalogs from the asset folder and tries each module item on one real
// player ship. SetUp builds that ship in offline mode, so no server is needed. The test then
// equips an item in slot 0, uses it, waits for the payload if a controller is to deliver one, and
// lets the use run out before the next item. The names it has checked are finally compared with
// the modules the heroes carry.
nlohmann::json ReadJson(const std::filesystem::path& p) {
  std::ifstream in(p);
  return nlohmann::json::parse(in);
}

std::filesystem::path Assets() { return std::filesystem::path(ZEPH_SOURCE_DIR) / "assets"; }

// An item counts if one of its slot names begins with "Module": "Module1" would match,
// "HeavyModule" would not. An item without equipSlot is no module.
bool IsModule(const nlohmann::json& item) {
  if (!item.contains("equipSlot")) return false;
  for (const auto& s : item["equipSlot"])
    if (s.get<std::string>().rfind("Module", 0) == 0) return true;
  return false;
}

class ModuleContentTest : public test::CombatTest {
 protected:
  void SetUp() override {
    // Offline mode has to be on before the ship is created through the net service.
    ASSERT_TRUE(world.ctx<NetService>().SetOfflineMode(true));
    // The player ship's parts the skills reach: the view, a model with its points, the anchor.
    GameObject* ship = world.ctx<NetService>().Instantiate("PlayerShip", {0, 80, 0}, Quaternion::identity());
    ASSERT_NE(ship, nullptr);
    GameObject* model = world.Instantiate("ShipModelStriker", ship->transform().position(), Quaternion::identity());
    model->transform().SetParent(&ship->transform().Find("ModelAnchor")->gameObject().transform(), true);
    abilities = ship->GetComponent<AbilityManager>();
    health = ship->GetComponent<ShipHealth>();
    Step(3);
  }
  AbilityManager* abilities = nullptr;
  ShipHealth* health = nullptr;
};

TEST_F(ModuleContentTest, EveryModuleItemDeliversItsSkill) {
  std::set<std::string> heroModules;
  for (const auto& f : std::filesystem::directory_iterator(Assets() / "HeroesDB")) {
    const auto hero = ReadJson(f.path());
    // The first three equipment entries of a hero are taken as its modules; the set merges those
    // that heroes share.
    for (int i = 0; i < 3; ++i) heroModules.insert(hero["equipments"][i].get<std::string>());
  }
  std::set<std::string> checked;
  for (const auto& f : std::filesystem::directory_iterator(Assets() / "ItemsDB")) {
    const auto item = ReadJson(f.path());
    if (!IsModule(item)) continue;
    const std::string name = item["name"].get<std::string>();
    SCOPED_TRACE(name);
    Equipment e;
    e.shotPrefab = TemplateRef{item["shotPrefab"].get<std::string>()};
    // A key missing from the item takes the fallback given here. For bulletCount that is 0, which
    // the check for at least 1 below then reports.
    e.bulletCount = item.value("bulletCount", 0);
    e.bulletRate = item.value("bulletRate", 0.0f);
    e.duration = item.value("duration", 1.0f);
    e.damageMin = item.value("damageMin", 0);
    e.damageMax = item.value("damageMax", 0);
    e.shieldModifier = item.value("shieldModifier", 0);
    abilities->equipAbility(e, 0);
    // Slot 0 and the ship are reused for each item, so the state left by the previous use is reset
    // first.
    abilities->unitAbilities[0].nextSkill = 0;
    health->ResetHealth();
    const Template* t = world.templates().Find(e.shotPrefab.name);
    ASSERT_NE(t, nullptr) << e.shotPrefab.name;
    const bool controller = t->root().GetComponent<SkillController>() != nullptr;
    const bool attachable = t->root().GetComponent<AttachableSkill>() != nullptr;
    EXPECT_TRUE(controller || attachable) << "a skill object without a skill does nothing";
    EXPECT_GE(e.bulletCount, 1);
    const int before = abilities->skillObjectsSpawned();
    abilities->UseSkill(0);
    EXPECT_EQ(abilities->skillObjectsSpawned(), before + 1);
    if (controller) {
      int payloads = 0;
      // Waits up to 120 steps (2.4 s) and stops at the first payload. The search covers the whole
      // world, so a controller left over from an earlier item would be counted too; the long run
      // below prevents that.
      for (int i = 0; i < 120 && payloads == 0; ++i) {
        Step();
        for (SkillController* c : world.FindObjectsOfType<SkillController>()) payloads += c->payloadsSpawned();
      }
      EXPECT_GT(payloads, 0) << "the controller delivered within its duration";
    }
    world.RunSeconds(e.duration + 7, 0.05f);  // everything of this use ends
    checked.insert(name);
  }
  for (const std::string& m : heroModules) EXPECT_TRUE(checked.count(m)) << m << " of a hero is a module item";
  // Guards against passing on an empty or half-read catalog, where the loop would have little or
  // nothing to check.
  EXPECT_GE(checked.size(), 17u);
}

}  // namespace
}  // namespace zeph
