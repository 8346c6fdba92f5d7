#pragma once
// What a test needs from the machine (a font, an X server, xdotool, root). A developer without it can
// still run the rest: the test is skipped. scripts/test sets VANTIKO_REQUIRE_ALL=1, and there a missing
// need fails the test, so that a green run has run every test.
//
//   SKIP_UNLESS(fonts_.Available()) << "no font installed";
//
// It returns from the calling function, like GTEST_SKIP: use it in a test body or SetUp.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

namespace test_support {

inline bool RequireAll() {
  const char* value = std::getenv("VANTIKO_REQUIRE_ALL");
  return value != nullptr && std::string_view(value) == "1";
}

// A skip, or a fatal failure when every test must run.
inline ::testing::TestPartResult::Type MissingNeedResult() {
  return RequireAll() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip;
}

// Whether an executable of that name is on PATH.
inline bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':'))
    if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

}  // namespace test_support

// GTEST_SKIP's own expansion, with the result chosen at run time.
#define SKIP_UNLESS(condition)                                                                        \
  GTEST_AMBIGUOUS_ELSE_BLOCKER_                                                                       \
  if (condition)                                                                                      \
    ;                                                                                                 \
  else                                                                                                \
    return ::testing::internal::AssertHelper(::test_support::MissingNeedResult(), __FILE__, __LINE__, \
                                             ::test_support::RequireAll()                             \
                                                 ? "missing under VANTIKO_REQUIRE_ALL=1: " #condition \
                                                 : "skipped: " #condition) = ::testing::Message()
