// The two Desktop Entry shortcuts: made on a fresh data folder, valid for desktop-file-validate, never
// touching a file that exists, made again once deleted, and with the launcher's path quoted in Exec.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/desktop_entry.h"
#include "app/shortcuts.h"
#include "support/child_process.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

using test_support::ProgramOutcome;
using test_support::RunProgram;
using test_support::TempFolder;

// A file that cannot be opened reads as empty text, so a missing shortcut shows up as a difference
// in content.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The parent folder must exist already, as a failed open is not reported. The stream closes on
// return, so callers can set times or read the file straight away.
void WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

std::vector<std::string> FileNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

// temp_ must stay the first member: the paths below are initialised from it, and it is destroyed
// after them. launcher_ ends with a slash, so a program name can be appended directly, and its
// blank makes the quotes in Exec necessary.
class ShortcutsTest : public ::testing::Test {
 protected:
  TempFolder temp_;
  const fs::path data_ = temp_.path() / "share" / "data";  // missing, parents included
  const std::string launcher_ = (temp_.path() / "my launcher").string() + "/";
  const fs::path zarn_ = data_ / "zarnast" / "ZARN.desktop";
  const fs::path vantiko_ = data_ / "Vantikoast" / "Vantiko.desktop";
};

TEST_F(ShortcutsTest, BothAreMadeOnAFreshDataFolderAndAreValid) {
  // The return value counts the shortcuts made by this call, not those that exist.
  EXPECT_EQ(app::CreateShortcutsIn(data_.string(), launcher_), 2);

  // Exec is quoted, while Path takes the same folder as a plain string without quotes.
  const std::string exec = "Exec=\"" + launcher_ + "VantikoLauncher\"\n";
  EXPECT_EQ(ReadFile(zarn_), "[Desktop Entry]\nType=Application\nName=ZARN\nComment=ZARN Assistant\n" + exec +
                                 "Path=" + launcher_ + "\n");
  EXPECT_EQ(ReadFile(vantiko_), "[Desktop Entry]\nType=Application\nName=Vantiko\nComment=Vantiko Assistant\n" + exec +
                                    "Path=" + launcher_ + "\n");
  for (const fs::path& file : {zarn_, vantiko_}) {
    const ProgramOutcome check = RunProgram({"desktop-file-validate", file.string()});
    EXPECT_EQ(check.status, 0) << check.output;
    // The validator can print warnings and still exit with 0, so the output must be empty too.
    EXPECT_EQ(check.output, "");
    EXPECT_EQ(FileNames(file.parent_path()).size(), 1u) << "a temporary file stayed behind";
  }
}

TEST_F(ShortcutsTest, AnExistingEntryIsLeftByteForByte) {
  fs::create_directories(zarn_.parent_path());
  // This differs from what the launcher would write, so even a rewrite that kept the times would
  // be noticed.
  const std::string other = "[Desktop Entry]\nType=Application\nName=ZARN\nExec=/elsewhere/ZARN\n";
  WriteFile(zarn_, other);
  // Both times are set far in the past: a write would move the modification time, and a read could
  // move the access time.
  const timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, zarn_.c_str(), old_times, 0), 0);
  // A dangling link counts as existing too: following it would create a file elsewhere.
  fs::create_directories(vantiko_.parent_path());
  fs::create_symlink(temp_.path() / "nowhere", vantiko_);

  EXPECT_EQ(app::CreateShortcutsIn(data_.string(), launcher_), 0);

  struct stat after;
  ASSERT_EQ(::stat(zarn_.c_str(), &after), 0);  // before reading it, which may set its access time
  EXPECT_EQ(after.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(after.st_atim.tv_sec, 1000000000);
  EXPECT_EQ(ReadFile(zarn_), other);
  // is_symlink looks at the link itself, while the exists check after it looks where the link
  // points.
  EXPECT_TRUE(fs::is_symlink(vantiko_));
  EXPECT_FALSE(fs::exists(temp_.path() / "nowhere"));
}

TEST_F(ShortcutsTest, ADeletedEntryComesBackOnTheNextRun) {
  ASSERT_EQ(app::CreateShortcutsIn(data_.string(), launcher_), 2);
  const std::string made = ReadFile(vantiko_);
  fs::remove(vantiko_);
  // Only the deleted entry is counted; the other one is still there and is skipped.
  EXPECT_EQ(app::CreateShortcutsIn(data_.string(), launcher_), 1);
  EXPECT_EQ(ReadFile(vantiko_), made);
  EXPECT_EQ(app::CreateShortcutsIn(data_.string(), launcher_), 0);
}

TEST_F(ShortcutsTest, NothingIsMadeWithoutADataFolder) {
  const fs::path before = fs::current_path();
  // With an empty data folder, a path built from it could turn out relative. Working inside the
  // empty temporary folder makes such a stray file visible to the count at the end.
  fs::current_path(temp_.path());
  EXPECT_EQ(app::CreateShortcutsIn("", launcher_), 0);
  EXPECT_EQ(app::CreateShortcutsIn(data_.string(), ""), 0);
  // The old folder is restored before temp_ is removed. The checks above are EXPECT, not ASSERT,
  // so this line is reached even when one fails.
  fs::current_path(before);
  EXPECT_EQ(FileNames(temp_.path()).size(), 0u);
}

struct ExecCase {
  const char* program;
  const char* exec;  // as it stands in the file
};

// Two layers of escaping apply in turn: a\b becomes a\\b for the quotes and then a\\\\b as a
// string value. A tab needs only the second layer and ends up as \t, and a percent sign is doubled
// because a single one starts a field code.
TEST(DesktopExecValue, QuotesAndEscapesThePath) {
  const ExecCase cases[] = {
      {"/opt/v/VantikoLauncher", R"("/opt/v/VantikoLauncher")"},
      {"/home/a b/my apps/VantikoLauncher", R"("/home/a b/my apps/VantikoLauncher")"},
      // Escaped for the quotes, then that backslash escaped again as a string value: "\\$" for "$".
      {"/x/\"q\"/L", R"("/x/\\"q\\"/L")"},
      {"/x/$HOME/`id`/L", R"("/x/\\$HOME/\\`id\\`/L")"},
      // So a backslash takes four.
      {"/x/a\\b/L", R"("/x/a\\\\b/L")"},
      {"/x/100%u/L", R"("/x/100%%u/L")"},
      {"/x/tab\there/L", R"("/x/tab\there/L")"},
      {"/x/用户/L", R"("/x/用户/L")"},
  };
  for (const ExecCase& c : cases) EXPECT_EQ(app::DesktopExecValue(c.program), c.exec) << c.program;
}

TEST(EscapeDesktopString, EscapesLineBreaksBackslashesAndALeadingBlank) {
  // Only the leading blank becomes \s; the one between a and b stays as it is.
  EXPECT_EQ(app::EscapeDesktopString(" a b\\c\nd\re"), R"(\sa b\\c\nd\re)");
  EXPECT_EQ(app::EscapeDesktopString(""), "");
}

TEST_F(ShortcutsTest, AnAwkwardLauncherFolderStillGivesValidFiles) {
  // The folder name combines the characters that need care in either layer, so the validator
  // judges them together in a real file.
  const std::string awkward = (temp_.path() / "a \"b\" $c `d` 100% e\\f 用户").string() + "/";
  ASSERT_EQ(app::CreateShortcutsIn(data_.string(), awkward), 2);
  const ProgramOutcome check = RunProgram({"desktop-file-validate", zarn_.string()});
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(check.output, "");
}

}  // namespace
