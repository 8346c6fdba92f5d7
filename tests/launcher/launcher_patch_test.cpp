// The patch path of an update, as a real launcher process against the update server: the installer
// made from a patch against the one left in the update cache (only the patch crosses the wire), and
// every way the patch path can fail falling back to the full download in the same run, unreported.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "launcher_sandbox.h"

namespace {

using launcher_test::ReadFile;
using launcher_test::Sandbox;
using launcher_test::WriteFile;
using namespace std::chrono_literals;

constexpr char kPackage[] = "VantikoInstaller";
constexpr char kPatch[] = "installer.patch";
constexpr char kQuickInstall[] = R"({"Name":"InstallSilence","Style":3,"Param":0})"
                                 "\n";

// A zstd frame that states a content size of 1 TiB (and holds one empty last block): its header alone
// asks for more than any installer may be.
std::string HugeFrame() {
  std::string frame = "\x28\xB5\x2F\xFD";  // magic number, little-endian
  frame += '\xC0';                         // 8-byte content size, a window descriptor, no checksum
  frame += '\x00';                         // window: 1 KiB
  for (int i = 0; i < 8; ++i) frame += static_cast<char>(i == 5 ? 0x01 : 0x00);  // 2^40
  frame += std::string("\x01\x00\x00", 3);                                       // last block, raw, empty
  return frame;
}

class LauncherPatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(sandbox_.root() / "script.txt", kQuickInstall);
    sandbox_.SetEnv("VANTIKO_INSTALLER_SCRIPT", (sandbox_.root() / "script.txt").string());
    package_ = ReadFile(sandbox_.packages_dir() / kPackage);
    // The release before: a block changed, one inserted, the end cut short.
    base_ = package_;
    base_.replace(base_.size() / 3, 4096, std::string(4096, 'x'));
    base_.insert(base_.size() / 2, std::string(1000, 'y'));
    base_.resize(base_.size() - 2000);
    WriteFile(sandbox_.root() / "base", base_);
    WriteFile(sandbox_.root() / "other", package_ + "another release");
  }

  // vantiko_patch's patch from the file named `from` in root() to the file `to` (the package unless
  // given), served as kPatch.
  void MakePatch(const std::string& from, const std::filesystem::path& to) {
    const test_support::ProgramOutcome made = test_support::RunProgram(
        {std::string(TEST_BIN_DIR) + "/vantiko_patch", "make", (sandbox_.root() / from).string(), to.string(),
         (sandbox_.packages_dir() / kPatch).string(), "--level", "3"});
    ASSERT_EQ(made.status, 0) << made.output;
  }
  std::string PatchEntry(const std::string& md5, size_t from_size) const {
    return R"({"From":")" + md5 + R"(","FromSize":)" + std::to_string(from_size) + R"(,"URL":")" +
           sandbox_.package_url(kPatch) + R"(","Size":)" +
           std::to_string(std::filesystem::file_size(sandbox_.packages_dir() / kPatch)) + "}";
  }
  std::string AnswerWithPatches(const std::string& entries) const {
    const std::string answer = sandbox_.Answer(test_support::NewerVersionCode(), kPackage, true);
    return answer.substr(0, answer.size() - 2) + R"(,"Patches":[)" + entries + "]}}";
  }
  // The cached installer the launcher finds: the release before, mode 0600 unless given.
  void PlantBase(mode_t mode = 0600) {
    std::filesystem::remove(sandbox_.installer_cache());
    WriteFile(sandbox_.installer_cache(), base_);
    ::chmod(sandbox_.installer_cache().c_str(), mode);
  }
  // The packages asked for, one file name a line, in order.
  std::string Requested() const {
    std::istringstream lines(ReadFile(sandbox_.request_log()));
    std::string names;
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with("/packages/")) names += line.substr(10, line.find(' ') - 10) + "\n";
    return names;
  }

  Sandbox sandbox_;
  std::string package_;
  std::string base_;
};

// Every row: the installer that runs has the package's bytes, nothing is reported and nothing of the
// patch path is left in the cache; what crossed the wire and what the patch stage said differ.
TEST_F(LauncherPatchTest, APatchIsUsedWhenItFitsAndEveryFailureFallsBackToTheFullDownload) {
  const std::string base_md5 = Sandbox::Md5Of(sandbox_.root() / "base");
  const std::string full = std::string(kPackage) + "\n";
  const std::string patch_then_full = std::string(kPatch) + "\n" + full;
  struct Case {
    const char* name;
    std::string patch_from;  // the file in root() the served patch starts from ("": HugeFrame)
    std::string patch_to;    // the file it makes ("": the package)
    std::string entries;     // of "Patches"; "-": no such member
    std::vector<std::string> faults;
    mode_t base_mode;  // 0: no cached installer
    std::string requested;
    std::string said;  // the patch stage's diagnostic line ("": none)
  };
  const std::string other = (sandbox_.root() / "other").string();
  const std::string patch_fault = std::string(":/packages/") + kPatch;
  const Case cases[] = {
      {"the patch fits", "base", "", "fits", {}, 0600, std::string(kPatch) + "\n", "patch: applied"},
      {"no Patches member", "base", "", "-", {}, 0600, full, ""},
      {"no cached installer", "base", "", "fits", {}, 0, full, "patch: no listed base in the cache"},
      {"no entry fits", "base", "", "other", {}, 0600, full, "patch: no listed base in the cache"},
      {"base digest differs", "base", "", "md5", {}, 0600, full, "patch: no listed base in the cache"},
      {"base size differs", "base", "", "size", {}, 0600, full, "patch: no listed base in the cache"},
      {"cached installer not private", "base", "", "fits", {}, 0666, full, "patch: no listed base in the cache"},
      {"patch 404", "base", "", "fits", {"404" + patch_fault}, 0600, patch_then_full, "patch: download failed"},
      {"corrupt patch", "base", "", "fits", {}, 0600, patch_then_full, "patch: corrupt"},
      {"result too large", "", "", "fits", {}, 0600, patch_then_full, "patch: result too large"},
      {"result fails the gate", "base", other, "fits", {}, 0600, patch_then_full, "patch: applied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.patch_from.empty())
      WriteFile(sandbox_.packages_dir() / kPatch, HugeFrame());
    else
      MakePatch(c.patch_from,
                c.patch_to.empty() ? sandbox_.packages_dir() / kPackage : std::filesystem::path(c.patch_to));
    if (std::string(c.name) == "corrupt patch") {
      std::string patch = ReadFile(sandbox_.packages_dir() / kPatch);
      patch[patch.size() / 2] ^= 0x55;
      WriteFile(sandbox_.packages_dir() / kPatch, patch);
    }
    std::string entries;
    if (c.entries == "fits") entries = PatchEntry(base_md5, base_.size());
    if (c.entries == "other") entries = PatchEntry(Sandbox::Md5Of(other), package_.size() + 15);
    if (c.entries == "md5") entries = PatchEntry(Sandbox::Md5Of(other), base_.size());
    if (c.entries == "size") entries = PatchEntry(base_md5, base_.size() + 1);
    // A list whose entries do not fit comes first: the first that fits is used.
    if (c.entries == "fits") entries = PatchEntry(Sandbox::Md5Of(other), base_.size()) + "," + entries;
    std::filesystem::remove(sandbox_.installer_cache());
    if (c.base_mode != 0) PlantBase(c.base_mode);
    for (const auto& file : {sandbox_.request_log(), sandbox_.peer_log(), sandbox_.launcher_output()})
      std::filesystem::remove(file);

    sandbox_.StartServer(c.entries == "-" ? sandbox_.Answer(test_support::NewerVersionCode(), kPackage, true)
                                          : AnswerWithPatches(entries),
                         c.faults);
    auto launcher = sandbox_.StartLauncher();
    EXPECT_EQ(launcher->Wait(30s), 0) << sandbox_.LauncherOutput();
    EXPECT_NE(launcher_test::RecordedChannel(sandbox_.PeerLog()), "") << "the installer ran";
    EXPECT_TRUE(ReadFile(sandbox_.installer_cache()) == package_) << "the installer has the package's bytes";
    EXPECT_EQ(sandbox_.Stats(), "") << "no failure was reported";
    EXPECT_EQ(Requested(), c.requested);
    const std::string output = sandbox_.LauncherOutput();
    if (c.said.empty())
      EXPECT_EQ(output.find("patch:"), std::string::npos) << output;
    else
      EXPECT_NE(output.find(c.said), std::string::npos) << output;
    for (const char* left : {"Vantiko_patch", "Vantiko_patched_installer"})
      EXPECT_FALSE(std::filesystem::exists(sandbox_.cache_dir() / left)) << left;
  }
}

// The base's digest is kept beside it: a later update trusts the record while the file is unchanged,
// and reads the file again once it changed.
TEST_F(LauncherPatchTest, TheBaseDigestIsKeptUntilTheFileChanges) {
  MakePatch("base", sandbox_.packages_dir() / kPackage);
  const std::filesystem::path record = sandbox_.cache_dir() / "Vantiko_installer_md5.txt";
  PlantBase();
  sandbox_.StartServer(AnswerWithPatches(PatchEntry(Sandbox::Md5Of(sandbox_.root() / "base"), base_.size())));
  auto first = sandbox_.StartLauncher();
  ASSERT_EQ(first->Wait(30s), 0) << sandbox_.LauncherOutput();
  // The installer that passed the gate is the next update's base: its digest is kept at once.
  const std::string kept = ReadFile(record);
  ASSERT_NE(kept.find("md5=" + Sandbox::Md5Of(sandbox_.packages_dir() / kPackage)), std::string::npos) << kept;

  // The same file once more, with a record that says another digest: the record is believed, so the
  // patch is not used.
  PlantBase();
  struct stat st {};
  ASSERT_EQ(::stat(sandbox_.installer_cache().c_str(), &st), 0);
  auto stale = [&](const std::string& md5) {
    std::ostringstream text;
    text << "dev=" << st.st_dev << "\nino=" << st.st_ino << "\nsize=" << st.st_size
         << "\nmtime=" << st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec << "\nmd5=" << md5 << "\n";
    return text.str();
  };
  WriteFile(record, stale("0123456789abcdef0123456789abcdef"));
  ::chmod(record.c_str(), 0600);
  std::filesystem::remove(sandbox_.launcher_output());
  auto second = sandbox_.StartLauncher();
  ASSERT_EQ(second->Wait(30s), 0) << sandbox_.LauncherOutput();
  EXPECT_NE(sandbox_.LauncherOutput().find("patch: no listed base in the cache"), std::string::npos)
      << "the record spared reading the file";

  // The file changed since the record was made: its digest is read again and the patch fits.
  PlantBase();
  std::filesystem::remove(sandbox_.launcher_output());
  auto third = sandbox_.StartLauncher();
  ASSERT_EQ(third->Wait(30s), 0) << sandbox_.LauncherOutput();
  EXPECT_NE(sandbox_.LauncherOutput().find("patch: applied"), std::string::npos) << sandbox_.LauncherOutput();
}

}  // namespace
