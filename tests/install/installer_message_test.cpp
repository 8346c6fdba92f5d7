/*
 * Feeds JSON texts to ParseInstallerMessage and checks which of three outcomes each one gets:
 * delivered, ignored, or an end to the polling. The rows of the table reach one parameterised
 * test, which compares the payload only when a delivery is expected. Broken JSON or a foreign name
 * ends the polling, while readable JSON of the wrong shape is passed over and leaves the polling
 * going. A separate test covers nesting too deep for a table row.
 */
#include "install/installer_message.h"

#include <gtest/gtest.h>

namespace install {
namespace {

struct MessageCase {
  const char* text;
  MessageAction action;
  int style;
  int param;
  const char* s_param;
};

class InstallerMessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(InstallerMessageTest, Parses) {
  const MessageCase& c = GetParam();
  InstallerMessage message = ParseInstallerMessage(c.text);
  EXPECT_EQ(message.action, c.action) << c.text;
  // Style and parameters are only checked on a delivered message, so a change to what the parser
  // leaves in them otherwise goes unnoticed here.
  if (c.action != MessageAction::kDeliver) return;
  EXPECT_EQ(message.style, c.style) << c.text;
  EXPECT_EQ(message.param, c.param) << c.text;
  EXPECT_EQ(message.s_param, c.s_param) << c.text;
}

constexpr MessageAction kDeliver = MessageAction::kDeliver;
constexpr MessageAction kIgnore = MessageAction::kIgnore;
constexpr MessageAction kEnd = MessageAction::kEndPolling;

// Which member counts depends on the style. Style 1 needs an integer Param that fits an int, so
// 2147483647 is delivered and 2147483648, tried with style 0, is ignored. Style 3 needs Param to
// be present yet delivers 0 in place of 99. Style 4 needs a string sParam, and styles 5 and 6 are
// delivered without a usable Param.
INSTANTIATE_TEST_SUITE_P(
    Table, InstallerMessageTest,
    ::testing::Values(
        // Every style, members in any order.
        MessageCase{R"({"Name":"InstallSilence","Style":0,"Param":100})", kDeliver, 0, 100, ""},
        MessageCase{R"({"Param":40,"Style":1,"Name":"InstallSilence"})", kDeliver, 1, 40, ""},
        MessageCase{R"({"Name":"InstallSilence","Style":2,"Param":-7})", kDeliver, 2, -7, ""},
        MessageCase{R"({"Name":"InstallSilence","Style":3,"Param":99})", kDeliver, 3, 0, ""},
        MessageCase{R"({"Name":"InstallSilence","Style":4,"sParam":"v:3/10[net driver]"})", kDeliver, 4, 0,
                    "v:3/10[net driver]"},
        MessageCase{R"( {"Name":"InstallSilence","Style":5} )", kDeliver, 5, 0, ""},
        MessageCase{R"({"Name":"InstallSilence","Style":6,"Param":"x"})", kDeliver, 6, 0, ""},
        MessageCase{"{\"Name\":\"InstallSilence\",\"Style\":1,\"Param\":2147483647}\n", kDeliver, 1, 2147483647, ""},
        // Unreadable text or another sender ends the polling.
        MessageCase{"not json", kEnd, 0, 0, ""},
        MessageCase{R"({"Name":"InstallSilence","Style":1,"Param":5} x)", kEnd, 0, 0, ""},
        MessageCase{R"({"Name":"InstallSilence","Style":1,"Param":5})"
                    "{}",
                    kEnd, 0, 0, ""},
        MessageCase{R"({"Name":"InstallSilence","Style":1)", kEnd, 0, 0, ""},
        MessageCase{R"({"Name":"installsilence","Style":1,"Param":5})", kEnd, 0, 0, ""},
        MessageCase{R"({"Name":"","Style":1,"Param":5})", kEnd, 0, 0, ""},
        MessageCase{"{\"Name\":\"InstallSilence\\u0000x\",\"Style\":1,\"Param\":5}", kEnd, 0, 0, ""},
        // Missing members or members of the wrong kind are ignored.
        MessageCase{R"({"Style":1,"Param":5})", kIgnore, 0, 0, ""},
        MessageCase{R"({"Name":null,"Style":1,"Param":5})", kIgnore, 0, 0, ""},
        MessageCase{R"({"Name":7,"Style":1,"Param":5})", kIgnore, 0, 0, ""},
        MessageCase{R"(["InstallSilence",1,5])", kIgnore, 0, 0, ""},
        MessageCase{R"("InstallSilence")", kIgnore, 0, 0, ""},
        MessageCase{R"({"Name":"InstallSilence","Param":5})", kIgnore, 0, 0, ""},
        MessageCase{R"({"Name":"InstallSilence","Style":"1","Param":5})", kIgnore, 0, 0, ""},
        MessageCase{R"({"Name":"InstallSilence","Style":1.0,"Param":5})", kIgnore, 0, 0, ""},
        MessageCase{R"({"Name":"InstallSilence","Style":1})", kIgnore, 0, 0, ""},
        MessageCase{R"({"Name":"InstallSilence","Style":0,"Param":1e2})", kIgnore, 0, 0, ""},
        MessageCase{R"({"Name":"InstallSilence","Style":0,"Param":2147483648})", kIgnore, 0, 0, ""},
        MessageCase{R"({"Name":"InstallSilence","Style":3})", kIgnore, 0, 0, ""},
        MessageCase{R"({"Name":"InstallSilence","Style":4,"sParam":5})", kIgnore, 0, 0, ""},
        MessageCase{R"({"Name":"InstallSilence","Style":4})", kIgnore, 0, 0, ""},
        // Styles outside 0 to 6 are accepted and ignored.
        MessageCase{R"({"Name":"InstallSilence","Style":7,"Param":1})", kIgnore, 0, 0, ""},
        MessageCase{R"({"Name":"InstallSilence","Style":-1,"Param":1})", kIgnore, 0, 0, ""}));

// A parser that recursed once per bracket would need 200000 stack frames here. The first text
// never closes its arrays, so it is unreadable and ends the polling.
TEST(InstallerMessageDeepNesting, IsUnreadableWithoutExhaustingTheStack) {
  std::string text(200000, '[');
  EXPECT_EQ(ParseInstallerMessage(text).action, MessageAction::kEndPolling);
  // With the closing brackets added the text is valid JSON, but its root is an array, so it is
  // ignored like the array row in the table.
  text += std::string(200000, ']');
  EXPECT_EQ(ParseInstallerMessage(text).action, MessageAction::kIgnore);
}

}  // namespace
}  // namespace install
