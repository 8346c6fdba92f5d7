/*
 * Checks the skin built into the program by reading it the way the program does. Each test starts
 * with the embedded ZIP registered as the process-wide resource source, and LoadResource and
 * LoadTextTable then read members from it by name. The tests pin down the image sizes and alpha,
 * the ids and exact opening bytes of the language files, and the Chinese texts, so a change to the
 * skin has to be matched here.
 */
#include "ui/skin_package.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/markup/xml_reader.h"
#include "toolkit/resource/resource_package.h"
#include "toolkit/resource/text_table.h"
#include "toolkit/resource/zip_archive.h"

namespace ui {
namespace {

class SkinPackageTest : public ::testing::Test {
 protected:
  // The skin bytes are a member, fetched when the fixture is constructed, so they are ready before
  // this registers them.
  void SetUp() override { toolkit::SetResourceZip(skin_.data, skin_.size); }
  SkinBytes skin_ = EmbeddedSkin();
};

// Reads four bytes, highest first, as PNG stores its numbers: 00 00 01 E0 gives 480. The cast to
// unsigned char keeps bytes from 0x80 up from turning negative and spoiling the higher bits. The
// caller makes sure that at + 3 lies inside the string.
std::uint32_t BigEndian32(const std::string& bytes, size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
         static_cast<unsigned char>(bytes[at + 3]);
}

TEST_F(SkinPackageTest, HoldsEveryReferencedImageAtItsSizeWithAlpha) {
  struct Image {
    const char* name;  // as the layouts write it
    std::uint32_t width, height;
  };
  const Image images[] = {
      {"WndUpdate\\bk.png", 480, 200},      {"WndUpdate\\icon.png", 32, 27}, {"WndUpdate\\prg_bk.png", 410, 10},
      {"WndUpdate\\prg_fore.png", 335, 10}, {"MsgBox\\bk.png", 370, 230},    {"MsgBox\\btn_close.png", 48, 24},
      {"MsgBox\\btn_YES.png", 270, 32},     {"MsgBox\\btn_NO.png", 270, 32}, {"MsgBox\\icon_warning.png", 23, 20},
      {"Common\\btn_Style_1.png", 392, 30}, {"scrollbar.png", 12, 50},
  };
  for (const Image& image : images) {
    std::optional<std::string> png = toolkit::LoadResource(image.name);
    ASSERT_TRUE(png) << image.name;
    // Guards the fixed offsets below, the highest of which is 25. A PNG has an 8-byte signature,
    // then the header chunk's length and type, 4 bytes each, so the width is at 16, the height at
    // 20 and the colour type at 25.
    ASSERT_GT(png->size(), 26u);
    EXPECT_EQ(png->substr(1, 3), "PNG");
    EXPECT_EQ(BigEndian32(*png, 16), image.width) << image.name;
    EXPECT_EQ(BigEndian32(*png, 20), image.height) << image.name;
    EXPECT_EQ((*png)[25], 6) << image.name << ": colour type with alpha";
  }
  // The loop has already shown that this image exists, so the match cannot come from two failed
  // loads. It proves that separator and case do not matter.
  EXPECT_EQ(toolkit::LoadResource("MsgBox\\bk.png"), toolkit::LoadResource("MSGBOX/BK.PNG"));
  for (const char* absent : {"Control\\icon.png", "DlgLogin\\sys_btn_bg.png"})
    EXPECT_FALSE(toolkit::LoadResource(absent)) << absent;
}

TEST_F(SkinPackageTest, LanguageFilesCarryTheirIdsInOrder) {
  const std::vector<std::string> chinese = {"title",   "msg_YES", "msg_NO",  "msg_Confirm", "msg_Notice", "msg_01",
                                            "msg_02",  "txt_01",  "txt_02",  "txt_03",      "txt_04",     "txt_05",
                                            "lan_100", "lan_101", "lan_102", "lan_103",     "lan_104",    "lan_105",
                                            "lan_106", "lan_107", "lan_108", "lan_109"};
  // The first 20 ids end with lan_107. Inserting at position 19 puts lan_50 to lan_52 between
  // lan_106 and lan_107, and the last two ids follow, which makes 25 against the 22 of the Chinese
  // list.
  std::vector<std::string> western(chinese.begin(), chinese.begin() + 20);
  western.insert(western.begin() + 19, {"lan_50", "lan_51", "lan_52"});
  western.insert(western.end(), {"lan_108", "lan_109"});
  const std::pair<const char*, const std::vector<std::string>*> files[] = {{"lan_cn.xml", &chinese},
                                                                           {"lan_tc.xml", &chinese},
                                                                           {"lan_en.xml", &western},
                                                                           {"lan_de.xml", &western},
                                                                           {"lan_kr.xml", &western}};
  for (const auto& [file, ids] : files) {
    std::optional<std::string> bytes = toolkit::LoadResource(file);
    ASSERT_TRUE(bytes) << file;
    EXPECT_FALSE(bytes->starts_with("\xEF\xBB\xBF")) << file;
    // Compares raw bytes before parsing, so the line ends (CR LF) and the tab count too, which the
    // parsed tree would not show.
    EXPECT_TRUE(bytes->starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Res>\r\n\t<Text ")) << file;
    toolkit::XmlParseResult parsed = toolkit::ParseXml(*bytes);
    ASSERT_TRUE(parsed.root) << file;
    std::vector<std::string> order;
    // Collected in document order, so a swapped, missing or repeated id fails the comparison.
    for (const toolkit::XmlNode& entry : parsed.root->children) order.push_back(*entry.Attribute("id"));
    EXPECT_EQ(order, *ids) << file;
  }
}

// An id that is not in the table comes back as itself. That is why MSG_01, in the wrong case, and
// lan_50, which only the western files have, return their own names. Placeholders such as %s and
// %d are returned unfilled.
TEST_F(SkinPackageTest, ChineseTextsAfterLoading) {
  ASSERT_TRUE(toolkit::LoadTextTable("lan_cn.xml"));
  EXPECT_EQ(toolkit::LookupText("msg_01"), "检测到软件新版本，是否升级？");
  EXPECT_EQ(toolkit::LookupText("MSG_01"), "MSG_01");
  EXPECT_EQ(toolkit::LookupText("lan_50"), "lan_50");
  EXPECT_EQ(toolkit::LookupText("lan_108"), "正在安装最新的驱动组件 ...    %s");
  EXPECT_EQ(toolkit::LookupText("lan_106"), "安装失败，请重试。错误码：%d");
  EXPECT_EQ(toolkit::LookupText("txt_05"), "正在更新...");
  EXPECT_EQ(toolkit::LookupText("title"), "更新");
  EXPECT_FALSE(toolkit::LoadTextTable("lan_xx.xml"));
}

}  // namespace
}  // namespace ui
