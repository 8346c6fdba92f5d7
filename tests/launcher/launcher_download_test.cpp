// The launcher's download over a poor network, as a real process against the update server: broken
// connections continued from the right byte, 503 answers outlasted, answers that do not continue the
// partial file, a partial file of another release, a launcher killed mid-download, a full disk.

#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>
#include <string>

#include "launcher_sandbox.h"

namespace {

using launcher_test::ReadFile;
using launcher_test::Sandbox;
using launcher_test::WaitFor;
using namespace std::chrono_literals;

constexpr char kPackage[] = "VantikoInstaller";
// "下载失败", as the report's form body carries it.
constexpr char kDownloadFailedReport[] = "fail_reason=%E4%B8%8B%E8%BD%BD%E5%A4%B1%E8%B4%A5";

class LauncherDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    launcher_test::UseInstallerScript(sandbox_, launcher_test::kInstallerFinishesAtOnce);
    package_ = ReadFile(sandbox_.packages_dir() / kPackage);
    answer_ = sandbox_.Answer(test_support::NewerVersionCode(), kPackage, true);
  }
  std::string PackageFault(const std::string& fault) const { return fault + ":/packages/" + kPackage; }
  // The installer was started from a file with the package's bytes.
  void ExpectInstalled(std::unique_ptr<launcher_test::Process>& launcher) {
    EXPECT_EQ(launcher->Wait(30s), 0) << sandbox_.LauncherOutput();
    EXPECT_NE(launcher_test::RecordedChannel(sandbox_.PeerLog()), "") << sandbox_.PeerLog();
    EXPECT_TRUE(ReadFile(sandbox_.installer_cache()) == package_);
    EXPECT_EQ(sandbox_.Stats(), "") << "no failure was reported";
    EXPECT_FALSE(std::filesystem::exists(sandbox_.partial_record())) << "nothing is left to continue";
  }
  // The bar's values, in the order the window set them.
  std::vector<int> ProgressShown() const {
    std::vector<int> values;
    std::istringstream lines(sandbox_.LauncherOutput());
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with("----P ")) values.push_back(std::stoi(line.substr(6)));
    return values;
  }
  // The first `bytes` of the package and a record of the release `hash` whose whole size is recorded_size
  // (-1: never announced).
  void PlantPartial(size_t bytes, const std::string& hash, int64_t recorded_size) {
    // Removed first: the installer of an earlier case may still be running from it, and a running
    // program's file cannot be opened for writing.
    std::filesystem::remove(sandbox_.installer_cache());
    launcher_test::WriteFile(sandbox_.installer_cache(), package_.substr(0, bytes));
    ::chmod(sandbox_.installer_cache().c_str(), 0600);
    launcher_test::WriteFile(sandbox_.partial_record(), "url=" + sandbox_.package_url(kPackage) + "\nhash=" + hash +
                                                            "\nsize=" + std::to_string(recorded_size) +
                                                            "\nvalidator=\n");
  }

  Sandbox sandbox_;
  std::string package_;
  std::string answer_;
};

TEST_F(LauncherDownloadTest, ABrokenConnectionIsContinuedFromTheRightByte) {
  const size_t cut = package_.size() / 2 + 1;
  sandbox_.StartServer(answer_, {PackageFault("drop=" + std::to_string(cut))});
  auto launcher = sandbox_.StartLauncher();
  ExpectInstalled(launcher);
  EXPECT_EQ(sandbox_.PackageRanges(), "-\nbytes=" + std::to_string(cut) + "-\n");
  const std::vector<int> shown = ProgressShown();
  ASSERT_FALSE(shown.empty());
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_GT(shown[i], shown[i - 1]) << "the bar only moves forward";
  EXPECT_EQ(shown.back(), 100);
}

TEST_F(LauncherDownloadTest, TwoUnavailableAnswersAreOutlastedWithoutAFailure) {
  sandbox_.StartServer(answer_, {PackageFault("503=2")});
  auto launcher = sandbox_.StartLauncher();
  ExpectInstalled(launcher);
  EXPECT_EQ(sandbox_.PackageRanges(), "-\n-\n-\n");
}

// A partial file whose whole size was never announced is not continued either: an answer could then
// name any size (here a 206 of a 1 TiB file, whose body runs on past the package's end).
TEST_F(LauncherDownloadTest, APartialFileIsContinuedOnlyWhenItIsOfThisReleaseAndTheServerAgrees) {
  struct Case {
    const char* name;
    const char* fault;
    std::string hash;
    std::string ranges;
    int64_t recorded_size;
  };
  const size_t kept = package_.size() * 9 / 10;
  const std::string hash = Sandbox::Md5Of(sandbox_.packages_dir() / kPackage);
  const std::string from = "bytes=" + std::to_string(kept) + "-\n";
  const auto size = static_cast<int64_t>(package_.size());
  const Case cases[] = {
      {"same release", "", hash, from, size},
      {"server ignores Range", "ignore-range", hash, from, size},
      {"416", "416", hash, from + "-\n", size},
      {"another release", "", "0123456789abcdef0123456789abcdef", "-\n", size},
      {"size never announced", "huge-range", hash, "-\n", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlantPartial(kept, c.hash, c.recorded_size);
    std::filesystem::remove(sandbox_.request_log());
    std::filesystem::remove(sandbox_.peer_log());
    sandbox_.StartServer(answer_,
                         *c.fault ? std::vector<std::string>{PackageFault(c.fault)} : std::vector<std::string>{});
    auto launcher = sandbox_.StartLauncher();
    ExpectInstalled(launcher);
    EXPECT_EQ(sandbox_.PackageRanges(), c.ranges);
    const std::vector<int> shown = ProgressShown();
    for (size_t i = 1; i < shown.size(); ++i) EXPECT_GE(shown[i], shown[i - 1]);
    std::filesystem::remove(sandbox_.launcher_output());
  }
}

TEST_F(LauncherDownloadTest, ALauncherKilledMidDownloadContinuesAtTheNextStart) {
  sandbox_.StartServer(answer_, {PackageFault("slow")});
  auto first = sandbox_.StartLauncher();
  ASSERT_TRUE(WaitFor([&] {
    std::error_code missing;
    const uintmax_t size = std::filesystem::file_size(sandbox_.installer_cache(), missing);
    return !missing && size >= 200 && std::filesystem::exists(sandbox_.partial_record());
  })) << sandbox_.LauncherOutput();
  ::kill(first->pid(), SIGKILL);
  ASSERT_EQ(first->Wait(10s), 128 + SIGKILL);
  const std::string kept = ReadFile(sandbox_.installer_cache());
  ASSERT_TRUE(package_.starts_with(kept));

  sandbox_.StartServer(answer_);
  auto second = sandbox_.StartLauncher();
  ExpectInstalled(second);
  EXPECT_EQ(sandbox_.PackageRanges(), "-\nbytes=" + std::to_string(kept.size()) + "-\n");
}

// A full disk, shown with a file-size limit on the launcher: the download ends with the download
// failure at once (it is not tried again), and no partial file is left.
TEST_F(LauncherDownloadTest, AFullDiskFailsTheDownloadAndRemovesThePartialFile) {
  ASSERT_GT(package_.size(), 40000u);
  sandbox_.StartServer(answer_);
  auto launcher = sandbox_.StartLauncher(20000);
  ASSERT_TRUE(WaitFor([&] { return !sandbox_.Stats().empty(); })) << sandbox_.LauncherOutput();
  EXPECT_NE(sandbox_.Stats().find(kDownloadFailedReport), std::string::npos) << sandbox_.Stats();
  EXPECT_EQ(launcher_test::CountLines(sandbox_.Stats()), 1u);
  EXPECT_FALSE(std::filesystem::exists(sandbox_.installer_cache()));
  EXPECT_FALSE(std::filesystem::exists(sandbox_.partial_record()));
  EXPECT_EQ(sandbox_.PackageRanges(), "-\n");
  EXPECT_TRUE(launcher->Running()) << "the window stays, showing the failure";
}

}  // namespace
