// A test whose need is missing is skipped for a developer and fails where every test must run.

#include "support/require.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

// The macro returns from the function it is in, so it gets a void function of its own; used in the
// test body it would end the test before the checks.
void NeedsWhatIsMissing() { SKIP_UNLESS(false) << "never there"; }

TEST(RequireTest, AMissingNeedSkipsUnlessEveryTestMustRun) {
  using Type = ::testing::TestPartResult::Type;
  // Only the exact value "1" demands every test: "0" skips just as an unset variable (nullptr)
  // does.
  const struct {
    const char* require_all;
    Type result;
  } cases[] = {
      {"1", Type::kFatalFailure},
      {nullptr, Type::kSkip},
      {"0", Type::kSkip},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.require_all ? c.require_all : "unset");
    test_support::ScopedEnv require_all("VANTIKO_REQUIRE_ALL", c.require_all);
    ::testing::TestPartResultArray results;
    {
      ::testing::ScopedFakeTestPartResultReporter reporter(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
      // The reporter's scope closes before the assertions, which would otherwise be collected in
      // `results` instead of reported.
      NeedsWhatIsMissing();
    }
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.GetTestPartResult(0).type(), c.result);
    EXPECT_NE(std::string(results.GetTestPartResult(0).message()).find("never there"), std::string::npos);
  }
}

}  // namespace
