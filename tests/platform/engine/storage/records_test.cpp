/*
 * Takes records through XML and JSON text and through files, and checks that bad input yields an
 * error saying where it went wrong. Progress is a sample record; ProgressXml and ReadProgress
 * build and read it from the single-field helpers, and most XML tests go through them. The field
 * readers share one contract: an absent field counts as success and leaves the target as it was,
 * while a present but unusable one fails and is named. Text that doesn't parse at all is reported
 * with an offset instead.
 */
#include "platform/engine/storage/records.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace zeph {
namespace {

using records::ParseXml;
using records::WriteXml;

// The defaults matter to the tests: a field missing from the text must keep them, and a stored
// list must replace the five -1 entries rather than add to them.
struct Progress {
  bool policyAgreed = false;
  int64_t lithium = 100;
  int completedLevel = 0;
  std::vector<int> inventoryItems;
  std::vector<int> equippedItems{-1, -1, -1, -1, -1};
};

std::string ProgressXml(const Progress& p) {
  pugi::xml_document doc;
  // This sets only the label. The text itself stays in a narrow string, and ParseXml has to read
  // it back although the declaration says utf-16.
  records::SetXmlDeclaration(doc, "utf-16");
  pugi::xml_node root = doc.append_child("SaveState");
  root.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
  root.append_attribute("xmlns:xsd") = "http://www.w3.org/2001/XMLSchema";
  records::AppendBool(root, "policyAgreed", p.policyAgreed);
  records::AppendInt(root, "lithium", p.lithium);
  records::AppendInt(root, "completedLevel", p.completedLevel);
  records::AppendIntList(root, "inventoryItems", p.inventoryItems);
  records::AppendIntList(root, "equippedItems", p.equippedItems);
  return WriteXml(doc);
}

ParseResult ReadProgress(std::string_view text, Progress& p) {
  pugi::xml_document doc;
  if (auto r = ParseXml(text, doc); !r) return r;
  pugi::xml_node root = doc.child("SaveState");
  // The braced list is evaluated before the loop starts, so all five reads run even if the first
  // fails. The error returned is the first in this order, and p may by then hold values from the
  // fields that did read.
  for (ParseResult r : {records::ReadBool(root, "policyAgreed", p.policyAgreed),
                        records::ReadInt64(root, "lithium", p.lithium),
                        records::ReadInt(root, "completedLevel", p.completedLevel),
                        records::ReadIntList(root, "inventoryItems", p.inventoryItems),
                        records::ReadIntList(root, "equippedItems", p.equippedItems)})
    if (!r) return r;
  return ParseResult::Ok();
}

TEST(XmlRecords, WritesDeclarationNamespacesAndFieldsInOrder) {
  Progress p;
  p.policyAgreed = true;
  // Above the 32-bit range, so lithium has to pass through as int64_t both ways.
  p.lithium = 5000000000;
  p.completedLevel = 3;
  p.equippedItems = {4, -1, -1, 0, 1};
  // Compared byte for byte: two-space indents, an empty list as a self-closed element, and no
  // newline at the end.
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
      "<SaveState xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n"
      "  <policyAgreed>true</policyAgreed>\n"
      "  <lithium>5000000000</lithium>\n"
      "  <completedLevel>3</completedLevel>\n"
      "  <inventoryItems />\n"
      "  <equippedItems>\n"
      "    <int>4</int>\n"
      "    <int>-1</int>\n"
      "    <int>-1</int>\n"
      "    <int>0</int>\n"
      "    <int>1</int>\n"
      "  </equippedItems>\n"
      "</SaveState>";
  EXPECT_EQ(ProgressXml(p), expected);

  Progress back;
  // The second call runs only on failure, to print the error.
  ASSERT_TRUE(ReadProgress(expected, back)) << ReadProgress(expected, back).error;
  EXPECT_TRUE(back.policyAgreed);
  EXPECT_EQ(back.lithium, 5000000000);
  EXPECT_EQ(back.completedLevel, 3);
  EXPECT_TRUE(back.inventoryItems.empty());
  EXPECT_EQ(back.equippedItems, p.equippedItems);
  // Parsing keeps the declaration, so the text survives a second round unchanged.
  pugi::xml_document doc;
  ASSERT_TRUE(ParseXml(expected, doc));
  EXPECT_EQ(WriteXml(doc), expected);
}

TEST(XmlRecords, MissingFieldsKeepDefaultsAndListsTakeWhatIsStored) {
  Progress p;
  // The spaces around 8 are accepted. The four stored entries replace the five defaults, so the
  // list gets shorter.
  ASSERT_TRUE(ReadProgress("<SaveState><equippedItems><int>7</int><int> 8 </int><int>9</int><int>1</int>"
                           "</equippedItems></SaveState>",
                           p));
  EXPECT_EQ(p.lithium, 100);
  EXPECT_FALSE(p.policyAgreed);
  EXPECT_EQ(p.equippedItems, (std::vector<int>{7, 8, 9, 1}));  // four entries, as stored
}

TEST(XmlRecords, BadFieldsAreNamed) {
  struct Case { const char* xml; const char* mention; };
  // An empty element is an error, unlike an absent one. 99999999999 would fit int64_t but not the
  // int that completedLevel uses. List entries count from zero, so "entry 1" is the second one,
  // the x.
  const Case cases[] = {
      {"<SaveState><policyAgreed>yes</policyAgreed></SaveState>", "policyAgreed"},
      {"<SaveState><lithium>12abc</lithium></SaveState>", "lithium"},
      {"<SaveState><lithium></lithium></SaveState>", "lithium"},
      {"<SaveState><completedLevel>99999999999</completedLevel></SaveState>", "completedLevel"},
      {"<SaveState><inventoryItems><int>1</int><int>x</int></inventoryItems></SaveState>", "entry 1"},
  };
  for (const Case& c : cases) {
    Progress p;
    ParseResult r = ReadProgress(c.xml, p);
    EXPECT_FALSE(r.ok) << c.xml;
    EXPECT_NE(r.error.find(c.mention), std::string::npos) << r.error;
  }
}

TEST(XmlRecords, MalformedTextFails) {
  // Empty text and a lone declaration fail too, because a document needs a root element.
  const char* cases[] = {"", "not xml", "<a>", "<a></b>", "<a><b></a>", "<?xml version=\"1.0\"?>"};
  for (const char* text : cases) {
    pugi::xml_document doc;
    ParseResult r = ParseXml(text, doc);
    EXPECT_FALSE(r.ok) << text;
    EXPECT_NE(r.error.find("offset"), std::string::npos) << r.error;
    EXPECT_FALSE(doc.first_child()) << "a failed parse leaves an empty document";
  }
}

TEST(XmlRecords, RealUtf16TextIsDetected) {
  std::u16string wide = u"\uFEFF<?xml version=\"1.0\" encoding=\"utf-16\"?><SaveState><lithium>42</lithium></SaveState>";
  // Each char16_t is two bytes, hence the doubled size. The length must be given because ASCII
  // characters in UTF-16 contain zero bytes, which would end a C string early. The leading U+FEFF
  // shows the reader the byte order.
  std::string bytes(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
  Progress p;
  ASSERT_TRUE(ReadProgress(bytes, p));
  EXPECT_EQ(p.lithium, 42);
}

TEST(XmlRecords, StringsAreEscaped) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("r");
  records::AppendString(root, "name", "<a & \"b\">");
  std::string text = WriteXml(doc, "");
  // Quotes need no escape in element text, so only <, > and & change.
  EXPECT_EQ(text, "<r><name>&lt;a &amp; \"b\"&gt;</name></r>");
  pugi::xml_document back;
  ASSERT_TRUE(ParseXml(text, back));
  std::string name;
  ASSERT_TRUE(records::ReadString(back.child("r"), "name", name));
  EXPECT_EQ(name, "<a & \"b\">");
}

TEST(JsonRecords, ParseReadAndWrite) {
  nlohmann::json j;
  ASSERT_TRUE(records::ParseJson(R"({"name": "Laser", "price": 250, "rate": 0.5, "tags": ["a", "b"]})", j));
  // Starting values differ from the stored ones, so a read that reports success without storing
  // anything is caught.
  std::string name = "default";
  int price = -1, missing = 77;
  float rate = 0;
  std::vector<std::string> tags;
  EXPECT_TRUE(records::ReadJson(j, "name", name));
  EXPECT_TRUE(records::ReadJson(j, "price", price));
  EXPECT_TRUE(records::ReadJson(j, "rate", rate));
  EXPECT_TRUE(records::ReadJson(j, "tags", tags));
  // As in XML, an absent key is a success and 77 stays.
  EXPECT_TRUE(records::ReadJson(j, "missing", missing));
  EXPECT_EQ(name, "Laser");
  EXPECT_EQ(price, 250);
  EXPECT_FLOAT_EQ(rate, 0.5f);
  EXPECT_EQ(tags, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(missing, 77);

  // Wrong kinds name the field and leave the value alone.
  int fromString = 5, fromFloat = 6;
  ParseResult r1 = records::ReadJson(j, "name", fromString);
  // 0.5 is refused for an int rather than cut to 0.
  ParseResult r2 = records::ReadJson(j, "rate", fromFloat);
  EXPECT_FALSE(r1.ok);
  EXPECT_NE(r1.error.find("\"name\""), std::string::npos) << r1.error;
  EXPECT_FALSE(r2.ok);
  EXPECT_EQ(fromString, 5);
  EXPECT_EQ(fromFloat, 6);
  // An array has no named fields; this is an error, not a missing key.
  EXPECT_FALSE(records::ReadJson(nlohmann::json::array(), "name", name).ok);

  nlohmann::json back;
  ASSERT_TRUE(records::ParseJson(records::WriteJson(j), back));
  EXPECT_EQ(back, j);
  // An indent of -1 gives the compact one-line form.
  EXPECT_EQ(records::WriteJson(nlohmann::json{{"a", 1}}, -1), "{\"a\":1}");
  // The JSON library's dump throws on invalid UTF-8 by default, so WriteJson must deal with such
  // bytes itself.
  EXPECT_NO_THROW(records::WriteJson(nlohmann::json(std::string("bad \xff utf8"))));
}

TEST(JsonRecords, MalformedTextNamesTheOffset) {
  // The parser is strict: trailing commas, text after the value and comments are all refused.
  const char* cases[] = {"", "{", "{\"a\": }", "[1, 2,]", "{\"a\": 1} trailing", "// comment\n{}"};
  for (const char* text : cases) {
    nlohmann::json j = 5;
    ParseResult r = records::ParseJson(text, j);
    EXPECT_FALSE(r.ok) << text;
    EXPECT_NE(r.error.find("offset"), std::string::npos) << r.error;
    EXPECT_EQ(j, 5) << "unchanged on failure";
  }
}

TEST(TextFiles, AtomicWriteAndRead) {
  namespace fs = std::filesystem;
  // The process id keeps parallel runs out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("zeph-records-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string path = (dir / "record.xml").string();
  ASSERT_TRUE(WriteTextFileAtomic(path, "first"));
  // The explicit length of 8 covers the six letters, the zero byte and the x; without it the
  // string would stop at "second".
  ASSERT_TRUE(WriteTextFileAtomic(path, std::string("second\0x", 8)));
  std::string text;
  ASSERT_TRUE(ReadTextFile(path, text));
  EXPECT_EQ(text, std::string("second\0x", 8));
  // One entry means that only record.xml is there after two writes.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no temporary left";
  // The write doesn't create missing parent folders.
  EXPECT_FALSE(WriteTextFileAtomic((dir / "no" / "such" / "folder.txt").string(), "x").ok);
  ParseResult missing = ReadTextFile((dir / "missing.txt").string(), text);
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.error.find("missing.txt"), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zeph
