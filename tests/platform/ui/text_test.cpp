// Rich-text parsing into runs, and text measurement for layout.
#include <string>
#include <vector>

#include "ui_fixture.h"
#include "platform/ui/layout.h"
#include "platform/ui/text.h"

namespace zeph::test {
namespace {

// Feeds markup strings, UTF-8 strings and labels through the text code and compares the results
// with expected values. The parser tests call ParseRichText with a base colour and size and look
// at the returned runs, with no UI tree involved. The layout tests go through the UiTest world
// instead: they build a canvas with a label, lay it out, then read lines and preferred sizes from
// the Text. The long inputs check that results stay bounded and consistent at 100,000 characters.
const Color kBase{0.2f, 0.3f, 0.4f, 1};
// The green channel is written as the quotient 165/255 (about 0.647) because runs are compared
// with EXPECT_EQ, not with a tolerance.
const Color kOrange{1, 165.0f / 255.0f, 0, 1};

// The defaults describe an untagged run, so a row spells out only what its tags change.
// Initialisation is positional: {"I", kBase, false, true} is italic, not bold.
struct RunSpec {
  std::string text;
  Color color;
  bool bold = false;
  bool italic = false;
  // Has to equal the base size given to ParseRichText in the loop below, or the rows that leave it
  // out fail.
  float size = 14;
};

// An empty runs list means that no run comes back, not one run with empty text; the "empty" row
// relies on it.
struct ParseCase {
  const char* name;
  std::string input;
  std::vector<RunSpec> runs;
};

// Markup that is not understood stays in the text and joins its neighbours in one run. A closing
// tag counts only if it matches the innermost open tag: in "<color=red><b>x</color></b>y" the
// </color> meets an open <b>, so it becomes bold red text, and y is still red after </b>.
TEST(RichText, ParsesTheTagsTheGameWrites) {
  const ParseCase cases[] = {
      {"plain", "plain text", {{"plain text", kBase}}},
      {"empty", "", {}},
      {"chat line team 2", "<color=red>Ana: </color> hi", {{"Ana: ", Color::red()}, {" hi", kBase}}},
      {"chat line team 1", "<color=blue>Bo: </color> gg", {{"Bo: ", Color::blue()}, {" gg", kBase}}},
      {"hex with alpha", "<color=#00FF0080>x</color>", {{"x", {0, 1, 0, 128.0f / 255.0f}}}},
      {"hex without alpha", "a<color=#FF8000>b</color>c", {{"a", kBase}, {"b", {1, 128.0f / 255.0f, 0, 1}}, {"c", kBase}}},
      {"named orange", "<color=orange>Recycled</color>", {{"Recycled", kOrange}}},
      {"case and quotes", "<COLOR=\"Red\">q</Color>", {{"q", Color::red()}}},
      {"nested", "<color=red>a<color=blue>b</color>c</color>",
       {{"a", Color::red()}, {"b", Color::blue()}, {"c", Color::red()}}},
      {"bold italic size", "<b>B</b><i>I</i><size=20>S</size>",
       {{"B", kBase, true}, {"I", kBase, false, true}, {"S", kBase, false, false, 20}}},
      {"left open runs to the end", "<color=red>open", {{"open", Color::red()}}},
      {"unknown tag is text", "<foo>bar</foo>", {{"<foo>bar</foo>", kBase}}},
      {"unknown colour is text", "<color=notacolor>x</color>", {{"<color=notacolor>x</color>", kBase}}},
      {"bad hex is text", "<color=#12>x</color>", {{"<color=#12>x</color>", kBase}}},
      {"stray closing tag is text", "a</color>b", {{"a</color>b", kBase}}},
      {"misnested closing tag is text", "<color=red><b>x</color></b>y", {{"x</color>", Color::red(), true}, {"y", Color::red()}}},
      {"angle brackets around a tag", "<<color=red>>", {{"<", kBase}, {">", Color::red()}}},
      {"lone brackets", "a < b > c", {{"a < b > c", kBase}}},
      {"empty tag", "<>", {{"<>", kBase}}},
      {"bad size", "<size=-3>x</size>", {{"<size=-3>x</size>", kBase}}},
      {"utf-8 kept", "<color=red>héllo ✓</color>", {{"héllo ✓", Color::red()}}},
      {"noparse shows tags as text", "<color=red>x<noparse><b>y</b></noparse></color>",
       {{"x<b>y</b>", Color::red()}}},
      {"noparse left open runs to the end", "a<noparse><size=90>b", {{"a<size=90>b", kBase}}},
      {"typed closing noparse stands as text", "<noparse>a</noparse></noparse><noparse>b</noparse>",
       {{"a</noparse>b", kBase}}},
  };
  for (const ParseCase& c : cases) {
    const std::vector<TextRun> runs = ParseRichText(c.input, kBase, 14);
    // Must be an ASSERT: the loop below indexes both lists with i and would run past the shorter
    // one if the counts differed.
    ASSERT_EQ(runs.size(), c.runs.size()) << c.name;
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].text, c.runs[i].text) << c.name << " run " << i;
      EXPECT_EQ(runs[i].color, c.runs[i].color) << c.name << " run " << i;
      EXPECT_EQ(runs[i].bold, c.runs[i].bold) << c.name << " run " << i;
      EXPECT_EQ(runs[i].italic, c.runs[i].italic) << c.name << " run " << i;
      EXPECT_EQ(runs[i].size, c.runs[i].size) << c.name << " run " << i;
    }
  }
}

// Named red is opaque, yet the run ends up with the base alpha 0.25. The "hex with alpha" row
// shows the other side: on an opaque base the tag's own 128/255 survives.
TEST(RichText, TagColoursKeepTheLabelsFade) {
  const auto runs = ParseRichText("<color=red>a</color>", {1, 1, 1, 0.25f}, 14);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].color, Color(1, 0, 0, 0.25f));
}

TEST(RichText, HugeAndHostileTextsParse) {
  // 100,000 characters of tags, brackets and text mixed; and 100,000 lone '<'.
  std::string mixed;
  while (mixed.size() < 100000) mixed += "<color=red>ab</color><b>c<i>d</i></b><<x";
  const auto runs = ParseRichText(mixed, kBase, 14);
  size_t letters = 0;
  for (const auto& r : runs) letters += r.text.size();
  // Loose bounds on purpose of the mixture: some text must survive, and some markup must have been
  // taken out.
  EXPECT_GT(letters, 0u);
  EXPECT_LT(letters, mixed.size());
  const std::string brackets(100000, '<');
  const auto b = ParseRichText(brackets, kBase, 14);
  // With no '>' in the input nothing can be a tag, so the brackets must merge into one run instead
  // of 100,000.
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].text.size(), 100000u);
}

// "añ✓" is 1 + 2 + 3 = 6 bytes but 3 characters; popping removes the three bytes of the tick
// together.
TEST(Utf8, LengthPopAndTruncateCountCharacters) {
  std::string s = "añ✓";
  EXPECT_EQ(Utf8Length(s), 3u);
  EXPECT_TRUE(Utf8PopBack(s));
  EXPECT_EQ(s, "añ");
  Utf8Truncate(s, 1);
  EXPECT_EQ(s, "a");
  std::string broken = "a\xE2\x9C";  // cut-off sequence: each byte counts
  EXPECT_EQ(Utf8Length(broken), 3u);
  // The two leftover bytes form no complete character, so a pop takes just the last one.
  EXPECT_TRUE(Utf8PopBack(broken));
  EXPECT_EQ(broken, "a\xE2");
  std::string empty;
  EXPECT_FALSE(Utf8PopBack(empty));
}

class TextLayoutTest : public UiTest {
 protected:
  // Both anchors sit at the parent's centre, so width is the label's real width and thus the wrap
  // width. The layout pass runs before returning because the line breaks depend on that rect.
  Text* MakeText(const std::string& s, float width) {
    GameObject* c = MakeCanvas("Canvas");
    GameObject* go = Node("Label", c, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {width, 100});
    Text* t = go->AddComponent<Text>();
    t->fontSize = 10;  // the default metrics advance 5 units per character
    t->text = s;
    Layout();
    return t;
  }
};

// At 5 units a character, "hello world" needs 55 and breaks at width 50, while "world foo" needs
// 45 and fits. A trailing newline opens an empty last line, and tags take up no width.
TEST_F(TextLayoutTest, WrapsWordsAtTheRectWidth) {
  struct Case {
    std::string text;
    float width;
    bool wrap;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"hello world foo", 100, true, {"hello world foo"}},
      {"hello world foo", 50, true, {"hello", "world foo"}},
      {"hello world foo", 50, false, {"hello world foo"}},
      {"abcdefghij", 20, true, {"abcd", "efgh", "ij"}},  // a word wider than the line breaks
      {"a\nb\n", 100, true, {"a", "b", ""}},
      {"<color=red>red</color> text", 100, true, {"red text"}},
  };
  for (const Case& c : cases) {
    Text* t = MakeText(c.text, c.width);
    // Set after the layout pass in MakeText, with no further pass before Lines(), so Lines() has
    // to follow the current flag.
    t->wrap = c.wrap;
    EXPECT_EQ(t->Lines(), c.lines) << c.text << " at " << c.width;
    EXPECT_NEAR(t->preferredHeight(), 10 * 1.17f * c.lines.size(), 1e-3f) << c.text;
    // MakeText creates a new canvas per call; the old tree is removed and a frame run so that rows
    // do not pile up in the world.
    world.Destroy(&t->gameObject().transform().root().gameObject());
    Frames(1);
  }
}

TEST_F(TextLayoutTest, FrontEndMetricsReplaceTheDefault) {
  TextMetrics m;
  // Makes a character as wide as the font size, here 10. "ab cd" is then 50 wide unwrapped, which
  // is the preferred width, and breaks at 30 into two lines of 2 * 10 units, 40 in all.
  m.width = [](std::string_view s, float size, bool) { return static_cast<float>(s.size()) * size; };
  m.lineHeight = 2;
  es().SetTextMetrics(m);
  Text* t = MakeText("ab cd", 30);
  EXPECT_EQ(t->Lines(), (std::vector<std::string>{"ab", "cd"}));
  EXPECT_NEAR(t->preferredWidth(), 50, 1e-4f);
  EXPECT_NEAR(t->preferredHeight(), 40, 1e-4f);
}

TEST_F(TextLayoutTest, AHundredThousandCharactersInAGrowingLabel) {
  std::string big;
  while (big.size() < 100000) big += "word <color=red>red</color> ";
  // Cuts the last 28-character piece after 12 characters, leaving "word <color=". That unfinished
  // tag stays as text, so the plain text is 3571 * 9 + 12 = 32151 long, within 20 of the estimate
  // below.
  big.resize(100000);
  GameObject* c = MakeCanvas("Canvas");
  GameObject* go = Node("Log", c, {0, 1}, {0, 1}, {}, {400, 10}, {0, 1});
  Text* t = go->AddComponent<Text>();
  t->text = big;
  auto* fit = go->AddComponent<ContentSizeFitter>();
  fit->verticalFit = FitMode::PreferredSize;
  Frames(2);
  EXPECT_GT(Rt(go).rect().height, 1000);
  EXPECT_TRUE(std::isfinite(Rt(go).rect().height));
  // "word red " of every 28 characters is text; the tags are gone.
  EXPECT_NEAR(static_cast<double>(t->plainText().size()), 100000.0 * 9 / 28, 20);
  EXPECT_EQ(t->plainText().find("<color=red>"), std::string::npos);
  // A piece gives two runs, the plain words and the red one, so about 7,100 are expected.
  EXPECT_GT(t->runs().size(), 6000u);
}

}  // namespace
}  // namespace zeph::test
