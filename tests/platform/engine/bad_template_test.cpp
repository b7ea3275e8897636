// Templates read from an asset folder that the running build cannot take: a component type it
// lacks, fields it does not know, a missing or broken template named inside another, a template
// that includes itself, fields of the wrong kind. Each is refused with a clear error; nothing
// half-built is kept, and the World goes on loading and instantiating the good templates.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "platform/core/log.h"
#include "platform/engine/document.h"
#include "platform/engine/reflect.h"
#include "platform/engine/templates.h"
#include "platform/engine/world.h"
#include "support/test_world.h"

namespace zeph {

// The element type of LoaderProbe::waves. It lets a case put a bad value inside a list of structs
// and check that the error gives the index, as in "LoaderProbe.waves[0]".
struct LoaderWave {
  ZEPH_STRUCT_TAG(LoaderWave);
  int count = 0;
};
ZEPH_REFLECT_STRUCT(LoaderWave, count)

class LoaderProbe : public Component {
 public:
  // One field for each kind of value the table feeds wrongly: number, vector, text, list, list of
  // structs, object reference and template reference. Only "n" is also read back, from the good
  // template.
  int n = 0;
  Vector3 at;
  std::string label;
  std::vector<int> list;
  std::vector<LoaderWave> waves;
  Ref<GameObject> target;
  TemplateRef shot;
};
ZEPH_REFLECT(LoaderProbe, Component, n, at, label, list, waves, target, shot)

namespace test {
namespace {

// One row of the table. The name becomes part of the test's name, so it must be unique and hold
// only letters and digits, as the rows below do.
struct BadTemplates {
  const char* name;
  // Each key is also the file name: "B" is written to templates/B.json, where a child that says
  // "template":"B" makes the loader look for it.
  std::map<std::string, std::string> files;  // template name -> its file
  const char* expect;                         // in the "failed to load" warning of "A"
};

// Every case instantiates "A" from the folder.
const BadTemplates kCases[] = {
    {"UnknownComponentType", {{"A", R"({"name":"A","components":[{"type":"ComponentOfANewerBuild","x":1}]})"}},
     "unknown component type \"ComponentOfANewerBuild\""},
    {"UnknownField", {{"A", R"({"name":"A","components":[{"type":"LoaderProbe","newerField":1}]})"}},
     "LoaderProbe.newerField: unknown field"},
    {"MissingTemplateInside", {{"A", R"({"name":"A","children":[{"template":"Gone"}]})"}}, "unknown template \"Gone\""},
    {"BrokenTemplateInside",
     {{"A", R"({"name":"A","children":[{"template":"B","name":"Child"}]})"},
      {"B", R"({"name":"B","components":[{"type":"ComponentOfANewerBuild"}]})"}},
     "template \"B\" did not load"},
    {"TemplateNameNotAString", {{"A", R"({"name":"A","children":[{"template":7}]})"}}, "unknown template 7"},
    {"IncludesItself", {{"A", R"({"name":"A","children":[{"template":"A"}]})"}}, "includes itself"},
    {"IncludesItselfThroughAnother",
     {{"A", R"({"name":"A","children":[{"template":"B"}]})"}, {"B", R"({"name":"B","children":[{"template":"A"}]})"}},
     "includes itself"},
    {"IntGivenText", {{"A", R"({"name":"A","components":[{"type":"LoaderProbe","n":"five"}]})"}}, "LoaderProbe.n"},
    {"VectorGivenNumber", {{"A", R"({"name":"A","components":[{"type":"LoaderProbe","at":3}]})"}}, "LoaderProbe.at"},
    {"TextGivenList", {{"A", R"({"name":"A","components":[{"type":"LoaderProbe","label":[1]}]})"}},
     "LoaderProbe.label"},
    {"ListGivenObject", {{"A", R"({"name":"A","components":[{"type":"LoaderProbe","list":{"a":1}}]})"}},
     "LoaderProbe.list"},
    {"StructGivenNumber", {{"A", R"({"name":"A","components":[{"type":"LoaderProbe","waves":[5]}]})"}},
     "LoaderProbe.waves[0]"},
    {"ReferenceGivenNumber", {{"A", R"({"name":"A","components":[{"type":"LoaderProbe","target":4}]})"}},
     "LoaderProbe.target"},
    {"TemplateFieldGivenNumber", {{"A", R"({"name":"A","components":[{"type":"LoaderProbe","shot":4}]})"}},
     "LoaderProbe.shot"},
    {"EnabledGivenText", {{"A", R"({"name":"A","components":[{"type":"LoaderProbe","enabled":"yes"}]})"}},
     "expected true or false"},
    {"TypeNotAName", {{"A", R"({"name":"A","components":[{"type":3}]})"}}, "needs a \"type\" name"},
    {"ComponentsNotAList", {{"A", R"({"name":"A","components":{"type":"LoaderProbe"}})"}}, "must be a list"},
    {"ChildrenNotAList", {{"A", R"({"name":"A","children":"B"})"}}, "must be a list"},
    {"NotAnObject", {{"A", R"([1, 2])"}}, "a document is a JSON object"},
    {"TwoRoots", {{"A", R"({"objects":[{"name":"A"},{"name":"B"}]})"}}, "exactly one root"},
    {"NotJson", {{"A", R"({"name": "A", )"}}, "parse"},
};

class BadTemplateTest : public ::testing::TestWithParam<BadTemplates> {};

// Runs one row in a World of its own. The bad template is asked for twice, the log and the object
// count are checked, and then the same World must still load a good template, run frames and
// refuse a scene that uses the bad one.
TEST_P(BadTemplateTest, IsRefusedWithAClearErrorAndTheWorldGoesOn) {
  const BadTemplates& c = GetParam();
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "templates");
  // Each stream is a temporary that is flushed and closed at the end of its statement, so the
  // files are complete before the World looks for them.
  for (const auto& [name, text] : c.files) std::ofstream(dir.path() / "templates" / (name + ".json")) << text;
  std::ofstream(dir.path() / "templates" / "Good.json")
      << R"({"name":"Good","components":[{"type":"LoaderProbe","n":3}],"children":[{"name":"Kid"}]})";
  // The World takes its assets from the temporary folder, so "A" and "Good" are found by name
  // without being added by hand.
  World w(TestOptions(1, dir.str()));
  World::Scope s(w);
  // Taken before the first attempt, so that any object left over from a partial build shows up as
  // a difference.
  const size_t before = w.liveObjectCount();
  LogCapture log;
  EXPECT_EQ(w.Instantiate("A", {}, Quaternion::identity()), nullptr);
  // The first attempt may leave a record of the failure. A second one must give null again, not a
  // half-loaded template.
  EXPECT_EQ(w.Instantiate("A", {}, Quaternion::identity()), nullptr) << "a second try is refused as well";
  EXPECT_FALSE(w.templates().Contains("A"));
  EXPECT_TRUE(log.Contains("Template \"A\" failed to load"));
  // The expected text must stand in the same line as "failed to load". For "IntGivenText" that
  // means one line with both "failed to load" and "LoaderProbe.n"; the two texts in separate lines
  // would not do.
  bool named = false;
  for (const LogLine& line : log.lines())
    if (line.text.find("failed to load") != std::string::npos)
      named = named || line.text.find(c.expect) != std::string::npos;
  EXPECT_TRUE(named) << "no load warning names \"" << c.expect << "\"";
  // Two attempts were made above, so a count of 1 shows that the second one did not log the
  // failure again.
  EXPECT_EQ(log.Count("Template \"A\" failed to load"), 1) << "the error is logged once";
  EXPECT_EQ(w.liveObjectCount(), before) << "nothing half-built stays";

  // The good template still loads and works, in a running World.
  GameObject* good = w.Instantiate("Good", {}, Quaternion::identity());
  // ASSERT leaves the test here on null, since the next lines use the pointer.
  ASSERT_NE(good, nullptr);
  EXPECT_EQ(good->GetComponent<LoaderProbe>()->n, 3);
  EXPECT_EQ(good->transform().childCount(), 1);
  w.Run(3);
  // A scene naming the bad template is refused as a whole.
  BuiltDocument scene = BuildDocument(w, nlohmann::json::parse(R"({"objects":[{"name":"S"},{"template":"A"}]})"),
                                      "scene.json", false);
  // The scene's first object, "S", is valid by itself. The empty object list below shows that it
  // is dropped along with the failing template child.
  EXPECT_FALSE(scene.ok());
  EXPECT_NE(scene.error.find("template \"A\" did not load"), std::string::npos) << scene.error;
  EXPECT_TRUE(scene.objects.empty());
}

// The generator names each test after its row, so a failure reads as "NotJson" or "TwoRoots" and
// not as an index.
INSTANTIATE_TEST_SUITE_P(Table, BadTemplateTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace test
}  // namespace zeph
