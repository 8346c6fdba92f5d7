#include "net/version_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "build_config.h"
#include "net/server_address.h"
#include "support/update_server_process.h"

namespace {

using namespace std::string_literals;
using test_support::OpenDescriptorCount;
using test_support::TempFolder;
using test_support::UpdateServerProcess;
using Clock = std::chrono::steady_clock;

const std::string kFullAnswer = R"({"code":0,"data":{"VersionName":"1.2.1","VersionCode":"1210",
  "DownloadURL":"http://h/p.exe","HashCode":"ABCDEF","IsForced":true,"IsDebug":1,"Desc":"d","Extra":[1],
  "ReleaseNote":[{"ID":1,"SoftwareVersionID":7,"LanguageTypeID":2,"LanguageTypeName":"en","Content":"notes"},
                 {"ID":2,"SoftwareVersionID":7,"LanguageTypeID":1,"LanguageTypeName":"zh","Content":"说明"}]}})";

net::VersionInfo Marked() {
  net::VersionInfo info;
  info.VersionCode = "previous";
  return info;
}

TEST(ReadVersionAnswer, ReadsEveryField) {
  std::string text = kFullAnswer + "\r\n";
  net::VersionInfo info;
  ASSERT_TRUE(net::ReadVersionAnswer(text, info));
  EXPECT_EQ(text, kFullAnswer) << "cut after the last brace, in place";
  EXPECT_EQ(info.VersionName, "1.2.1");
  EXPECT_EQ(info.VersionCode, "1210");
  EXPECT_EQ(info.DownloadURL, "http://h/p.exe");
  EXPECT_EQ(info.HashCode, "ABCDEF");
  EXPECT_TRUE(info.IsForced);
  EXPECT_TRUE(info.IsDebug);
  EXPECT_EQ(info.Desc, "d");
  ASSERT_EQ(info.ReleaseNote.size(), 2u);
  EXPECT_EQ(info.ReleaseNote[0].ID, 1u);
  EXPECT_EQ(info.ReleaseNote[0].SoftwareVersionID, 7u);
  EXPECT_EQ(info.ReleaseNote[0].LanguageTypeID, 2u);
  EXPECT_EQ(info.ReleaseNote[0].LanguageTypeName, "en");
  EXPECT_EQ(info.ReleaseNote[1].Content, "说明");
}

TEST(ReadVersionAnswer, ReadableAndUnreadableAnswers) {
  struct Case {
    std::string text;
    bool readable;
    std::string version_code;  // after the reading
  };
  const Case cases[] = {
      {R"({"data":{"VersionCode":"1201"}} proxy footer)", true, "1201"},
      {R"({"data":{"VersionCode":"1201"}} garbage } more)", false, "previous"},
      {"plain text error", false, "previous"},
      {"", false, "previous"},
      {"{\"data\":{\"VersionCode\":\"1201\"}}\0{\"x\":1}"s, true, "1201"},
      {"{\"data\":{\"VersionCode\":\"12\0\"}}"s, false, "previous"},
      {R"({"code":500})", true, ""},
      {R"({})", true, ""},
      {R"([{"data":1},{"data":2}])", false, "previous"},  // the cut after the last brace drops the "]"
      {R"({"data":[{"VersionCode":"1"},{"VersionCode":"2"}]})", true, ""},
      {R"({"data":{"VersionCode":1201}})", false, "previous"},
      {R"({"code":"0","data":{}})", false, "previous"},
      {R"({"data":{"IsForced":"true"}})", false, "previous"},
      {R"({"data":{"IsForced":1.0}})", false, "previous"},
      {R"({"data":{"ReleaseNote":[{"ID":-1}]}})", false, "previous"},
      {R"({"data":{"VersionCode":"1201","ReleaseNote":{"ID":1}}})", true, "1201"},
      {R"({"data":{"VersionCode":"1201","ReleaseNote":"none"}})", true, "1201"},
      {R"({"data":{"VersionCode":null}})", true, ""},
      {R"({"data":"x"})", false, "previous"},
      {R"({"data":{"VersionCode":"1201"})", false, "previous"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    net::VersionInfo info = Marked();
    EXPECT_EQ(net::ReadVersionAnswer(text, info), c.readable) << c.text;
    EXPECT_EQ(info.VersionCode, c.version_code) << c.text;
  }
}

// The signed statement's members: the signature is taken as text, Size and Expires as whole numbers
// (kept as their decimal text); any other kind neither makes the answer unreadable nor counts as one.
TEST(ReadVersionAnswer, StatementMembersOfAnyKindKeepTheAnswerReadable) {
  const struct {
    const char* member;
    std::string value;
    std::string read;
  } cases[] = {
      {"Signature", R"("c2lnbmF0dXJl")", "c2lnbmF0dXJl"},
      {"Signature", R"("not base64 at all")", "not base64 at all"},
      {"Signature", R"("")", ""},
      {"Signature", "null", ""},
      {"Signature", "42", ""},
      {"Signature", "true", ""},
      {"Signature", R"(["c2ln"])", ""},
      {"Signature", R"({"Signature":"c2ln"})", ""},
      {"Size", "1073741824", "1073741824"},
      {"Size", "0", "0"},
      {"Size", "18446744073709551615", "18446744073709551615"},
      {"Size", "18446744073709551616", ""},
      {"Size", "-1", ""},
      {"Size", "1.5", ""},
      {"Size", "1e3", ""},
      {"Size", R"("4096")", ""},
      {"Size", "null", ""},
      {"Size", "[4096]", ""},
      {"Expires", "1790000000", "1790000000"},
      {"Expires", "-1790000000", ""},
      {"Expires", R"("1790000000")", ""},
      {"Expires", "false", ""},
  };
  for (const auto& c : cases) {
    std::string text = R"({"data":{"VersionCode":"1201",")" + std::string(c.member) + R"(":)" + c.value + "}}";
    net::VersionInfo info;
    ASSERT_TRUE(net::ReadVersionAnswer(text, info)) << c.member << " " << c.value;
    EXPECT_EQ(info.VersionCode, "1201") << c.value;
    const std::string& read = std::string(c.member) == "Size"      ? info.Size
                              : std::string(c.member) == "Expires" ? info.Expires
                                                                   : info.Signature;
    EXPECT_EQ(read, c.read) << c.member << " " << c.value;
  }
}

// Only a whole number from 0 to 100 stages a release; a member that is there but anything else pauses
// it, so that a typo never releases to everyone. A missing member is a release to all.
TEST(ReadVersionAnswer, RolloutPercentIsAWholeNumberFromZeroToAHundredElseZero) {
  // The member's value as it is served; empty leaves the member out.
  const std::pair<std::string, int> cases[] = {
      {"", 100},      {"0", 0},   {"100", 100}, {"42", 42},  {"42.0", 42}, {"101", 0},  {"-5", 0},
      {R"("50")", 0}, {"1e9", 0}, {"null", 0},  {"42.5", 0}, {"true", 0},  {"[50]", 0}, {"18446744073709551616", 0},
  };
  for (const auto& [value, percent] : cases) {
    const std::string member = value.empty() ? "" : R"(,"RolloutPercent":)" + value;
    std::string text = R"({"data":{"VersionCode":"1201")" + member + "}}";
    net::VersionInfo info;
    ASSERT_TRUE(net::ReadVersionAnswer(text, info)) << member;
    EXPECT_EQ(info.RolloutPercent, percent) << member;
  }
}

// Patches are optional: a good list is read whole; a list with any bad member reads as none, and the
// answer stays readable whatever the member holds.
TEST(ReadVersionAnswer, PatchListIsReadWholeOrNotAtAll) {
  const std::string good =
      R"({"From":"0123456789ABCDEF0123456789abcdef","FromSize":1024,"URL":"http://h/a.zst","Size":7})";
  const std::string second = R"({"From":"ffffffffffffffffffffffffffffffff","FromSize":5368709120,"URL":"u","Size":1})";
  const struct {
    std::string value;
    size_t entries;
  } cases[] = {
      {"[" + good + "," + second + "]", 2},
      {"[]", 0},
      {"null", 0},
      {"42", 0},
      {R"("text")", 0},
      {good, 0},
      {"[" + good + ",1]", 0},
      {"[" + good + ",null]", 0},
      {R"([{"From":"0123","FromSize":1,"URL":"u","Size":1}])", 0},
      {R"([{"From":"0123456789abcdef0123456789abcdeg","FromSize":1,"URL":"u","Size":1}])", 0},
      {R"([{"From":"0123456789abcdef0123456789abcdef","FromSize":0,"URL":"u","Size":1}])", 0},
      {R"([{"From":"0123456789abcdef0123456789abcdef","FromSize":-1,"URL":"u","Size":1}])", 0},
      {R"([{"From":"0123456789abcdef0123456789abcdef","FromSize":1.5,"URL":"u","Size":1}])", 0},
      {R"([{"From":"0123456789abcdef0123456789abcdef","FromSize":"1","URL":"u","Size":1}])", 0},
      {R"([{"From":"0123456789abcdef0123456789abcdef","FromSize":1,"URL":"","Size":1}])", 0},
      {R"([{"From":"0123456789abcdef0123456789abcdef","FromSize":1,"URL":7,"Size":1}])", 0},
      {R"([{"From":"0123456789abcdef0123456789abcdef","FromSize":1,"URL":"u"}])", 0},
      {R"([{"From":null,"FromSize":1,"URL":"u","Size":1}])", 0},
      {"[" + good + "]", 1},
  };
  for (const auto& c : cases) {
    std::string text = R"({"data":{"VersionCode":"1201","Patches":)" + c.value + "}}";
    net::VersionInfo info;
    ASSERT_TRUE(net::ReadVersionAnswer(text, info)) << c.value;
    EXPECT_EQ(info.VersionCode, "1201") << c.value;
    EXPECT_EQ(info.Patches.size(), c.entries) << c.value;
  }
  std::string many = "[" + good;
  for (size_t i = 1; i <= net::kMaxPatchEntries; ++i) many += "," + good;
  std::string text = R"({"data":{"Patches":)" + many + "]}}";
  net::VersionInfo info;
  ASSERT_TRUE(net::ReadVersionAnswer(text, info));
  EXPECT_TRUE(info.Patches.empty()) << "more entries than any release needs";

  text = R"({"data":{"Patches":[)" + good + "," + second + "]}}";
  ASSERT_TRUE(net::ReadVersionAnswer(text, info));
  EXPECT_EQ(info.Patches[0].From, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(info.Patches[1].FromSize, 5368709120u);
  EXPECT_EQ(info.Patches[0].URL, "http://h/a.zst");
  EXPECT_EQ(info.Patches[0].Size, 7u);
  EXPECT_EQ(net::FirstPatchFrom(info.Patches, 1024, "0123456789abcdef0123456789ABCDEF"), &info.Patches[0]);
  EXPECT_EQ(net::FirstPatchFrom(info.Patches, 1023, "0123456789abcdef0123456789abcdef"), nullptr) << "size differs";
  EXPECT_EQ(net::FirstPatchFrom(info.Patches, 1024, "ffffffffffffffffffffffffffffffff"), nullptr) << "digest differs";
}

TEST(ReadVersionAnswer, ForcedFlagAndReleaseNoteOrder) {
  for (const auto& [value, forced] : std::vector<std::pair<std::string, bool>>{
           {"1", true}, {"0", false}, {"true", true}, {"false", false}, {"-5", true}}) {
    std::string text = R"({"data":{"IsForced":)" + value + "}}";
    net::VersionInfo info;
    ASSERT_TRUE(net::ReadVersionAnswer(text, info)) << value;
    EXPECT_EQ(info.IsForced, forced) << value;
  }
}

TEST(ReadVersionAnswer, AnAnswerOverOneMebibyteIsUnreadable) {
  EXPECT_EQ(net::kMaxVersionAnswerBytes, 1024u * 1024u);
  const std::string head = R"({"data":{"VersionCode":"1201"},"pad":")";
  const std::string tail = "\"}";
  std::string at_bound = head + std::string(net::kMaxVersionAnswerBytes - head.size() - tail.size(), 'x') + tail;
  std::string over = head + std::string(net::kMaxVersionAnswerBytes - head.size() - tail.size() + 1, 'x') + tail;
  net::VersionInfo info = Marked();
  EXPECT_FALSE(net::ReadVersionAnswer(over, info));
  EXPECT_EQ(info.VersionCode, "previous");
  EXPECT_TRUE(over.empty());
  EXPECT_TRUE(net::ReadVersionAnswer(at_bound, info));
  EXPECT_EQ(info.VersionCode, "1201");
}

// However many notes an answer holds, they make one diagnostic line of bounded size.
TEST(ReleaseNoteSummary, CountsEveryNoteAndQuotesABoundedBeginning) {
  auto notes = [](std::vector<std::string> texts) {
    std::vector<net::ReleaseNoteEntry> entries;
    for (std::string& text : texts) {
      entries.emplace_back();
      entries.back().Content = std::move(text);
    }
    return entries;
  };
  EXPECT_EQ(net::ReleaseNoteSummary({}), "release notes: 0, 0 bytes: ");
  EXPECT_EQ(net::ReleaseNoteSummary(notes({"1. 新的窗口", "2. fixes"})),
            "release notes: 2, 23 bytes: 1. 新的窗口 | 2. fixes");
  const std::string many = net::ReleaseNoteSummary(std::vector<net::ReleaseNoteEntry>(1400000));
  EXPECT_TRUE(many.starts_with("release notes: 1400000, 0 bytes:  |  | ")) << many.substr(0, 80);
  EXPECT_LE(many.size(), 100 + net::kMaxLoggedNoteBytes);
  // A cut never splits a character: 3-byte characters cut at the bound end on a whole one.
  const std::string cut = net::ReleaseNoteSummary(notes({std::string(1000, 'x'), "y"}));
  EXPECT_TRUE(cut.ends_with(std::string(net::kMaxLoggedNoteBytes, 'x') + "...")) << cut;
  std::string wide;
  for (int i = 0; i < 400; ++i) wide += "窗";
  const std::string text = net::ReleaseNoteSummary(notes({wide}));
  const std::string quoted = text.substr(text.find("bytes: ") + 7);
  EXPECT_EQ(quoted, wide.substr(0, net::kMaxLoggedNoteBytes / 3 * 3) + "...");
}

TEST(IsNewerVersion, ComparesTheDigitsLikeWcstoul) {
  struct Case {
    const char* code;
    const char* own;
    bool newer;
  };
  const Case cases[] = {
      {"1201", "1.2.0.0", true},
      {"1200", "1.2.0.0", false},
      {"999", "1.2.0.0", false},
      {"abc", "1.2.0.0", false},
      {"1.2.1.0", "1.2.0.0", false},
      {"", "1.2.0.0", false},
      {"  +1201x", "1.2.0.0", true},
      {"-1", "1.2.0.0", true},
      {"99999999999", "1.2.0.0", true},
      {"1", "", true},
      {"0", "", false},
      {"", "", false},
      {"1210", "1.2.1.0", false},
      {"1211", "1.2.1.0", true},
  };
  for (const Case& c : cases) EXPECT_EQ(net::IsNewerVersion(c.code, c.own), c.newer) << c.code << " vs " << c.own;
}

TEST(IsNewerVersion, ReadUnsigned32Table) {
  const std::pair<const char*, uint32_t> cases[] = {
      {"", 0},
      {"x1", 0},
      {" \t\n42", 42},
      {"+7", 7},
      {"-1", 4294967295u},
      {"-0", 0},
      {"4294967295", 4294967295u},
      {"4294967296", 4294967295u},
      {"-4294967296", 4294967295u},
      {"12ab34", 12},
      {"- 1", 0},
      {"007", 7},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(net::ReadUnsigned32(text), value) << text;
}

TEST(ServerBaseUrl, EnvironmentReplacesTheBuildDefaultUnlessEmpty) {
  ::unsetenv("VANTIKO_SERVER_URL");
  EXPECT_EQ(net::ServerBaseUrl(), VANTIKO_DEFAULT_SERVER_URL);
  EXPECT_TRUE(net::ServerBaseUrl().starts_with("https://")) << "a shipped build talks to its server over TLS";
  ::setenv("VANTIKO_SERVER_URL", "", 1);
  EXPECT_EQ(net::ServerBaseUrl(), VANTIKO_DEFAULT_SERVER_URL);
  ::setenv("VANTIKO_SERVER_URL", "http://127.0.0.1:9", 1);
  EXPECT_EQ(net::ServerBaseUrl(), "http://127.0.0.1:9");
  ::unsetenv("VANTIKO_SERVER_URL");
}

// The request against a real server: every answer and fault gives its result, in time, with nothing
// left open.
class RequestLatestVersionTest : public ::testing::Test {
 protected:
  void SetUp() override { baseline_fds_ = OpenDescriptorCount(); }
  void TearDown() override { EXPECT_EQ(OpenDescriptorCount(), baseline_fds_); }

  std::unique_ptr<UpdateServerProcess> Serve(const std::string& answer, const std::string& fault) {
    test_support::WriteFile(dir_.path() / "answer.json", answer);
    std::vector<std::string> args = {"--answer", (dir_.path() / "answer.json").string()};
    if (!fault.empty()) args.insert(args.end(), {"--fault", fault});
    return std::make_unique<UpdateServerProcess>(args);
  }

  TempFolder dir_;
  size_t baseline_fds_ = 0;
};

TEST_F(RequestLatestVersionTest, AnswersAndFaults) {
  const std::string good = R"({"code":0,"data":{"VersionCode":"1201"}})";
  const std::string pad = std::string(net::kMaxVersionAnswerBytes - good.size(), ' ');
  struct Case {
    std::string name;
    std::string answer;
    std::string fault;
    bool transfer_ok;
    bool readable;
  };
  const Case cases[] = {
      {"good", good + "\n", "", true, true},
      {"exactly 1 MiB", pad + good, "", true, true},
      {"over 1 MiB", pad + " " + good, "", false, false},
      {"malformed", R"({"code":0,"data":{"VersionCode":"1201",}})", "", true, false},
      {"wrongly typed", R"({"code":0,"data":{"VersionCode":1201}})", "", true, false},
      {"NUL byte", "{\"data\":{\"VersionCode\":\"1201\"}}\0}}}"s, "", true, true},
      {"truncated", good, "drop", false, false},
      {"404", good, "404", true, false},
      {"no length", good, "nolength", true, true},
      {"redirect", good, "redirect", true, true},
      {"refused", good, "refuse", false, false},
  };
  for (const Case& c : cases) {
    auto server = Serve(c.answer, c.fault);
    std::string text;
    const auto start = Clock::now();
    EXPECT_EQ(net::RequestLatestVersion(server->base_url(), {}, text), c.transfer_ok) << c.name;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3)) << c.name;
    EXPECT_EQ(text.find('\0'), std::string::npos) << c.name;
    net::VersionInfo info = Marked();
    EXPECT_EQ(net::ReadVersionAnswer(text, info), c.readable) << c.name;
    EXPECT_EQ(info.VersionCode, c.readable ? "1201" : "previous") << c.name;
  }
}

TEST_F(RequestLatestVersionTest, AStalledServerIsGivenUpAfterTheLimit) {
  auto server = Serve("{}", "stall");
  std::string text;
  net::TransferLimits limits;
  limits.overall = std::chrono::milliseconds(300);
  auto start = Clock::now();
  EXPECT_FALSE(net::RequestLatestVersion(server->base_url(), limits, text));
  EXPECT_LT(Clock::now() - start, net::TransferLimits{}.overall) << "not ended by the given limit";
  // Once with the launcher's own limit of ten seconds, through the configured address.
  ::setenv("VANTIKO_SERVER_URL", server->base_url().c_str(), 1);
  start = Clock::now();
  EXPECT_FALSE(net::RequestLatestVersion(text));
  const auto took = Clock::now() - start;
  ::unsetenv("VANTIKO_SERVER_URL");
  EXPECT_GE(took, std::chrono::milliseconds(9900));
  EXPECT_LT(took, test_support::kHangGuard);
  EXPECT_EQ(text, "");
}

}  // namespace
