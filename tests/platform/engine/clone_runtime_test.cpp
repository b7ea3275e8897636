// A clone of a live object copies its reflected settings but not the run-time state marked with
// ZEPH_REFLECT_RUNTIME; a clone of a template's prototype copies everything the template says.
#include <gtest/gtest.h>

#include "platform/engine/reflect.h"
#include "platform/engine/templates.h"
#include "platform/engine/world.h"

namespace zeph {
namespace {

class Thruster : public Component {
 public:
  float power = 1;        // a setting
  bool burning = false;   // run-time state
  float burnEnds = 0;     // run-time state
};

}  // namespace

ZEPH_REFLECT(Thruster, Component, power, burning, burnEnds)
ZEPH_REFLECT_RUNTIME(Thruster, burning, burnEnds)

namespace {

World::Options Opts() {
  World::Options o;
  o.settingsPath = ":memory:";
  return o;
}

TEST(CloneRuntimeState, AClonedLiveObjectKeepsItsSettingsAndStartsItsStateFresh) {
  World w(Opts());
  GameObject* ship = w.CreateGameObject("Ship");
  auto* t = ship->AddComponent<Thruster>();
  t->power = 5;
  t->burning = true;
  t->burnEnds = 12;
  GameObject* copy = w.Instantiate(*ship);
  auto* c = copy->GetComponent<Thruster>();
  ASSERT_NE(c, nullptr);
  EXPECT_FLOAT_EQ(c->power, 5) << "settings are copied";
  EXPECT_FALSE(c->burning) << "run-time state starts fresh";
  EXPECT_FLOAT_EQ(c->burnEnds, 0);
  const FieldInfo* f = TypeRegistry::Get().Find("Thruster")->FindField("burning");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->runtime);
  EXPECT_FALSE(TypeRegistry::Get().Find("Thruster")->FindField("power")->runtime);
}

TEST(CloneRuntimeState, ATemplatesValuesAreCopiedEvenForRunTimeFields) {
  World w(Opts());
  ASSERT_EQ(w.templates().Add("Burner", nlohmann::json::parse(R"({
    "name": "Burner", "components": [{"type": "Thruster", "power": 3, "burning": true}]
  })"), "burner.json"), "");
  GameObject* made = w.Instantiate("Burner", {}, Quaternion::identity());
  ASSERT_NE(made, nullptr);
  auto* c = made->GetComponent<Thruster>();
  ASSERT_NE(c, nullptr);
  EXPECT_FLOAT_EQ(c->power, 3);
  EXPECT_TRUE(c->burning) << "what the template authors is the clone's start";
}

}  // namespace
}  // namespace zeph
