/*
 * Builds text tables from small XML documents and checks which entries get in and what a lookup
 * returns. Collect covers parsing and gathering alone, with a map of its own, while the second
 * test goes through a package held in memory to the table that LookupText reads. There the order
 * counts: the package is set before any load, and the failing loads follow the good one so that
 * its entry can be seen to survive them.
 */
#include "toolkit/resource/text_table.h"

#include <gtest/gtest.h>

#include "toolkit/markup/xml_reader.h"
#include "toolkit/resource/resource_package.h"
#include "zip_fixture.h"

namespace toolkit {
namespace {

using Table = std::map<std::string, std::string, std::less<>>;

Table Collect(const std::string& xml) {
  Table table;
  XmlParseResult parsed = ParseXml(xml);
  EXPECT_TRUE(parsed.root) << parsed.error;
  if (parsed.root) CollectTextEntries(*parsed.root, table);
  return table;
}

TEST(TextTable, CollectsDirectTextChildrenWithBothAttributes) {
  Table table = Collect(
      "<Res>"
      "<Text id=\"a\" value=\"first\"></Text>"
      "<TEXT ID=\"b\" VALUE=\"any case\"></TEXT>"
      "<Text id=\"only_id\"></Text>"
      "<Text value=\"only value\"></Text>"
      "<Other id=\"c\" value=\"not text\"/>"
      "<Group><Text id=\"nested\" value=\"too deep\"></Text></Group>"
      "<Text id=\"a\" value=\"second\"></Text>"
      "<Text id=\"d\" value=\"x\" value=\"last value wins\"/>"
      "<Text id=\"blanks\" value=\" ...    %s\"></Text>"
      "</Res>");
  EXPECT_EQ(table, (Table{{"a", "second"}, {"b", "any case"}, {"d", "last value wins"}, {"blanks", " ...    %s"}}));
}

TEST(TextTable, LoadsFromThePackageAndLooksUp) {
  std::string bytes = test_zip::Make({
      {"lan_t1.xml", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<Res>\r\n\t<Text id=\"t1_a\" value=\"A &amp; B\"></Text>"},
      {"broken.xml", "<Res><Text id=\"t1_broken\" value=\"x\"></Txet></Res>"},
  });
  SetResourceZip(bytes.data(), bytes.size());
  EXPECT_EQ(LookupText("t1_a"), "t1_a");     // before loading, ids show as themselves
  EXPECT_TRUE(LoadTextTable("lan_t1.xml"));  // root left open: accepted
  EXPECT_EQ(LookupText("t1_a"), "A & B");
  EXPECT_EQ(LookupText("T1_A"), "T1_A");  // ids are case-sensitive
  EXPECT_EQ(LookupText(""), "");

  // The Text element itself is complete, but the mismatched end tag makes the parse fail, so none
  // of the document reaches the table.
  EXPECT_FALSE(LoadTextTable("broken.xml"));
  EXPECT_EQ(LookupText("t1_broken"), "t1_broken");
  EXPECT_FALSE(LoadTextTable("missing.xml"));
  EXPECT_EQ(LookupText("t1_a"), "A & B");  // a failed load keeps what was there
  // The package was given a pointer into bytes, which dies with this test, so it is cleared here.
  SetResourceZip(nullptr, 0);
}

}  // namespace
}  // namespace toolkit
