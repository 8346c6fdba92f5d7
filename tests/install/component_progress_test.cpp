/*
 * Checks ParseComponentProgress against a table of texts, where a row gives an input and either
 * the percentage and bracketed label expected from it or the demand that there is no result. One
 * parameterised body handles both outcomes, so a new case needs just a new row.
 */
#include "install/component_progress.h"

#include <gtest/gtest.h>

namespace install {
namespace {

struct ComponentCase {
  const char* text;
  // When false, an empty result is expected, and value and shown are not compared.
  bool shown_at_all;
  int value;
  const char* shown;
};

class ComponentProgressTest : public ::testing::TestWithParam<ComponentCase> {};

TEST_P(ComponentProgressTest, Parses) {
  const ComponentCase& c = GetParam();
  std::optional<ComponentProgress> progress = ParseComponentProgress(c.text);
  ASSERT_EQ(progress.has_value(), c.shown_at_all) << c.text;
  if (!progress) return;
  EXPECT_EQ(progress->value, c.value) << c.text;
  EXPECT_EQ(progress->shown, c.shown) << c.text;
}

// The expected values follow 90 * done / total + 10, cut to an integer: 3/10 gives 27 + 10 = 37
// and 10/10 gives 100. -1/9 lands exactly on 0 and still counts, while -20/9 gives -190 and does
// not. A done count of 0 gives no result, although the sum would be 10.
INSTANTIATE_TEST_SUITE_P(
    Table, ComponentProgressTest,
    ::testing::Values(
        ComponentCase{"v:3/10[net driver]", true, 37, "[net driver]"}, ComponentCase{"v:10/10[x]", true, 100, "[x]"},
        ComponentCase{"v:1/3[a]", true, 40, "[a]"},         // 30 + 10
        ComponentCase{"v:2/3[a]", true, 70, "[a]"},         // 60 + 10
        ComponentCase{"v:1/7[a]", true, 22, "[a]"},         // 12.86 + 10, truncated
        ComponentCase{"v: 4/ +8[b]c]", true, 55, "[b]c]"},  // white space and sign
        ComponentCase{"v:3/10x[y]", true, 37, "[y]"},       // total stops at the first non-digit
        ComponentCase{"v:3[/10]", true, 37, "[/10]"},       // "[" before "/": total runs to the end
        ComponentCase{"v:-1/9[a]", true, 0, "[a]"}, ComponentCase{"v:3/10[核心文件]", true, 37, "[核心文件]"},
        // Nothing to show.
        ComponentCase{"v:0/10[x]", false, 0, ""}, ComponentCase{"v:3/0[x]", false, 0, ""},
        ComponentCase{"v:3/x[y]", false, 0, ""},
        ComponentCase{"x v:3/10[a]", false, 0, ""},  // "v:" not first: the number reads as 0
        ComponentCase{"v:3/10[a", false, 0, ""}, ComponentCase{"v:3/10a]", false, 0, ""},
        ComponentCase{"v:310[a]", false, 0, ""}, ComponentCase{"3/10[a]", false, 0, ""},
        ComponentCase{"v", false, 0, ""}, ComponentCase{"", false, 0, ""},
        ComponentCase{"v:-20/9[a]", false, 0, ""},  // below 0
        // Beyond the int range: ignored, never undefined.
        ComponentCase{"v:99999999999999999999/1[a]", false, 0, ""}, ComponentCase{"v:2147483647/1[a]", false, 0, ""}));

}  // namespace
}  // namespace install
