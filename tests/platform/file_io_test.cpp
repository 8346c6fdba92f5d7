// The bounded reader and the atomic writer.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/atomic_write.h"
#include "platform/bounded_read.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using platform::ExistingFile;
using test_support::ReadFile;
using test_support::TempFolder;
using test_support::WriteFile;

// Counts direct entries only, so a file inside a subfolder would not show.
size_t EntryCount(const fs::path& folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(BoundedReadTest, ReadsToTheEndOrTheBoundAcrossPieces) {
  TempFolder temp;
  std::string text(200 * 1024, 'a');
  // The scattered NUL bytes would cut the result short if it were handled as a C string anywhere
  // on the way.
  for (size_t i = 0; i < text.size(); i += 997) text[i] = '\0';
  WriteFile(temp / "file", text);
  // The text has 204800 bytes. A bound of 204801 has to stop at the end of the file, an equal
  // bound must not lose the last byte, and 70000 cuts in the middle.
  EXPECT_EQ(platform::ReadFileUpTo(temp / "file", text.size() + 1), text);
  EXPECT_EQ(platform::ReadFileUpTo(temp / "file", text.size()), text);
  EXPECT_EQ(platform::ReadFileUpTo(temp / "file", 70000), text.substr(0, 70000));
  EXPECT_EQ(platform::ReadFileUpTo(temp / "file", 0), "");
  EXPECT_EQ(platform::ReadFileUpTo(temp / "missing", 10), std::nullopt);
  EXPECT_EQ(platform::ReadFileUpTo(temp.path().string(), 10), std::nullopt);  // a folder cannot be read
}

TEST(BoundedReadTest, AFifoWithoutWriterNeitherBlocksNorFails) {
  TempFolder temp;
  ASSERT_EQ(::mkfifo((temp / "fifo").c_str(), 0600), 0);
  // A plain blocking open of a FIFO for reading waits for a writer. Here the read must meet the
  // end of the data at once, which gives an empty string and not nullopt.
  EXPECT_EQ(platform::ReadFileUpTo(temp / "fifo", 10), "");
}

TEST(AtomicWriteTest, ReplacesOrKeepsWhatIsThereAndLeavesNoTemporaryFile) {
  TempFolder temp;
  const std::string path = temp / "file";
  EXPECT_TRUE(platform::WriteFileAtomically(path, "first", 0640, ExistingFile::kKeep));
  EXPECT_FALSE(platform::WriteFileAtomically(path, "second", 0640, ExistingFile::kKeep));
  EXPECT_EQ(ReadFile(path), "first");
  EXPECT_TRUE(platform::WriteFileAtomically(path, "third", 0600, ExistingFile::kReplace));
  EXPECT_EQ(ReadFile(path), "third");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The replacement brings its own mode: 0600 from the last write, not the 0640 of the file it
  // replaced.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(EntryCount(temp.path()), 1u);
}

TEST(AtomicWriteTest, FailureLeavesNothingBehind) {
  TempFolder temp;
  for (ExistingFile existing : {ExistingFile::kKeep, ExistingFile::kReplace}) {
    EXPECT_FALSE(platform::WriteFileAtomically(temp / "missing/file", "x", 0600, existing));
    EXPECT_FALSE(platform::WriteFileAtomically("", "x", 0600, existing));
    EXPECT_FALSE(platform::WriteFileAtomically(temp / "", "x", 0600, existing));
  }
  // A folder at the path is never replaced by a file.
  fs::create_directory(temp / "folder");
  EXPECT_FALSE(platform::WriteFileAtomically(temp / "folder", "x", 0600, ExistingFile::kReplace));
  // Only the folder made above is left, so none of the seven refused writes added an entry.
  EXPECT_EQ(EntryCount(temp.path()), 1u);
}

}  // namespace
