// The pieces of the crash dump writer that decide things: the file name from the time, reading the
// maps text, the module list, UTF-16 names and build ids.

#include <stdio.h>
#include <time.h>

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/dump_file_name.h"
#include "app/elf_build_id.h"
#include "app/proc_maps.h"
#include "app/utf16_text.h"
#include "support/child_process.h"

namespace {

using test_support::ProgramOutcome;
using test_support::RunProgram;

// The result is built from the buffer up to its terminator, so FormatDumpFileName must end the
// text with a zero inside kDumpFileNameSize bytes.
std::string Name(int64_t seconds, unsigned number = 1) {
  char name[app::kDumpFileNameSize];
  app::FormatDumpFileName(seconds, number, name);
  return name;
}

// The cases sit where calendar arithmetic changes course: -1 needs division that rounds down,
// since rounding toward zero would put it on 1970-01-01; 951868799 is the last second of a leap
// day in a century year; 253402300800 makes the year five digits long, so the name has no fixed
// length.
TEST(DumpFileName, FormatsTheCalendarTime) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "1970-01-01 00-00-00.dmp"},
      {-1, "1969-12-31 23-59-59.dmp"},
      {1616076309, "2021-03-18 14-05-09.dmp"},
      {951868799, "2000-02-29 23-59-59.dmp"},
      {253402300799, "9999-12-31 23-59-59.dmp"},
      {253402300800, "10000-01-01 00-00-00.dmp"},
      {-62135596800, "0001-01-01 00-00-00.dmp"},
  };
  for (const auto& [seconds, name] : cases) EXPECT_EQ(Name(seconds), name) << seconds;
  // The extremes must neither overflow nor run past the buffer.
  EXPECT_EQ(Name(INT64_MIN).substr(0, 1), "-");
  // size() leaves out the terminator, so only a strictly smaller size shows that the terminator
  // fits too.
  EXPECT_LT(Name(INT64_MAX).size(), app::kDumpFileNameSize);
  EXPECT_LT(Name(INT64_MIN, app::kMaxDumpFileNumber).size(), app::kDumpFileNameSize);
}

// Later dumps of one second are numbered; the number never grows past the last one.
TEST(DumpFileName, NumbersLaterDumpsOfTheSameSecond) {
  // Numbers 0 and 1 both give the plain name, suffixes begin at _2, and 1000 is held at _99, which
  // keeps the length bounded.
  const std::pair<unsigned, const char*> cases[] = {
      {0, "2021-03-18 14-05-09.dmp"},     {1, "2021-03-18 14-05-09.dmp"},     {2, "2021-03-18 14-05-09_2.dmp"},
      {10, "2021-03-18 14-05-09_10.dmp"}, {99, "2021-03-18 14-05-09_99.dmp"}, {1000, "2021-03-18 14-05-09_99.dmp"},
  };
  for (const auto& [number, name] : cases) EXPECT_EQ(Name(1616076309, number), name) << number;
}

// The range runs from 1900-01-01 up to 2100-01-01, about 47,000 steps. ASSERT ends the test at the
// first difference instead of reporting thousands with one cause.
TEST(DumpFileName, AgreesWithStrftimeOverTwoCenturies) {
  // Steps of a little over 37 hours reach every hour of the day and every day of the year.
  for (int64_t seconds = -2208988800; seconds < 4102444800; seconds += 133337) {
    const time_t when = static_cast<time_t>(seconds);
    tm utc{};
    ASSERT_NE(::gmtime_r(&when, &utc), nullptr);
    char expected[64];
    std::strftime(expected, sizeof(expected), "%Y-%m-%d %H-%M-%S.dmp", &utc);
    ASSERT_EQ(Name(seconds), expected) << seconds;
  }
}

TEST(ParseMapsLine, ReadsWellFormedLinesAndRefusesOthers) {
  app::MapsEntry entry;
  ASSERT_TRUE(app::ParseMapsLine("55d0a000-55d0b000 r-xp 00001000 fd:01 1234   /opt/my apps/bin (deleted)", &entry));
  EXPECT_EQ(entry.start, 0x55d0a000u);
  EXPECT_EQ(entry.end, 0x55d0b000u);
  EXPECT_EQ(entry.offset, 0x1000u);
  EXPECT_TRUE(entry.readable);
  EXPECT_EQ(entry.path, "/opt/my apps/bin (deleted)");

  // The same entry is parsed into again, so a field left unset by the second line would still show
  // the first line's readable flag and path.
  ASSERT_TRUE(app::ParseMapsLine("7ffc0000-7ffc1000 ---p 00000000 00:00 0", &entry));
  EXPECT_FALSE(entry.readable);
  EXPECT_EQ(entry.path, "");

  // In order: nothing at all, no end address, an end before the start, an empty range, missing
  // fields, a missing inode, a character that is not a hex digit, and an end of 17 hex digits,
  // which does not fit 64 bits.
  for (std::string_view bad : {"", "7ffc0000 r--p 00000000 00:00 0", "2000-1000 r--p 00000000 00:00 0",
                               "1000-1000 r--p 00000000 00:00 0", "1000-2000 r--p", "1000-2000 r--p 0 00:00",
                               "x1000-2000 r--p 00000000 00:00 0", "1000-12345678901234567 r--p 0 00:00 0"}) {
    EXPECT_FALSE(app::ParseMapsLine(bad, &entry)) << bad;
  }
}

// The last line has no line break, so the text also checks that parsing does not depend on one.
// data.bin is neither mapped from offset 0 nor executable, and the gaps at 0x5000, 0x7000 and
// 0xb000 belong to no mapping.
constexpr std::string_view kMaps =
    "1000-2000 r--p 00000000 08:01 11 /bin/app\n"
    "2000-3000 r-xp 00001000 08:01 11 /bin/app\n"
    "3000-4000 rw-p 00002000 08:01 11 /bin/app\n"
    "4000-5000 rw-p 00000000 00:00 0\n"
    "garbage line\n"
    "6000-7000 r--p 00003000 08:01 12 /lib/data.bin\n"
    "8000-9000 r--p 00000000 08:01 13 /lib/libc.so.6\n"
    "9000-a000 ---p 00001000 08:01 13 /lib/libc.so.6\n"
    "a000-b000 r-xp 00002000 08:01 13 /lib/libc.so.6\n"
    "c000-d000 r-xp 00000000 00:00 0 [vdso]\n"
    "e000-f000 rw-p 00000000 00:00 0 [stack]";

TEST(CollectModules, GroupsTheMappingsOfEachFile) {
  app::ModuleRange modules[4];
  ASSERT_EQ(app::CollectModules(kMaps, modules, 4), 2u);
  EXPECT_EQ(modules[0].base, 0x1000u);
  // The module ends with its last named mapping; the anonymous one that adjoins it at 0x4000 is
  // not counted.
  EXPECT_EQ(modules[0].end, 0x4000u);
  EXPECT_EQ(modules[0].path, "/bin/app");
  EXPECT_EQ(modules[1].base, 0x8000u);
  // The unreadable mapping at 0x9000 does not split the module: its range runs through to the end
  // of the third mapping.
  EXPECT_EQ(modules[1].end, 0xb000u);
  EXPECT_EQ(modules[1].path, "/lib/libc.so.6");
  // A full table keeps the first modules and stops.
  EXPECT_EQ(app::CollectModules(kMaps, modules, 1), 1u);
  EXPECT_EQ(modules[0].path, "/bin/app");
  EXPECT_EQ(app::CollectModules("", modules, 4), 0u);
}

TEST(MapsQueries, FindMappingsAndReadableRanges) {
  app::MapsEntry entry;
  ASSERT_TRUE(app::FindMapping(kMaps, 0xe800, &entry));
  EXPECT_EQ(entry.path, "[stack]");
  // 0x5000 is the end address of the anonymous mapping, and ends are exclusive.
  EXPECT_FALSE(app::FindMapping(kMaps, 0x5000, &entry));

  EXPECT_TRUE(app::IsReadableRange(kMaps, 0x1800, 0x2000));         // across two adjacent mappings
  // The range ends at 0x5800; the mappings up to 0x5000 are readable, so only the missing part
  // decides.
  EXPECT_FALSE(app::IsReadableRange(kMaps, 0x3800, 0x2000));        // runs into the gap at 0x5000
  EXPECT_FALSE(app::IsReadableRange(kMaps, 0x9000, 0x10));          // not readable
  // UINT64_MAX - 4 plus 0x10 wraps to 0xb, a small end address that a plain comparison would
  // accept.
  EXPECT_FALSE(app::IsReadableRange(kMaps, UINT64_MAX - 4, 0x10));  // wraps around
}

TEST(Utf8ToUtf16, ConvertsAndReplacesInvalidBytes) {
  // One U+FFFD stands for each rejected byte, not for each sequence, so the two-byte overlong form
  // gives two. The literal with \xFF is split because the b after it would otherwise be read as a
  // further hex digit.
  const std::pair<std::string_view, std::u16string_view> cases[] = {
      {"/lib/a.so", u"/lib/a.so"},
      {"/h/é/用户", u"/h/é/用户"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"a\xFF"
       "b",
       u"a\uFFFDb"},
      {"\xC0\x80", u"\uFFFD\uFFFD"},            // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // surrogate
      {"\xE7\x94", u"\uFFFD\uFFFD"},            // cut short
  };
  for (const auto& [in, out] : cases) {
    char16_t buffer[32];
    EXPECT_EQ(std::u16string_view(buffer, app::Utf8ToUtf16(in, buffer, 32)), out) << in;
  }
  // A character that does not fit whole is left out.
  char16_t small[2];
  // The a fills one unit and the emoji needs a surrogate pair, so with one unit left nothing more
  // is written; half a pair would be invalid UTF-16.
  EXPECT_EQ(app::Utf8ToUtf16("a\xF0\x9F\x98\x80", small, 2), 1u);
}

std::string SelfMaps() {
  std::ifstream in("/proc/self/maps");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ReadElfBuildId, MatchesTheBuildIdOfTheFile) {
  const std::string maps = SelfMaps();
  std::array<app::ModuleRange, 256> modules;
  const size_t count = app::CollectModules(maps, modules.data(), modules.size());
  char self[4096];
  // readlink adds no terminator, so each later use of self goes together with length.
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self));
  ASSERT_GT(length, 0);
  const app::ModuleRange* exe = nullptr;
  for (size_t i = 0; i < count; ++i) {
    if (modules[i].path == std::string_view(self, static_cast<size_t>(length))) exe = &modules[i];
  }
  ASSERT_NE(exe, nullptr);

  uint8_t id[64];
  const size_t id_length = app::ReadElfBuildId(maps, exe->base, id, sizeof(id));
  ASSERT_GT(id_length, 0u);
  std::string hex;
  for (size_t i = 0; i < id_length; ++i) {
    // Two digits and the terminator; %02x keeps the leading zero of small bytes, which readelf
    // prints as well.
    char digits[3];
    std::snprintf(digits, sizeof(digits), "%02x", id[i]);
    hex += digits;
  }
  const ProgramOutcome notes = RunProgram({"readelf", "-n", std::string(self, static_cast<size_t>(length))});
  EXPECT_NE(notes.output.find("Build ID: " + hex), std::string::npos) << hex << "\n" << notes.output;

  // Too small a buffer, memory that is no ELF image, and an address that is not mapped give nothing.
  EXPECT_EQ(app::ReadElfBuildId(maps, exe->base, id, id_length - 1), 0u);
  auto plain = std::make_unique<uint64_t[]>(512);
  // The maps are read anew because the allocation may have added memory that the earlier text does
  // not list. The block is zeroed, so it is readable but has no ELF magic.
  EXPECT_EQ(app::ReadElfBuildId(SelfMaps(), reinterpret_cast<uint64_t>(plain.get()), id, sizeof(id)), 0u);
  EXPECT_EQ(app::ReadElfBuildId(maps, 0x1000, id, sizeof(id)), 0u);
}

}  // namespace
