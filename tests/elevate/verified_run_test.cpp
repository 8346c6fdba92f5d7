// The elevation helper as root, asked on behalf of another account: it starts only a copy that passed
// the gate, with a clean environment, and removes the copy after; everything else starts nothing and
// ends with the refusal status.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "install/elevation_request.h"
#include "net/file_digest.h"
#include "support/child_process.h"
#include "support/require.h"
#include "support/signing_key.h"
#include "support/stranger.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::GiveToStranger;
using test_support::ReadFile;
using test_support::WriteFile;

// Each test gets its own launcher folder, installer and result files. The file at ran_ is the
// evidence that the installer was started: it exists only if the script ran, so tests of refused
// requests check that it is absent.
class VerifiedRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_UNLESS(test_support::CanActAsStranger()) << "needs root to run the helper for another account";
    fs::create_directory(app_);
    // Status 3 is neither success nor the helper's general failure status 1, so seeing it come
    // back shows that the installer itself ended the run.
    WriteInstaller(3);
  }

  // The stranger's installer: it records its own path, its arguments and its environment, and ends with
  // status.
  void WriteInstaller(int status) {
    // The script writes $0 first and then one argument per line, so the first line of the file
    // tells which copy was run. The paths stand in single quotes for the shell.
    WriteFile(installer_, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + ran_ + "'\nenv > '" + env_ + "'\nexit " +
                              std::to_string(status) + "\n");
    ::chmod(installer_.c_str(), 0600);
    // Ownership by the stranger is part of what makes the request acceptable: the same file owned
    // by root is refused in the cases below.
    GiveToStranger(installer_);
  }

  // The helper's request for the installer at path, with its real digest.
  install::ElevationRequest Request(const std::string& path) const {
    install::ElevationRequest request;
    request.installer = path;
    // The digest is taken from installer_ as it is now, not from path, so WriteInstaller has to
    // come before this call and a different path needs its digest set separately.
    request.announced.hash_code = net::GetFileMd5(installer_);
    request.launcher_folder = app_;
    // The first installer argument repeats the launcher folder; the helper refuses a request in
    // which the two differ.
    request.installer_args = {app_, "0", "1", "1", "VantikoLauncher-test", "0", "1", "0"};
    return request;
  }

  // Runs the helper (a copy in the launcher folder, as the package installs it) for the stranger, with
  // the helper's arguments and the environment given; its exit status.
  int RunHelper(const std::vector<std::string>& args, std::map<std::string, std::string> env = {},
                const std::string& helper = "VantikoElevate") {
    // Whichever build is asked for, the copy gets the same name in app_, because the launcher
    // folder in a request must be the one the helper runs from. Overwriting lets one test run the
    // helper many times and switch builds.
    fs::copy_file(fs::path(TEST_BIN_DIR) / helper, app_ + "/VantikoElevate", fs::copy_options::overwrite_existing);
    // pkexec sets this variable to the id of the calling user. It is assigned after the caller's
    // map is taken, so it replaces a value given there.
    env["PKEXEC_UID"] = std::to_string(test_support::kStrangerId);
    std::vector<std::string> command = {app_ + "/VantikoElevate"};
    command.insert(command.end(), args.begin(), args.end());
    test_support::ChildProcess child(command, env, temp_ / "helper.out", "/");
    // The wait takes a limit because a helper that blocked, for example on opening a FIFO without
    // a writer, would otherwise hold up the tests.
    return child.Wait(test_support::kHangGuard);
  }

  int RunHelper(const install::ElevationRequest& request, const std::string& helper = "VantikoElevate") {
    return RunHelper(install::ElevationArguments(request), {}, helper);
  }

  // Declared first because the paths below are built from it.
  test_support::TempFolder temp_;
  const std::string app_ = temp_ / "app";
  const std::string installer_ = temp_ / "Vantiko_tempsoftware_installer";
  const std::string ran_ = temp_ / "installer-ran";
  const std::string env_ = temp_ / "installer-env";
};

TEST_F(VerifiedRunTest, AVerifiedCopyRunsWithTheInstallersArgumentsAndStatusAndIsRemovedAfter) {
  const install::ElevationRequest request = Request(installer_);
  // The helper hands on the installer's own exit status.
  EXPECT_EQ(RunHelper(request), 3) << ReadFile(temp_ / "helper.out");
  const std::string ran = ReadFile(ran_);
  // The first line is the script's $0, the path of the copy that ran rather than of the stranger's
  // file.
  const std::string copy = ran.substr(0, ran.find('\n'));
  EXPECT_TRUE(copy.starts_with("/var/tmp/vantiko-elevate-")) << ran;
  EXPECT_TRUE(copy.ends_with("/Vantiko_tempsoftware_installer")) << ran;
  std::string args;
  for (const std::string& arg : request.installer_args) args += arg + "\n";
  // Skipping the path and its line break leaves exactly the arguments, so an added, dropped or
  // reordered one fails the comparison.
  EXPECT_EQ(ran.substr(copy.size() + 1), args);
  // The folder made for the copy has to go as well, not just the file in it.
  EXPECT_FALSE(fs::exists(fs::path(copy).parent_path()));
}

TEST_F(VerifiedRunTest, TheInstallerGetsACleanEnvironment) {
  // The variables differ in what must become of them: a plain LANG is kept, PATH is replaced by a
  // fixed list, and the rest are dropped, among them an LC_ALL whose value is a path instead of a
  // locale name.
  EXPECT_EQ(RunHelper(install::ElevationArguments(Request(installer_)), {{"LD_PRELOAD", temp_ / "planted.so"},
                                                                         {"VANTIKO_PEER_LOG", temp_ / "log"},
                                                                         {"PATH", temp_.path().string()},
                                                                         {"LANG", "zh_CN.UTF-8"},
                                                                         {"LC_ALL", "../../tmp/planted"},
                                                                         {"IFS", "x"}}),
            3)
      << ReadFile(temp_ / "helper.out");
  const std::string env = ReadFile(env_);
  // The leading line break ties the match to the start of a line, so a longer name that ends in
  // LANG does not count.
  EXPECT_NE(env.find("\nLANG=zh_CN.UTF-8\n"), std::string::npos) << env;
  EXPECT_NE(env.find("PATH=/usr/sbin:/usr/bin:/sbin:/bin\n"), std::string::npos) << env;
  // The installer still learns for which account it was started.
  EXPECT_NE(env.find("PKEXEC_UID=" + std::to_string(test_support::kStrangerId) + "\n"), std::string::npos) << env;
  for (const char* name : {"LD_PRELOAD=", "VANTIKO_PEER_LOG=", "LC_ALL=", "IFS="})
    EXPECT_EQ(env.find(name), std::string::npos) << name << " in " << env;
}

// Requests that must start nothing.
struct RefusedCase {
  // The name also becomes part of the test's name, where GoogleTest accepts only letters, digits
  // and underscores.
  const char* name;
  // Spoils the request (or the file it names) for the test's folder; returns the helper's arguments when
  // they are not the request's.
  std::function<std::vector<std::string>(const fs::path& folder, install::ElevationRequest&)> spoil;
};

// GoogleTest finds this function by argument lookup and uses it to print the parameter; without it
// a failure would show the struct's raw bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedRequestTest : public VerifiedRunTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedRequestTest, StartsNothing) {
  install::ElevationRequest request = Request(installer_);
  // The request is complete and acceptable up to here, so whatever spoil changes is the one reason
  // for the refusal. It has to run before the arguments are built, since it edits the request in
  // place.
  const std::vector<std::string> args = GetParam().spoil(temp_.path(), request);
  // An empty list means that the case changed only the request or its file, and the arguments are
  // made from that.
  EXPECT_EQ(RunHelper(args.empty() ? install::ElevationArguments(request) : args), install::kElevationRejected)
      << ReadFile(temp_ / "helper.out");
  EXPECT_FALSE(fs::exists(ran_));
}

using Args = std::vector<std::string>;

INSTANTIATE_TEST_SUITE_P(Cases, RefusedRequestTest,
                         ::testing::Values(RefusedCase{"WrongDigest",
                                                       [](const fs::path&, install::ElevationRequest& r) {
                                                         // The digest has the right form, 32 hex digits, but
                                                         // is not that of the file.
                                                         r.announced.hash_code = "0123456789abcdef0123456789abcdef";
                                                         return Args();
                                                       }},
                                           RefusedCase{"Symlink",
                                                       [](const fs::path& folder, install::ElevationRequest& r) {
                                                         // The link leads to the genuine installer, whose
                                                         // digest matches, so being a link is all that is
                                                         // wrong.
                                                         fs::create_symlink(r.installer, folder / "link");
                                                         r.installer = folder / "link";
                                                         GiveToStranger(r.installer);
                                                         return Args();
                                                       }},
                                           RefusedCase{"Fifo",
                                                       [](const fs::path& folder, install::ElevationRequest& r) {
                                                         // Opening a FIFO for reading normally waits for a
                                                         // writer, and none comes here. The helper must
                                                         // refuse it without getting stuck.
                                                         r.installer = folder / "fifo";
                                                         ::mkfifo(r.installer.c_str(), 0600);
                                                         GiveToStranger(r.installer);
                                                         return Args();
                                                       }},
                                           RefusedCase{"AnotherAccountsFile",
                                                       [](const fs::path&, install::ElevationRequest& r) {
                                                         ::lchown(r.installer.c_str(), 0, 0);
                                                         // The file now belongs to root, while the request is
                                                         // made for the stranger.
                                                         return Args();
                                                       }},
                                           RefusedCase{"FileOthersCanWrite",
                                                       [](const fs::path&, install::ElevationRequest& r) {
                                                         ::chmod(r.installer.c_str(), 0666);
                                                         // Mode 0666 lets other accounts change the content,
                                                         // even though the owner and the digest are right.
                                                         return Args();
                                                       }},
                                           RefusedCase{"AFolderOtherThanTheHelpersOwn",
                                                       [](const fs::path& folder, install::ElevationRequest& r) {
                                                         // Both places change together so that they still
                                                         // agree with each other; what remains wrong is that
                                                         // the helper does not lie in that folder.
                                                         r.launcher_folder = r.installer_args[0] = folder.string();
                                                         return Args();
                                                       }},
                                           RefusedCase{"InstallerNotGivenTheFolder",
                                                       [](const fs::path&, install::ElevationRequest& r) {
                                                         // Here the launcher folder is right and only the
                                                         // installer's argument names another one.
                                                         r.installer_args[0] = "/etc";
                                                         return Args();
                                                       }},
                                           RefusedCase{"NoDigest",
                                                       [](const fs::path&, install::ElevationRequest& r) {
                                                         Args args = install::ElevationArguments(r);
                                                         // The third and fourth arguments are cut from the
                                                         // finished list, so this case depends on the order
                                                         // in which ElevationArguments writes them.
                                                         args.erase(args.begin() + 2, args.begin() + 4);
                                                         return args;
                                                       }}),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(VerifiedRunTest, AnInstallerEndingWithTheRefusalStatusIsReportedAsAFailure) {
  WriteInstaller(install::kElevationRejected);
  // The installer did run, so its status is turned into 1. That keeps kElevationRejected for the
  // cases in which nothing was started.
  EXPECT_EQ(RunHelper(Request(installer_)), 1);
  EXPECT_TRUE(fs::exists(ran_));
}

// The helper built with the tests' keys runs an installer only with a signed statement that holds: the
// same gate as the launcher's, with the statement's members as options and a copy never longer than
// the signed size.
TEST_F(VerifiedRunTest, WithKeysOnlyAStatementThatHoldsRuns) {
  struct Case {
    const char* name;
    test_support::ReleaseToSign release;
    // Applied after signing, so a change to a signed member makes the request differ from its
    // statement.
    std::function<void(install::ElevationRequest&)> change;
    bool runs;
  };
  const std::string longer = temp_ / "longer";
  const std::string newer = test_support::NewerVersionCode();
  // One more than the signed version. It serves as a raised version the signature does not cover,
  // and as a floor that a correctly signed release fails to reach.
  const std::string above = std::to_string(std::stoul(newer) + 1);
  const std::string older = std::to_string(std::stoul(test_support::BuildVersionCode()) - 1);
  // Each refused case departs from the first one in a single respect. Some break the match with
  // the signature, such as the size, where 120 would become 1201. Others keep a valid signature
  // and fail on expiry, the floor or the helper's version. The floor "x" is no number, so the
  // helper's own version is used and the newer release passes.
  const Case cases[] = {
      {"as signed", {newer}, [](install::ElevationRequest&) {}, true},
      {"by the next key",
       {newer, true, 30, test_support::kTestNextSigningKeyPem},
       [](install::ElevationRequest&) {},
       true},
      {"by a third key",
       {newer, true, 30, test_support::kThirdSigningKeyPem},
       [](install::ElevationRequest&) {},
       false},
      {"unsigned", {newer}, [](install::ElevationRequest& r) { r.announced.signature.clear(); }, false},
      {"a raised version", {newer}, [&](install::ElevationRequest& r) { r.announced.version_code = above; }, false},
      {"the forced flag flipped", {newer}, [](install::ElevationRequest& r) { r.announced.forced = "0"; }, false},
      {"another size", {newer}, [](install::ElevationRequest& r) { r.announced.size += "1"; }, false},
      {"expired", {newer, true, -1}, [](install::ElevationRequest&) {}, false},
      {"below the floor", {newer}, [&](install::ElevationRequest& r) { r.floor = above; }, false},
      {"below the helper's own version", {older}, [](install::ElevationRequest&) {}, false},
      {"a garbage floor is the helper's own", {newer}, [](install::ElevationRequest& r) { r.floor = "x"; }, true},
      {"longer than signed",
       {newer},
       [&](install::ElevationRequest& r) {
         // The installer's own bytes and one more, with its digest: only the signed size tells it.
         WriteFile(longer, ReadFile(installer_) + "#");
         ::chmod(longer.c_str(), 0600);
         // The owner and the mode must be acceptable here too, or the file would be refused for
         // them and the size would not be tested.
         GiveToStranger(longer);
         r.installer = longer;
         r.announced.hash_code = net::GetFileMd5(longer);
       },
       false},
  };
  for (const Case& c : cases) {
    // A passing case leaves this file behind, and the next refused case would then seem to have
    // run.
    fs::remove(ran_);
    install::ElevationRequest request = Request(installer_);
    const test_support::SignedMembers members = test_support::SignRelease(installer_, c.release);
    // Without this check a failure to sign would let the refused cases pass for the wrong reason.
    ASSERT_FALSE(members.signature.empty()) << c.name;
    // The signature comes with one enclosing character at each end, which the request must not
    // contain: five characters in all leave the three in the middle.
    request.announced.signature = members.signature.substr(1, members.signature.size() - 2);
    request.announced.version_code = c.release.version_code;
    request.announced.size = members.size;
    request.announced.forced = "1";
    request.announced.expires = members.expires;
    // It comes last so that the values set above do not undo the change.
    c.change(request);
    EXPECT_EQ(RunHelper(request, "VantikoElevateSigned"), c.runs ? 3 : install::kElevationRejected)
        << c.name << ": " << ReadFile(temp_ / "helper.out");
    // The status alone is not enough: the file shows whether the installer was really started.
    EXPECT_EQ(fs::exists(ran_), c.runs) << c.name;
  }
  // The build without keys ignores the members.
  install::ElevationRequest request = Request(installer_);
  request.announced.signature = "not a signature";
  request.announced.size = "1";
  // The default helper name puts the build without keys back in place of the signed one. The
  // digest still matches, so the installer runs in spite of the bad signature and size.
  EXPECT_EQ(RunHelper(request), 3);
}

}  // namespace
