// A field holding records of different kinds (weapon and module templates): each element's
// "type" key picks its kind.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/engine/reflect.h"
#include "platform/engine/resources.h"

namespace zeph {
namespace {

// Part is both the base of Gun and Shield and a kind that can be loaded by itself.
class Part : public Reflected {
 public:
  int cost = 0;
};
class Gun : public Part {
 public:
  float fireRate = 0;
};
class Shield : public Part {
 public:
  int strength = 0;
};
class Kit : public Reflected {
 public:
  std::string name;
  // Elements are held by base pointer, so their real kind shows only through dynamic_cast or
  // typeid.
  std::vector<std::shared_ptr<Part>> parts;
  std::shared_ptr<Part> spare;
};

}  // namespace

ZEPH_REFLECT_RECORD(Part, ::zeph::Reflected, cost)
ZEPH_REFLECT_RECORD(Gun, Part, fireRate)
ZEPH_REFLECT_RECORD(Shield, Part, strength)
ZEPH_REFLECT_RECORD(Kit, ::zeph::Reflected, name, parts, spare)

namespace {

const TypeInfo& KitType() { return *TypeRegistry::Get().Find(typeid(Kit)); }

// Returns null when the record is refused, with the reason left in error, so callers check the
// pointer first.
std::unique_ptr<Kit> Load(const nlohmann::json& j, std::string& error) {
  std::unique_ptr<Reflected> r = Resources::LoadRecord(j, KitType(), "kit.json", error);
  // A unique_ptr can't be downcast in place, so ownership is released and taken up again by the
  // Kit pointer. A null result stays null, since dynamic_cast of null gives null.
  return std::unique_ptr<Kit>(dynamic_cast<Kit*>(r.release()));
}

TEST(RecordKinds, AListLoadsEachElementAsTheKindItsTypeNames) {
  std::string error;
  auto kit = Load(nlohmann::json::parse(R"({
    "name": "Striker",
    "parts": [
      {"type": "Gun", "cost": 30, "fireRate": 0.25},
      {"type": "Shield", "cost": 50, "strength": 40},
      {"cost": 5}
    ],
    "spare": {"type": "Gun", "fireRate": 1}
  })"), error);
  ASSERT_TRUE(kit) << error;
  ASSERT_EQ(kit->parts.size(), 3u);
  auto* gun = dynamic_cast<Gun*>(kit->parts[0].get());
  auto* shield = dynamic_cast<Shield*>(kit->parts[1].get());
  ASSERT_TRUE(gun);
  ASSERT_TRUE(shield);
  EXPECT_EQ(gun->cost, 30);
  EXPECT_FLOAT_EQ(gun->fireRate, 0.25f);
  EXPECT_EQ(shield->cost, 50);
  EXPECT_EQ(shield->strength, 40);
  // typeid on the dereferenced pointer gives the exact class. A dynamic_cast to Part would also
  // succeed for a Gun and prove nothing.
  EXPECT_EQ(typeid(*kit->parts[2]), typeid(Part)) << "no \"type\": the field's own kind";
  EXPECT_EQ(kit->parts[2]->cost, 5);
  ASSERT_TRUE(dynamic_cast<Gun*>(kit->spare.get()));
}

TEST(RecordKinds, SavingWritesTheKindSoTheListLoadsBackTheSame) {
  Kit kit;
  auto gun = std::make_shared<Gun>();
  gun->cost = 7;
  gun->fireRate = 2;
  auto shield = std::make_shared<Shield>();
  shield->strength = 9;
  kit.parts = {gun, shield};
  nlohmann::json saved = nlohmann::json::object();
  SaveContext sc;
  // Builds the shape that Load reads: one key per field, its value made by that field's own save
  // function.
  KitType().ForEachField([&](const TypeInfo&, const FieldInfo& f) { saved[f.name] = f.save(&kit, sc); });
  EXPECT_EQ(saved["parts"][0]["type"], "Gun");
  EXPECT_EQ(saved["parts"][1]["type"], "Shield");
  // Nothing set spare, so it is saved as JSON null, and the Load below has to accept that null.
  EXPECT_TRUE(saved["spare"].is_null());

  std::string error;
  auto back = Load(saved, error);
  ASSERT_TRUE(back) << error;
  ASSERT_EQ(back->parts.size(), 2u);
  ASSERT_TRUE(dynamic_cast<Gun*>(back->parts[0].get()));
  EXPECT_FLOAT_EQ(static_cast<Gun&>(*back->parts[0]).fireRate, 2);
  EXPECT_EQ(static_cast<Shield&>(*back->parts[1]).strength, 9);
}

// Each message gives the path to the bad value: record type, field and zero-based index, then the
// inner field if that is what's wrong, as in "Kit.parts[0].strength". Kit is a registered kind but
// doesn't derive from Part, so it is refused in the same words as the unknown "Laser".
TEST(RecordKinds, AKindThatIsUnknownOrOfAnotherFamilyFailsNamingTheElement) {
  struct Case {
    const char* json;
    const char* message;
  };
  const Case cases[] = {
      {R"({"parts": [{"type": "Laser"}]})", "Kit.parts[0]: \"Laser\" is not a kind of Part"},
      {R"({"parts": [{"type": "Kit"}]})", "Kit.parts[0]: \"Kit\" is not a kind of Part"},
      {R"({"parts": [{"type": 3}]})", "Kit.parts[0]: \"type\" must be a type name"},
      {R"({"parts": [{"type": "Gun", "strength": 1}]})", "Kit.parts[0].strength: unknown field of Gun"},
      {R"({"parts": [5]})", "Kit.parts[0]: expected a Part record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    std::string error;
    EXPECT_FALSE(Load(nlohmann::json::parse(c.json), error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace zeph
