/*
 * Feeds attribute strings to the parsers for rectangles, sizes, booleans, colours, attribute lists
 * and image strings. They are lenient: absent or unreadable numbers become 0, and a list keeps the
 * pairs read before a malformed one. A colour without digits is the exception and gives nullopt.
 */
#include "toolkit/layout/value_parse.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "toolkit/render/image_spec.h"

namespace toolkit {
namespace {

TEST(ValueParse, Rectangles) {
  // Fields are read by position, so a bad one does not shift the rest: in "-5, 6 ,x,8" the x gives
  // 0 and 8 still lands in bottom. Numbers too large for an int are held at its limits.
  const std::pair<const char*, RECT> cases[] = {
      {"0,27", {0, 27, 0, 0}},
      {"15,15,15,15", {15, 15, 15, 15}},
      {"20,00,20,0", {20, 0, 20, 0}},
      {"177,29", {177, 29, 0, 0}},
      {"", {0, 0, 0, 0}},
      {"1,2,3,4,5", {1, 2, 3, 4}},
      {"-5, 6 ,x,8", {-5, 6, 0, 8}},
      {"99999999999,-99999999999", {INT_MAX, INT_MIN, 0, 0}},
  };
  for (const auto& [text, rect] : cases) EXPECT_EQ(ParseRect(text), rect) << text;
  EXPECT_EQ(ParseSize("680,340"), (SIZE{680, 340}));
  EXPECT_EQ(ParseSize("450"), (SIZE{450, 0}));
}

TEST(ValueParse, BooleansAndColours) {
  EXPECT_TRUE(ParseBool("true"));
  EXPECT_TRUE(ParseBool("TRUE"));
  for (const char* text : {"false", "1", "yes", " true", ""}) EXPECT_FALSE(ParseBool(text)) << text;
  EXPECT_EQ(ParseColor("#FF111111"), 0xFF111111u);
  EXPECT_EQ(ParseColor("FFa7a6aa"), 0xFFA7A6AAu);
  // The first eight digits count; taking the last eight would give 0xFFFFFF00.
  EXPECT_EQ(ParseColor("#FFFFFFFF00"), 0xFFFFFFFFu);  // at most eight digits
  EXPECT_EQ(ParseColor("#"), std::nullopt);
  EXPECT_EQ(ParseColor("zz"), std::nullopt);
}

TEST(ValueParse, AttributeListsStopAtTheFirstMalformedPair) {
  auto pairs = [](std::string_view list) {
    std::vector<std::string> out;
    // The callback receives views, so each pair is copied into a string that the returned vector
    // owns.
    ForEachListAttribute(
        list, [&](std::string_view n, std::string_view v) { out.push_back(std::string(n) + "=" + std::string(v)); });
    return out;
  };
  EXPECT_EQ(pairs(R"(width="98" height="30"  stateimage="Common\btn_Style_1.png")"),
            (std::vector<std::string>{"width=98", "height=30", "stateimage=Common\\btn_Style_1.png"}));
  // Single quotes are plain characters inside a double-quoted value, which lets a whole image
  // string travel as one attribute.
  EXPECT_EQ(pairs(R"(thumb="file='a.png' source='0,0,4,50'" w = "4")"),
            (std::vector<std::string>{"thumb=file='a.png' source='0,0,4,50'", "w=4"}));
  // The unquoted 2 ends the scan, so the well-formed c after it is not reported.
  EXPECT_EQ(pairs(R"(a="1" b=2 c="3")"), (std::vector<std::string>{"a=1"}));
  EXPECT_EQ(pairs(R"(a="1" b="unterminated)"), (std::vector<std::string>{"a=1"}));
  EXPECT_TRUE(pairs("").empty());
  EXPECT_TRUE(pairs(R"(="x")").empty());
}

TEST(ImageSpec, BareNamesAndKeys) {
  EXPECT_EQ(ParseImageString("MsgBox\\btn_close.png").file, "MsgBox\\btn_close.png");
  ImageSpec spec = ParseImageString("file='scrollbar.png' source='0,0,4,50' corner='2,2,2,2' mask='#FFFF00FF' odd='1'");
  EXPECT_EQ(spec.file, "scrollbar.png");
  EXPECT_EQ(spec.source, (RECT{0, 0, 4, 50}));
  EXPECT_EQ(spec.corner, (RECT{2, 2, 2, 2}));
  EXPECT_EQ(spec.dest, RECT{});
  EXPECT_TRUE(spec.has_mask);
  EXPECT_EQ(spec.mask, 0xFFFF00FFu);
  ImageSpec icon = ParseImageString("file='WndUpdate\\icon.png' dest='0,0,32,27'");
  EXPECT_EQ(icon.file, "WndUpdate\\icon.png");
  EXPECT_EQ(icon.dest, (RECT{0, 0, 32, 27}));
  EXPECT_FALSE(icon.has_mask);
  EXPECT_EQ(ParseImageString("file='a.png' dest='1,2").file, "a.png");  // stops at the broken pair
  EXPECT_TRUE(ParseImageString("").empty());
}

}  // namespace
}  // namespace toolkit
