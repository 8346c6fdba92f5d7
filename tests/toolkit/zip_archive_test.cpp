#include "toolkit/resource/zip_archive.h"

#include <gtest/gtest.h>

#include <vector>

#include "toolkit/resource/resource_package.h"
#include "zip_fixture.h"

namespace toolkit {
namespace {

class ZipArchiveTest : public ::testing::Test {
 protected:
  std::string bytes_ = test_zip::Make({
      {"MsgBox/", "", false},
      {"MsgBox/bk.png", "panel image", true},
      {"Stored.xml", "<a/>", false},
      {"Empty.txt", "", false},
      {"Exact.bin", std::string(kMaxMemberSize, 'x'), true},
      {"Large.bin", std::string(kMaxMemberSize + 1, 'y'), true},
  });
  ZipArchive archive_{bytes_.data(), bytes_.size()};
};

TEST_F(ZipArchiveTest, FindsMembersWithAnySeparatorAndCase) {
  for (const char* name : {"MsgBox/bk.png", "MsgBox\\bk.png", "msgbox\\BK.PNG", "MSGBOX/Bk.Png"})
    EXPECT_EQ(archive_.Read(name), "panel image") << name;
  EXPECT_EQ(archive_.Read("stored.XML"), "<a/>");
  EXPECT_FALSE(archive_.Read("MsgBox/bk.pn"));
  EXPECT_FALSE(archive_.Read("bk.png"));
  EXPECT_FALSE(archive_.Read(""));
}

TEST_F(ZipArchiveTest, RefusesEmptyAndOversizedMembersAndFolders) {
  EXPECT_FALSE(archive_.Read("Empty.txt"));
  EXPECT_FALSE(archive_.Read("MsgBox/"));
  EXPECT_FALSE(archive_.Read("Large.bin"));
  std::optional<std::string> exact = archive_.Read("Exact.bin");
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->size(), kMaxMemberSize);
}

TEST_F(ZipArchiveTest, DamagedArchivesGiveNotFound) {
  // Cuts all through the archive and in its closing record. Without the whole closing record no member
  // is found; a cut inside it may still give a member (minizip reads what it needs), but only its exact
  // bytes.
  const size_t closing = bytes_.rfind(std::string("PK\x05\x06", 4));
  ASSERT_NE(closing, std::string::npos);
  std::vector<size_t> cuts;
  for (size_t cut = 0; cut < bytes_.size(); cut += 997) cuts.push_back(cut);
  for (size_t back = 1; back <= 120; ++back) cuts.push_back(bytes_.size() - back);
  for (size_t cut : cuts) {
    ZipArchive truncated(bytes_.data(), cut);
    for (const auto& [name, content] : {std::pair{"MsgBox/bk.png", "panel image"}, std::pair{"Stored.xml", "<a/>"}}) {
      const std::optional<std::string> got = truncated.Read(name);
      if (cut <= closing) {
        EXPECT_FALSE(got) << name << " cut at " << cut;
      } else if (got) {
        EXPECT_EQ(*got, content) << name << " cut at " << cut;
      }
    }
  }
  // A flipped byte in the stored member's data, in a whole archive.
  std::string corrupt = bytes_;
  size_t data = corrupt.find("<a/>");
  ASSERT_NE(data, std::string::npos);
  corrupt[data + 1] = 'b';  // the stored member now fails its CRC
  EXPECT_FALSE(ZipArchive(corrupt.data(), corrupt.size()).Read("Stored.xml"));
  // A deflated member whose headers state more bytes than its data yields: its CRC is never reached.
  std::string overstated = test_zip::Make({{"Short.txt", "panel image", true}});
  for (const auto& [signature, size_offset] : {std::pair{"PK\x03\x04", 22}, std::pair{"PK\x01\x02", 24}}) {
    const size_t header = overstated.find(std::string(signature, 4));
    ASSERT_NE(header, std::string::npos);
    overstated[header + size_offset] += 5;  // little-endian size; 11 + 5 cannot carry
  }
  EXPECT_FALSE(ZipArchive(overstated.data(), overstated.size()).Read("Short.txt"));
  std::string garbage(4096, '\x50');
  EXPECT_FALSE(ZipArchive(garbage.data(), garbage.size()).Read("Stored.xml"));
  EXPECT_FALSE(ZipArchive(nullptr, 0).Read("Stored.xml"));
}

TEST(ResourcePackage, ReadsFromTheRegisteredArchiveOnly) {
  std::string bytes = test_zip::Make({{"Layout.xml", "<Window/>"}});
  SetResourceZip(nullptr, 0);
  EXPECT_FALSE(LoadResource("Layout.xml"));
  SetResourceZip(bytes.data(), bytes.size());
  EXPECT_EQ(LoadResource("layout.xml"), "<Window/>");
  SetResourceZip(nullptr, 0);
}

}  // namespace
}  // namespace toolkit
