/*
 * Checks the small text record that lets an interrupted download go on later. The first test
 * covers the format in both directions, the second whether a stored record applies to a given
 * address and digest.
 */
#include "install/partial_download.h"

#include <gtest/gtest.h>

#include "install_test_support.h"

namespace install {
namespace {

TEST(PartialRecordTest, ARecordReadsBackAsWrittenAndOnlyWhole) {
  // The digest is written in lower case, so "ABCDEF" comes back as "abcdef".
  const PartialRecord record{"https://h/p.exe?x=1", "ABCDEF", {300000, "\"12-34\""}};
  const std::string text = FormatPartialRecord(record);
  EXPECT_EQ(text, "url=https://h/p.exe?x=1\nhash=abcdef\nsize=300000\nvalidator=\"12-34\"\n");
  const std::optional<PartialRecord> back = ParsePartialRecord(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->url, record.url);
  EXPECT_EQ(back->hash, "abcdef");
  EXPECT_EQ(back->origin.size, 300000);
  EXPECT_EQ(back->origin.validator, "\"12-34\"");

  // Each field takes one line, so a break inside the address would shift the fields after it.
  EXPECT_EQ(FormatPartialRecord({"https://h/p\n.exe", "a", {}}), "") << "a line break cannot be kept";
  const char* broken[] = {
      "",
      "url=u\nhash=h\nsize=1\n",                     // a line missing
      "url=u\nhash=h\nsize=1\nvalidator=v",          // cut before its end
      "url=u\nhash=h\nsize=1\nvalidator=v\nmore\n",  // something after it
      "hash=h\nurl=u\nsize=1\nvalidator=v\n",        // another order
      "url=\nhash=h\nsize=1\nvalidator=v\n",         // no address
      "url=u\nhash=h\nsize=x\nvalidator=v\n",        // not a size
      "url=u\nhash=h\nsize=-2\nvalidator=v\n",
      "url=u\nhash=h\nsize=99999999999999999999\nvalidator=v\n",
  };
  for (const char* text : broken) EXPECT_FALSE(ParsePartialRecord(text)) << text;
  // -1 is the one negative size accepted and stands for an unknown size; -2 is refused above.
  EXPECT_TRUE(ParsePartialRecord("url=u\nhash=h\nsize=-1\nvalidator=\n")) << "size and validator may be unknown";
}

TEST(PartialRecordTest, OnlyTheSameReleaseIsContinued) {
  install_test::TempFolder folder;
  const std::string path = folder / "Vantiko_partial.txt";
  EXPECT_FALSE(PartialOriginFor(path, "u", "h")) << "no record";
  ASSERT_TRUE(WritePartialRecord(path, {"u", "AB", {10, "v"}}));
  // Digests are compared without regard to case: "AB" was stored and "aB" matches.
  const std::optional<net::PartialOrigin> same = PartialOriginFor(path, "u", "aB");
  ASSERT_TRUE(same);
  EXPECT_EQ(same->size, 10);
  EXPECT_EQ(same->validator, "v");
  EXPECT_FALSE(PartialOriginFor(path, "u2", "ab")) << "another address";
  // A digest that merely begins with the stored one does not match.
  EXPECT_FALSE(PartialOriginFor(path, "u", "abc")) << "another digest";
}

}  // namespace
}  // namespace install
