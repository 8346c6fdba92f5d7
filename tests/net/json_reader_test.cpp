/*
 * Pins down how net::CJsonReader parses a text, walks into it and reports what it finds. Member
 * and Element step down to nested values, and the path gathered on the way ends up in the error
 * texts, which are compared in full. The getters fill an output variable and return whether they
 * did; a value of the wrong type throws instead. ReadObject and ReadArray build on them by calling
 * ReadFields of a record, here Note and Holder, so getter errors inside a record come out through
 * them.
 */
#include "net/json_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Turns a thrown std::runtime_error into its text. Other exception types pass through and fail the
// test, and an action that does not throw gives a text that matches none of the expected messages.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "(no error)";
}

struct Note {
  uint32_t id = 0;
  std::string text;
  // The results of the getters are ignored, so a member that is absent or null leaves the field
  // with what it held before.
  void ReadFields(net::CJsonReader& node) {
    node.GetUint("id", id);
    node.GetString("text", text);
  }
};

struct Holder {
  int32_t n = 0;
  std::vector<Note> notes;
  // n is read before notes, so a node that is no object fails at n; the errors expected for
  // one-element arrays name that member.
  void ReadFields(net::CJsonReader& node) {
    node.GetInt("n", n);
    node.ReadArray("notes", notes);
  }
};

TEST(JsonReaderParse, AcceptsOneValueWithBlanksAndRejectsEverythingElse) {
  // The last text is accepted because reading stops at the NUL; the s suffix keeps that NUL and
  // the bytes after it in the string.
  for (const std::string& text : {" {} "s, "\t\r\n{}\n"s, "[1,2]"s, "\"x\""s, "{}\0 trailing"s}) {
    EXPECT_NO_THROW(net::CJsonReader reader(text)) << text;
  }
  for (const std::string text :
       {"", "   ", "{}{}", "{}x", "{'a':1}", "{\"a\":1,}", "[NaN]", "// c\n{}", "{\"a\":Infinity}", "[1 2]"}) {
    EXPECT_THROW(net::CJsonReader reader(text), std::runtime_error) << text;
  }
}

TEST(JsonReaderParse, ErrorMessageHasTheWholeTextAndAnExcerptOf32BytesFromTheErrorOffset) {
  const std::string at0 = "x" + std::string(60, 'a');
  // The x at offset 0 cannot start a value, so the excerpt is the first 32 of the 61 bytes.
  EXPECT_EQ(ErrorOf([&] { net::CJsonReader r(at0); }), "Parse json string [" + at0 + "] fail. " + at0.substr(0, 32));
  // The error of {"abcdefg":xy...} is at the x, offset 11: the excerpt is still 32 bytes long.
  const std::string at11 = "{\"abcdefg\":x" + std::string(80, 'y');
  EXPECT_EQ(ErrorOf([&] { net::CJsonReader r(at11); }),
            "Parse json string [" + at11 + "] fail. x" + std::string(31, 'y'));
  // Near the end the excerpt runs to the end; the text stops at a NUL byte.
  EXPECT_EQ(ErrorOf([] { net::CJsonReader r("{\"a\":}\0{}"s); }), "Parse json string [{\"a\":}] fail. }");
  EXPECT_EQ(ErrorOf([] { net::CJsonReader r(""); }), "Parse json string [] fail. ");
}

TEST(JsonReaderParse, DeepNestingIsAnErrorOrAValueButNeverACrash) {
  // 1 << 20 is 1048576 levels, enough to exhaust an ordinary stack if each level took a nested
  // call. The balanced text must parse; the one left open below must throw.
  const std::string deep = std::string(1 << 20, '[') + std::string(1 << 20, ']');
  EXPECT_NO_THROW(net::CJsonReader reader(deep));
  EXPECT_THROW(net::CJsonReader reader(std::string(1 << 20, '[')), std::runtime_error);
}

TEST(JsonReaderGetters, TypedValuesAndTheirErrorsWithContext) {
  net::CJsonReader root(R"({"s":"text","t":true,"f":false,"one":1,"zero":0,"neg":-5,"big":4294967295,
      "over":4294967296,"imax":2147483647,"imaxp1":2147483648,"imin":-2147483648,"dbl":1.0,"strtrue":"true",
      "nul":"a\u0000b","null":null,"dup":1,"dup":2,"obj":{"in":{"deep":"x"}},"arr":[{"v":"w"}]})");
  std::string s;
  bool b = false;
  int32_t i = 7;
  uint32_t u = 7;
  EXPECT_TRUE(root.GetString("s", s));
  EXPECT_EQ(s, "text");
  // The value is a, NUL, b, and only the part before the NUL arrives.
  EXPECT_TRUE(root.GetString("nul", s));
  EXPECT_EQ(s, "a");
  for (const auto& [name, expected] : std::vector<std::pair<const char*, bool>>{
           {"t", true}, {"f", false}, {"one", true}, {"zero", false}, {"neg", true}, {"big", true}}) {
    // Starts from the opposite value, so a getter that returns true without storing anything is
    // caught.
    b = !expected;
    EXPECT_TRUE(root.GetBool(name, b)) << name;
    EXPECT_EQ(b, expected) << name;
  }
  EXPECT_TRUE(root.GetInt("imax", i));
  EXPECT_EQ(i, 2147483647);
  EXPECT_TRUE(root.GetInt("imin", i));
  EXPECT_EQ(i, INT32_MIN);
  EXPECT_TRUE(root.GetUint("big", u));
  EXPECT_EQ(u, 4294967295u);
  EXPECT_TRUE(root.GetInt("dup", i));
  EXPECT_EQ(i, 1) << "the first of duplicate members counts";

  // Absent and null leave the output alone.
  s = "kept";
  i = 42;
  EXPECT_FALSE(root.GetString("missing", s));
  EXPECT_FALSE(root.GetString("null", s));
  EXPECT_FALSE(root.GetInt("null", i));
  EXPECT_EQ(s, "kept");
  EXPECT_EQ(i, 42);

  // A getter's error is the failed check followed by the path in brackets, with the requested name
  // as its last part. The two Element errors carry no path. Asking for a member of a string fails
  // the object check, not the lookup.
  const std::vector<std::pair<std::function<void()>, std::string>> errors = {
      {[&] { root.GetString("one", s); }, "IsString()[one]"},
      {[&] { root.GetBool("strtrue", b); }, "wish bool, but not bool or int[strtrue]"},
      {[&] { root.GetBool("dbl", b); }, "wish bool, but not bool or int[dbl]"},
      {[&] { root.GetInt("imaxp1", i); }, "data_.f.flags & kIntFlag[imaxp1]"},
      {[&] { root.GetInt("dbl", i); }, "data_.f.flags & kIntFlag[dbl]"},
      {[&] { root.GetInt("s", i); }, "data_.f.flags & kIntFlag[s]"},
      {[&] { root.GetUint("neg", u); }, "data_.f.flags & kUintFlag[neg]"},
      {[&] { root.GetUint("over", u); }, "data_.f.flags & kUintFlag[over]"},
      {[&] { root.Member("obj")->Member("in")->GetInt("deep", i); }, "data_.f.flags & kIntFlag[obj.in.deep]"},
      {[&] { root.Member("obj")->GetString("in", s); }, "IsString()[obj.in]"},
      {[&] { root.Member("s")->GetString("x", s); }, "IsObject()[s.x]"},
      {[&] { root.Member("arr")->Element(0).GetInt("v", i); }, "data_.f.flags & kIntFlag[arr[0].v]"},
      {[&] { root.Member("arr")->Element(1); }, "index < data_.a.size"},
      {[&] { root.Member("obj")->Element(0); }, "Out of index"},
  };
  for (const auto& [action, text] : errors) EXPECT_EQ(ErrorOf(action), text);
  // u still holds the value read from big, although neg and over were tried on it since.
  EXPECT_EQ(u, 4294967295u) << "a failed getter stores nothing";
}

TEST(JsonReaderGetters, ErrorOnAnArrayRootHasAnEmptyPath) {
  net::CJsonReader root("[1]");
  std::string s;
  // The root adds nothing to the path, so the brackets hold just the name, without a leading dot.
  EXPECT_EQ(ErrorOf([&] { root.GetString("a", s); }), "IsObject()[a]");
}

TEST(JsonReaderPath, NamesAndIndexesFromTheRootDown) {
  net::CJsonReader root(R"({"data":{"ReleaseNote":[{},{"x":[[{}]]}]}})");
  EXPECT_EQ(root.Path(), "");
  auto data = root.Member("data");
  EXPECT_EQ(data->Path(), "data");
  auto notes = data->Member("ReleaseNote");
  EXPECT_EQ(notes->Path(), "data.ReleaseNote");
  EXPECT_EQ(notes->Element(0).Path(), "data.ReleaseNote[0]");
  auto second = notes->Element(1);
  EXPECT_EQ(second.Member("x")->Element(0).Path(), "data.ReleaseNote[1].x[0]");
  // A null name stays on the same value and adds nothing to the path; the ReadObject calls with
  // nullptr below read the root itself this way.
  EXPECT_EQ(data->Member(nullptr)->Path(), "data");
  EXPECT_FALSE(root.Member("absent").has_value());
}

TEST(JsonReaderRecords, ReadObjectAndReadArrayRules) {
  {
    net::CJsonReader root(R"({"n":3,"notes":[{"id":1,"text":"a"},{"id":2},[1,2],{"id":null,"text":"d"}]})");
    Holder h;
    // Nine entries against four in the text: the list must shrink to four, while the entry at
    // index 2 exists beforehand to be marked.
    h.notes.resize(9);
    h.notes[2].id = 99;  // kept entries are read over; an entry met as a two-element array keeps its value
    EXPECT_TRUE(root.ReadObject(nullptr, h));
    EXPECT_EQ(h.n, 3);
    ASSERT_EQ(h.notes.size(), 4u);
    EXPECT_EQ(h.notes[0].text, "a");
    EXPECT_EQ(h.notes[1].id, 2u);
    EXPECT_EQ(h.notes[2].id, 99u);
    EXPECT_EQ(h.notes[3].text, "d");
  }
  {
    Holder h;
    h.notes.resize(2);
    EXPECT_TRUE(net::CJsonReader(R"({"notes":{"id":1}})").ReadObject(nullptr, h));
    EXPECT_TRUE(h.notes.empty()) << "an object where an array belongs empties the list";
    h.notes.resize(2);
    EXPECT_TRUE(net::CJsonReader(R"({"notes":"x"})").ReadObject(nullptr, h));
    EXPECT_TRUE(h.notes.empty());
    h.notes.resize(2);
    EXPECT_TRUE(net::CJsonReader(R"({"notes":null})").ReadObject(nullptr, h));
    EXPECT_EQ(h.notes.size(), 2u) << "null keeps the list";
  }
  {
    Holder h;
    h.n = 5;
    net::CJsonReader two(R"([{"n":1},{"n":2}])");
    // An array of two is not read as a record: the result is false and n stays 5.
    EXPECT_FALSE(two.ReadObject(nullptr, h));
    EXPECT_EQ(h.n, 5);
    net::CJsonReader one(R"([{"n":1}])");
    // An array of one element does reach ReadFields, where the first getter finds no object and
    // throws. With the array under h, the path becomes h.n.
    EXPECT_EQ(ErrorOf([&] { one.ReadObject(nullptr, h); }), "IsObject()[n]");
    net::CJsonReader nested(R"({"h":[{"n":1}]})");
    EXPECT_EQ(ErrorOf([&] { nested.ReadObject("h", h); }), "IsObject()[h.n]");
    net::CJsonReader bad_note(R"({"notes":[{"id":-1}]})");
    // -1 does not fit the unsigned id, and the error leaves both ReadArray and ReadObject with the
    // full path of the entry.
    EXPECT_EQ(ErrorOf([&] { bad_note.ReadObject(nullptr, h); }), "data_.f.flags & kUintFlag[notes[0].id]");
  }
}

}  // namespace
