/*
 * Checks the path from JSON to live objects and back. Documents are parsed into templates,
 * templates are instantiated as clones, and a prototype is dumped to JSON and loaded again.
 * AllKinds has fields of many reflected kinds and kShip fills them, so the same ship serves the
 * loading, cloning and dumping tests. A table of bad documents checks that a failed build reports
 * where it went wrong and leaves no objects. Two tests use a temporary asset folder and a second
 * World, for templates found by name and for polymorphic records.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/core/log.h"
#include "platform/engine/document.h"
#include "platform/engine/reflect.h"
#include "platform/engine/resources.h"
#include "platform/engine/templates.h"
#include "platform/engine/world.h"
#include "support/test_world.h"

namespace zeph {

// Documents give the value by name, as in "mode": "Flee"; a name outside this list is an error, as
// the BadEnum case shows.
enum class Mode { Idle, Attack, Flee };
ZEPH_ENUM(Mode, Idle, Attack, Flee)

struct Wave {
  ZEPH_STRUCT_TAG(Wave);
  int count = 0;
  float delay = 0;
};
ZEPH_REFLECT_STRUCT(Wave, count, delay)

class AllKinds : public Component {
 public:
  // The defaults here differ from the values in kShip (1 against 7, 2 against 1.5, false against
  // true), so a field the loader skipped would be noticed.
  int i = 1;
  float f = 2;
  bool b = false;
  std::string s = "default";
  Vector2 v2;
  Vector3 v3;
  Quaternion q;
  Color c;
  Mode mode = Mode::Idle;
  std::vector<int> list;
  std::vector<Wave> waves;
  Ref<GameObject> target;
  Ref<Transform> anchor;
  // A reference to a component is written as the path of its object, and that object must have
  // such a component; see the RefWithoutComponent case.
  Ref<AllKinds> peer;
  TemplateRef shot;
  AssetRef icon;
  int runtimeOnly = 0;  // not reflected: Instantiate resets it
};
ZEPH_REFLECT(AllKinds, Component, i, f, b, s, v2, v3, q, c, mode, list, waves, target, anchor, peer,
             shot, icon)

struct Item : Reflected {
  std::string itemName;
  int price = 0;
};
struct Weapon : Item {
  float damage = 0;
};
// Naming the base record lets a Weapon's JSON set the fields of Item as well: b.json below gives
// both "itemName" and "damage".
ZEPH_REFLECT_RECORD(Item, ::zeph::Reflected, itemName, price)
ZEPH_REFLECT_RECORD(Weapon, Item, damage)

namespace test {
namespace {

// Paths start with the root's own name, so "Ship/Gun" is the child Gun. The same path serves
// "target", "anchor" and "peer", and the type of the field decides whether it yields the object,
// its Transform or its AllKinds. Gun needs its own AllKinds for "peer" to resolve.
const char* kShip = R"({
  "name": "Ship", "tag": "Team1", "layer": 5, "position": [1, 2, 3], "rotation": [0, 90, 0],
  "components": [
    { "type": "AllKinds", "i": 7, "f": 1.5, "b": true, "s": "hi", "v2": [1, 2], "v3": [3, 4, 5],
      "q": {"quat": [0, 0, 0, 1]}, "c": "#FF000080", "mode": "Flee", "list": [1, 2, 3],
      "waves": [{"count": 3, "delay": 0.5}], "target": "Ship/Gun", "anchor": "Ship/Gun",
      "peer": "Ship/Gun", "shot": "Bullet", "icon": "sprites/ship.png" }
  ],
  "children": [
    { "name": "Gun", "active": false, "components": [ { "type": "AllKinds", "enabled": false } ] }
  ]
})";

class DocumentTest : public WorldTest {};

TEST_F(DocumentTest, EveryFieldKindLoadsAndReferencesResolveInsideTheDocument) {
  ASSERT_EQ(world.templates().Add("Ship", nlohmann::json::parse(kShip), "ship.json"), "");
  Template* t = world.templates().Find("Ship");
  ASSERT_NE(t, nullptr);
  GameObject& root = t->root();
  EXPECT_TRUE(root.isPrototype());
  auto* k = root.GetComponent<AllKinds>();
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->i, 7);
  EXPECT_FLOAT_EQ(k->f, 1.5f);
  EXPECT_TRUE(k->b);
  EXPECT_EQ(k->s, "hi");
  EXPECT_EQ(k->v3, Vector3(3, 4, 5));
  // The last two hex digits of "#FF000080" are the alpha: 0x80 is 128, and 128/255 is about 0.502.
  EXPECT_NEAR(k->c.a, 128.0f / 255.0f, 1e-3);
  EXPECT_EQ(k->mode, Mode::Flee);
  EXPECT_EQ(k->list, (std::vector<int>{1, 2, 3}));
  ASSERT_EQ(k->waves.size(), 1u);
  EXPECT_EQ(k->waves[0].count, 3);
  // GetChild(0) also finds the child although it is inactive.
  GameObject* gun = &root.transform().GetChild(0)->gameObject();
  EXPECT_EQ(k->target.get(), gun);
  EXPECT_EQ(k->anchor.get(), &gun->transform());
  EXPECT_EQ(k->peer.get(), gun->GetComponent<AllKinds>());
  // No template "Bullet" has been added, yet the ship loads: the field holds the name and does not
  // need the template at this point.
  EXPECT_EQ(k->shot.name, "Bullet");
  EXPECT_FALSE(gun->activeSelf());
  EXPECT_FALSE(gun->GetComponent<AllKinds>()->enabled());
  EXPECT_EQ(root.tag(), "Team1");
}

TEST_F(DocumentTest, InstantiateClonesFieldsAndPointsInnerReferencesAtTheClone) {
  ASSERT_EQ(world.templates().Add("Ship", nlohmann::json::parse(kShip), "ship.json"), "");
  // Stands outside the ship's tree, for the check further down that a clone keeps such a reference
  // unchanged.
  GameObject* outside = world.CreateGameObject("Outside");
  GameObject* a = world.Instantiate("Ship", {10, 0, 0}, Quaternion::identity());
  ASSERT_NE(a, nullptr);
  auto* k = a->GetComponent<AllKinds>();
  k->runtimeOnly = 42;
  k->i = 99;
  k->v2 = {0, 0};
  k->icon.path = "changed";
  // The prototype's target was its own Gun; the clone's must be the clone's Gun. A plain copy of
  // the reference would point back into the template.
  EXPECT_EQ(k->target.get(), &a->transform().GetChild(0)->gameObject());
  EXPECT_FALSE(k->target->isPrototype());
  EXPECT_EQ(a->transform().position(), Vector3(10, 0, 0));
  // A clone of a live object copies reflected fields only; outside references stay as they are.
  k->peer = nullptr;
  // Now one reference leads out of the tree, where there is no counterpart in the copy to point it
  // at.
  k->target = outside;
  GameObject* b = world.Instantiate(*a);
  auto* kb = b->GetComponent<AllKinds>();
  EXPECT_EQ(kb->i, 99);
  // "i" is reflected and carries 99 over. This field is not, so it has its initial 0 in the copy
  // and not the 42 set above.
  EXPECT_EQ(kb->runtimeOnly, 0);
  EXPECT_EQ(kb->target.get(), outside);
  // The template never sees live edits.
  EXPECT_EQ(world.templates().Find("Ship")->root().GetComponent<AllKinds>()->i, 7);
}

struct BadCase {
  const char* name;
  const char* json;
  const char* expect;  // text the error must contain
};

// Takes the World from DocumentTest and the table row from WithParamInterface; DocumentTest itself
// stays usable with plain TEST_F.
class DocumentErrorTest : public DocumentTest, public ::testing::WithParamInterface<BadCase> {};

// Each row holds JSON that parses but cannot be built. The error must contain the document's name
// and the row's text, which for nested objects starts with the path: "A/B: AllKinds.i" is field
// "i" on child B of A.
TEST_P(DocumentErrorTest, FailsCleanlyNamingFileObjectAndField) {
  const BadCase& c = GetParam();
  const size_t before = world.liveObjectCount();
  BuiltDocument d = BuildDocument(world, nlohmann::json::parse(c.json), "bad.json", true);
  EXPECT_FALSE(d.ok());
  EXPECT_TRUE(d.objects.empty());
  EXPECT_NE(d.error.find("bad.json"), std::string::npos) << d.error;
  EXPECT_NE(d.error.find(c.expect), std::string::npos) << d.error;
  // Objects made before the error was met must be gone again, for example A and B in the WrongKind
  // case.
  EXPECT_EQ(world.liveObjectCount(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DocumentErrorTest,
    ::testing::Values(
        BadCase{"UnknownType", R"({"name":"A","components":[{"type":"Nope"}]})",
                "A: unknown component type \"Nope\""},
        BadCase{"UnknownField", R"({"name":"A","components":[{"type":"AllKinds","zzz":1}]})",
                "A: AllKinds.zzz: unknown field"},
        BadCase{"WrongKind", R"({"name":"A","children":[{"name":"B","components":[{"type":"AllKinds","i":"x"}]}]})",
                "A/B: AllKinds.i: expected a number"},
        BadCase{"BadEnum", R"({"name":"A","components":[{"type":"AllKinds","mode":"Dance"}]})",
                "unknown enum name \"Dance\""},
        BadCase{"BadRef", R"({"name":"A","components":[{"type":"AllKinds","target":"A/Missing"}]})",
                "no object at path \"A/Missing\""},
        BadCase{"RefWithoutComponent", R"({"name":"A","children":[{"name":"B"}],"components":[{"type":"AllKinds","peer":"A/B"}]})",
                "has no component"},
        BadCase{"BadLayer", R"({"name":"A","layer":"NoSuchLayer"})", "unknown layer"},
        BadCase{"BadVector", R"({"name":"A","position":[1,2]})", "Transform.position"},
        BadCase{"UnknownKey", R"({"name":"A","colour":"red"})", "unknown key \"colour\""},
        BadCase{"BadListElement", R"({"name":"A","components":[{"type":"AllKinds","list":[1,"two"]}]})",
                "AllKinds.list[1]"}),
    [](const auto& info) { return std::string(info.param.name); });

// Looks up four names in one World: a good file, a file that is not JSON, a name with path steps
// in it, and a name with no file. Only the first gives an object; the others give null without
// throwing.
TEST_F(DocumentTest, TemplateByNameFromTheAssetFolderAndUnknownNames) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "templates");
  {
    std::ofstream(dir.path() / "templates" / "Box.json") << R"({"name":"Box","tag":"World"})";
    std::ofstream(dir.path() / "templates" / "Broken.json") << "{ not json";
  }
  World w(TestOptions(1, dir.str()));
  // The fixture has a World of its own, so the scope makes this second one current for the rest of
  // the test.
  World::Scope s(w);
  LogCapture capture;
  GameObject* box = w.Instantiate("Box", {}, Quaternion::identity());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->tag(), "World");
  EXPECT_EQ(w.Instantiate("Broken", {}, Quaternion::identity()), nullptr);
  EXPECT_EQ(w.Instantiate("../etc/passwd", {}, Quaternion::identity()), nullptr);
  EXPECT_EQ(w.Instantiate("Missing", {}, Quaternion::identity()), nullptr);
  EXPECT_TRUE(capture.Contains("Unknown template \"Missing\""));
  EXPECT_TRUE(capture.Contains("Broken"));
}

TEST_F(DocumentTest, ResourcesLoadAllIsPolymorphicInFileNameOrder) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "ItemsDB");
  {
    // Written as b, a, c, so the order of creation cannot be mistaken for the order of file names
    // that the test expects.
    std::ofstream(dir.path() / "ItemsDB" / "b.json") << R"({"type":"Weapon","itemName":"Laser","damage":4})";
    // Without a "type" the record is made as the type asked for, here Item.
    std::ofstream(dir.path() / "ItemsDB" / "a.json") << R"({"itemName":"Ore","price":3})";
    // Text in a float field makes this record fail. It is left out of the result, which is why two
    // items are expected from three files, and the log names the file.
    std::ofstream(dir.path() / "ItemsDB" / "c.json") << R"({"type":"Weapon","damage":"lots"})";
  }
  World w(TestOptions(1, dir.str()));
  LogCapture capture;
  // The World is passed explicitly because this test opens no scope for it.
  auto items = Resources::LoadAll<Item>("ItemsDB", &w);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->itemName, "Ore");
  EXPECT_EQ(items[0]->price, 3);
  // The list holds Item pointers; the cast succeeds only if a real Weapon was built from the
  // "type" in b.json.
  auto* laser = dynamic_cast<Weapon*>(items[1].get());
  ASSERT_NE(laser, nullptr);
  EXPECT_FLOAT_EQ(laser->damage, 4);
  EXPECT_TRUE(capture.Contains("c.json"));
}

TEST_F(DocumentTest, DumpRoundTripsThroughTheLoader) {
  ASSERT_EQ(world.templates().Add("Ship", nlohmann::json::parse(kShip), "ship.json"), "");
  nlohmann::json dumped = DumpObject(world.templates().Find("Ship")->root());
  ASSERT_EQ(world.templates().Add("Copy", dumped, "dump"), "");
  auto* k = world.templates().Find("Copy")->root().GetComponent<AllKinds>();
  EXPECT_EQ(k->mode, Mode::Flee);
  // The dump must write references as paths. Loaded under the name "Copy", the path then leads to
  // the copy's own Gun and not to that of "Ship".
  EXPECT_EQ(k->target.get(), &world.templates().Find("Copy")->root().transform().GetChild(0)->gameObject());
}

}  // namespace
}  // namespace test
}  // namespace zeph
