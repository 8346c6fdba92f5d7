/*
 * Checks the statistics report from its fields to the bytes a server receives. The field tests
 * need no network: they compare the form body and parse the JSON inside system_info. The report
 * tests start a local server process that records each body in a file, send to it, and compare the
 * recorded text both raw and decoded. A fixture counts open descriptors around each test, so a
 * send that leaks one fails even when its result is right.
 */
#include "stats/statistics_report.h"

#include "net/rapidjson_assert.h"

#include <gtest/gtest.h>

#include <chrono>

#include "stats/system_identity.h"
#include "support/update_server_process.h"

namespace {

using test_support::OpenDescriptorCount;
using test_support::ReadFile;
using test_support::TempFolder;
using test_support::UpdateServerProcess;
using Clock = std::chrono::steady_clock;

// Turns "%2F" into "/" and copies everything else, "+" included, since a space is expected as
// "%20". A "%" with fewer than two characters after it is copied as it stands; one followed by no
// hex digit makes std::stoi throw.
std::string PercentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      // Skips the two digits; the loop's own step passes the "%".
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Splits at "&" and "=" before decoding, so an encoded "%26" or "%3D" inside a value cannot cut
// it. Order and repeated keys are kept, which lets a test compare the sequence of fields too. An
// empty body gives one pair of empty strings.
std::vector<std::pair<std::string, std::string>> DecodeForm(const std::string& body) {
  std::vector<std::pair<std::string, std::string>> fields;
  size_t start = 0;
  while (start <= body.size()) {
    size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    const std::string pair = body.substr(start, end - start);
    const size_t eq = pair.find('=');
    fields.emplace_back(PercentDecode(pair.substr(0, eq)),
                        eq == std::string::npos ? "" : PercentDecode(pair.substr(eq + 1)));
    // After the last pair end is body.size(), so start becomes one more and the loop stops.
    start = end + 1;
  }
  return fields;
}

TEST(StatisticsFields, TenFieldsInKeyOrderOnTheWire) {
  // Empty values stay on the wire as "key=". The system_info value is {"os":""} percent-encoded:
  // %7B and %7D are the braces, %22 the quotes, %3A the colon.
  EXPECT_EQ(net::BuildFormBody(stats::BuildStatisticsFields("", "update", "", "", "0")),
            "category=1&content=update&fail_reason=&mac=0&operation_type=2&result=false&source=update&"
            "system_info=%7B%22os%22%3A%22%22%7D&user_id=&version_code=");
}

// The system_info field of a report for the operating system name, parsed as the server would parse
// it (a JSON text must be UTF-8). The name it carries, or the parse error.
std::string OsOfSystemInfo(const std::string& os_name) {
  for (const auto& [key, value] : stats::BuildStatisticsFields("", "update", "", os_name, "0")) {
    if (key != "system_info") continue;
    rapidjson::Document document;
    // RapidJSON does not check the encoding of strings unless this flag is set, so without it
    // stray bytes would pass as valid.
    document.Parse<rapidjson::kParseValidateEncodingFlag>(value.c_str(), value.size());
    if (document.HasParseError())
      return std::string("parse error: ") + rapidjson::GetParseError_En(document.GetParseError());
    if (!document.IsObject() || document.MemberCount() != 1 || !document.HasMember("os") || !document["os"].IsString())
      return "not {\"os\": string}: " + value;
    // The length is passed because a name may hold a NUL, at which a plain C string would end.
    return std::string(document["os"].GetString(), document["os"].GetStringLength());
  }
  return "no system_info";
}

TEST(StatisticsFields, SystemInfoIsValidJsonWhateverTheNameHolds) {
  // U+FFFD as UTF-8. One replaces each bad byte, not each bad sequence: the cut "\xE4\xB8" gives
  // two, the surrogate "\xED\xA0\x80" three.
  const std::string replacement = "\xEF\xBF\xBD";
  const struct {
    std::string name;
    std::string expected;
  } cases[] = {
      {"Debian GNU/Linux 12 (bookworm)", "Debian GNU/Linux 12 (bookworm)"},
      {"未知操作系统", "未知操作系统"},
      {"say \"hi\"", "say \"hi\""},
      {"a\\b\\", "a\\b\\"},
      {"\"}", "\"}"},
      {"tab\there\nline\r\x01\x1f\x7f", "tab\there\nline\r\x01\x1f\x7f"},
      {std::string("nul\0inside", 11), std::string("nul\0inside", 11)},
      // Bytes outside UTF-8 become U+FFFD one by one; the valid text around them stays.
      {"bad \xff byte", "bad " + replacement + " byte"},
      {"cut \xE4\xB8", "cut " + replacement + replacement},
      {"surrogate \xED\xA0\x80 end", "surrogate " + replacement + replacement + replacement + " end"},
      {"overlong \xC0\xAF", "overlong " + replacement + replacement},
  };
  for (const auto& c : cases) EXPECT_EQ(OsOfSystemInfo(c.name), c.expected) << c.name;
}

class StatisticsReportTest : public ::testing::Test {
 protected:
  void SetUp() override { baseline_fds_ = OpenDescriptorCount(); }
  // Runs after the test body has returned, so the server object held there is already destroyed
  // and its descriptors do not count.
  void TearDown() override { EXPECT_EQ(OpenDescriptorCount(), baseline_fds_); }
  std::unique_ptr<UpdateServerProcess> Serve(const std::string& fault = "") {
    std::vector<std::string> args = {"--stats", Recorded().string()};
    if (!fault.empty()) args.insert(args.end(), {"--fault", fault});
    return std::make_unique<UpdateServerProcess>(args);
  }
  std::filesystem::path Recorded() const { return dir_.path() / "stats.txt"; }

  TempFolder dir_;
  size_t baseline_fds_ = 0;
};

TEST_F(StatisticsReportTest, TheBodyArrivesExactlyAndValuesSurviveIntact) {
  auto server = Serve();
  // Holds the characters that mean something in a form body (space, "&", "=", "+", "%") and text
  // outside ASCII.
  const std::string reason = "获取安装目录失败: /opt/a b&c=d+e%";
  ASSERT_TRUE(stats::SendStatistics(reason, "update", server->base_url(), {}));
  ::setenv("VANTIKO_SERVER_URL", server->base_url().c_str(), 1);
  // No address is given here, so the report reaches the test server through the environment
  // variable.
  ASSERT_TRUE(stats::SendStatistics("", "update"));
  ::unsetenv("VANTIKO_SERVER_URL");

  const std::string recorded = ReadFile(Recorded());
  const size_t newline = recorded.find('\n');
  ASSERT_NE(newline, std::string::npos);
  const std::string first = recorded.substr(0, newline);
  // Unlike first, this keeps its line break, which shows that the second report was written to its
  // end.
  const std::string second = recorded.substr(newline + 1);
  EXPECT_TRUE(first.starts_with(
      "category=1&content=update&fail_reason=%E8%8E%B7%E5%8F%96%E5%AE%89%E8%A3%85%E7%9B%AE%E5%BD%95%E5%A4%B1%E8%B4%A5"
      "%3A%20%2Fopt%2Fa%20b%26c%3Dd%2Be%25&mac="))
      << first;
  EXPECT_TRUE(first.ends_with("&user_id=&version_code=" + test_support::BuildVersion())) << first;
  EXPECT_NE(second.find("&fail_reason=&mac="), std::string::npos) << second;
  EXPECT_TRUE(second.ends_with("\n"));

  const std::vector<std::pair<std::string, std::string>> expected = {
      {"category", "1"},       {"content", "update"},
      {"fail_reason", reason}, {"mac", stats::GetMacAddress()},
      {"operation_type", "2"}, {"result", "false"},
      {"source", "update"},    {"system_info", "{\"os\":\"" + stats::GetOsName() + "\"}"},
      {"user_id", ""},         {"version_code", test_support::BuildVersion()},
  };
  // Comparing the whole list also catches a missing, extra or reordered field.
  EXPECT_EQ(DecodeForm(first), expected);
}

TEST_F(StatisticsReportTest, TheResultSaysWhetherTheTransferCompleted) {
  struct Case {
    const char* fault;
    std::chrono::milliseconds overall;  // 0: the launcher's own limit
    bool completed;
  };
  const Case cases[] = {
      {"404", {}, true},  // any answer counts
      {"refuse", {}, false},
      {"stall", std::chrono::milliseconds(300), false},
  };
  for (const Case& c : cases) {
    // A new server for each case, as the fault is fixed when the process starts.
    auto server = Serve(c.fault);
    net::TransferLimits limits;
    if (c.overall.count() > 0) limits.overall = c.overall;
    const auto start = Clock::now();
    // The result speaks of the transfer, not of the status code: a 404 is a completed exchange,
    // while a refused or stalled one is not.
    EXPECT_EQ(stats::SendStatistics("x", "update", server->base_url(), limits), c.completed) << c.fault;
    // The stall ends by the given limit: well before the launcher's own one would end it.
    EXPECT_LT(Clock::now() - start, c.overall.count() > 0 ? net::TransferLimits{}.overall : test_support::kHangGuard)
        << c.fault;
  }
  // The three cases share one file path, so this covers them all, the answered 404 included.
  EXPECT_FALSE(std::filesystem::exists(Recorded())) << "no report was recorded";
}

}  // namespace
