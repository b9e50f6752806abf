// Tests of ordavo-box: box files are written through the real store in a
// temporary folder, then dumped and checked in-process; one test runs the
// built executable.
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <map>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "adapters/adapters.h"
#include "boxtool.h"
#include "json.h"
#include "store/backup/backup.h"
#include "store/frame.h"
#include "store/journal.h"
#include "store/store.h"

namespace ordavo::boxtool {
namespace {

namespace fs = std::filesystem;
using store::Key;
using store::Value;

// What one run of the tool gave back, in-process or as an executable. The status starts at -1,
// which no test expects, so a result never filled in cannot pass for success.
struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Calls the tool's `run` in this process, without a shell. The two streams are kept apart because
// many tests assert that one of them stayed empty while the other carried the message.
Result runTool(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  Result r;
  r.status = run(args, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

// A final newline does not add an empty last line: "a\nb\n" gives two entries and "" gives none,
// so the size of the result can be compared with the number of lines the tool printed.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Opened in binary so that zero bytes and newlines come through unchanged. A file that cannot be
// opened also reads as "", so comparing with "" does not by itself show that the file exists.
std::string fileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole content. The stream is a temporary, closed at the end of the statement, so
// the bytes can be read back by the very next call.
void writeFile(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Takes ints so that values above 127 such as 0xf8 can be written in braces without a cast each; a
// zero byte is kept like the others, which a plain string literal would end at.
std::string bytesOf(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// A sound frame (length, body, CRC-32) around hand-made key and value bytes.
std::string frameOf(const std::string& body) {
  // Four bytes, lowest first: 14 becomes 0E 00 00 00. The top byte needs no mask, since shifting
  // 32 unsigned bits right by 24 leaves just eight.
  const auto le = [](std::uint32_t v) {
    return bytesOf({int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF), int(v >> 24)});
  };
  // The length counts the whole frame, its own four bytes and the four of the checksum included,
  // hence the 8: a body of 6 bytes gives a length of 14.
  std::string f = le(static_cast<std::uint32_t>(body.size() + 8)) + body;
  // The checksum runs over the length field and the body together, so it can be taken only once
  // the length stands in front. Leaving the length out would make each frame built here fail its
  // checksum before its body was looked at.
  return f + le(store::crc32Of(reinterpret_cast<const std::uint8_t*>(f.data()), f.size()));
}

// The names in a folder, to show nothing was created or removed.
std::vector<std::string> listing(const fs::path& dir) {
  // Names of the direct entries, subfolders among them. They are sorted because a directory
  // iterator promises no order, and two listings of an unchanged folder must compare equal.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Gives each test a temporary folder of its own and helpers that fill it through the real store.
// The helpers close the store before they return: the tool refuses folders whose boxes are held,
// and the tests change file bytes directly afterwards.
class BoxToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ordavo-box-test-XXXXXX").string();
    // mkdtemp creates the folder and writes its final name over the X's, so it needs a writable
    // string, and `dir_` may take the name only after the call. A failed ASSERT in SetUp keeps the
    // test body from running.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  // Backups, copies and second data folders of the tests are placed below `dir_`, so this one call
  // removes them too.
  void TearDown() override { fs::remove_all(dir_); }

  // Writes a box through the store, with the real record adapters, and
  // closes it so its lock is gone.
  fs::path writeBox(const std::string& name, const std::function<void(store::Box&)>& fill,
                    bool rawRecords = false) {
    // The store lives for this call only. The path to return is built before the store is
    // destroyed, and the box is closed by the time the caller has the path.
    store::Store s(dir_.string(), [](const std::string&) {});
    // Adapters go in before the box is opened, because a box that already holds a record of an
    // unregistered type cannot be decoded. The raw adapters write a record's field list in the
    // order given, which the real ones would not let a test choose.
    if (rawRecords) registerRawRecordAdapters(s.registry());
    else registerRecordAdapters(s.registry());
    store::Box& box = s.openBox(name);
    box.setSync(false);
    fill(box);
    return box.path();
  }

  // Works on any path the dump command takes, a journal as well as a box file.
  Result dump(const fs::path& file) { return runTool({"dump", file.string()}); }

  // The box "damaged" holding keys 1, 2 and 3, its file then changed by
  // `damage` into `bytes`; key 3's frame lies from `thirdAt` to `end`.
  fs::path writeDamaged(const std::function<void(std::string&)>& damage, std::uint64_t& thirdAt,
                        std::uint64_t& end, std::string& bytes) {
    // The tests call this once per case in the same folder, so the box may still hold what the
    // last case left. Clearing it first gives each case the same three keys. The offsets are
    // measured while filling, not computed, so they hold whatever lies in front of the frames.
    fs::path file = writeBox("damaged", [&](store::Box& b) {
      b.clear();
      b.put(Key(1), Value("one"));
      b.put(Key(2), Value("two"));
      // Frames are appended, so the size before a put is the offset at which its frame begins, and
      // the size after it is where the frame ends.
      thirdAt = b.fileSize();
      b.put(Key(3), Value("three"));
      end = b.fileSize();
    });
    // Read only after `writeBox` has closed the store. The damaged content is also handed back, so
    // that the caller can show later that no command changed the file.
    bytes = fileBytes(file);
    damage(bytes);
    writeFile(file, bytes);
    return file;
  }

  // Absolute path of the test's folder, set in SetUp.
  fs::path dir_;
};

// ---- JSON forms ----

TEST_F(BoxToolTest, EveryValueKindHasItsJsonForm) {
  // JSON has no literal for NaN or the infinities, so the cases below expect them as quoted words
  // inside the same {"real": ...} wrapper as ordinary reals, in lists as well.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    Value value;
    std::string json;
  };
  // A case's position is its key and also its line in the dump, so cases can be added anywhere but
  // none may be skipped when writing. The wrappers keep kinds apart that would look alike: 3.0 is
  // {"real": 3}, not {"int": 3}. Negative zero keeps its sign, and a map is a list of pairs
  // because its keys need not be texts.
  const std::vector<Case> cases = {
      {"null", Value(), "null"},
      {"true", Value(true), "true"},
      {"false", Value(false), "false"},
      {"text", Value("Sara \"S\""), R"("Sara \"S\"")"},
      {"negative int", Value(-42), R"({"int": -42})"},
      {"int beyond 32 bits", Value(std::int64_t{1} << 53), R"({"int": 9007199254740992})"},
      {"real", Value(0.1), R"({"real": 0.1})"},
      {"whole real", Value(3.0), R"({"real": 3})"},
      {"large real", Value(1e300), R"({"real": 1e+300})"},
      {"negative zero", Value(-0.0), R"({"real": -0})"},
      {"NaN", Value(nan), R"({"real": "NaN"})"},
      {"infinity", Value(inf), R"({"real": "Infinity"})"},
      {"minus infinity", Value(-inf), R"({"real": "-Infinity"})"},
      {"bytes", Value(store::Bytes{0, 1, 255}), R"({"bytes": [0, 1, 255]})"},
      {"int list", Value(store::IntList{1, -2}), R"({"intList": [1, -2]})"},
      {"empty int list", Value(store::IntList{}), R"({"intList": []})"},
      {"real list", Value(store::RealList{1.5, nan, -inf}),
       R"({"realList": [1.5, "NaN", "-Infinity"]})"},
      {"bool list", Value(store::BoolList{true, false}), R"({"boolList": [true, false]})"},
      {"text list", Value(store::TextList{"a", "b\n"}), R"({"textList": ["a", "b\n"]})"},
      {"nested list", Value(store::List{Value(1), Value("x"), Value(), Value(store::List{true})}),
       R"({"list": [{"int": 1}, "x", null, {"list": [true]}]})"},
      {"map keeps stored order and key kinds",
       Value(store::Map{{Value("z"), Value(1)}, {Value(2), Value("two")}, {Value("a"), Value()}}),
       R"({"map": [["z", {"int": 1}], [{"int": 2}, "two"], ["a", null]]})"},
      {"date-time", Value(store::DateTime{1700000000123, true}),
       R"({"dateTime": 1700000000123, "utc": true})"},
      {"local date-time", Value(store::DateTime{-1, false}), R"({"dateTime": -1, "utc": false})"},
      {"date-time without zone", Value(store::DateTimeNoTz{86400000}),
       R"({"dateTimeNoTz": 86400000})"},
      {"big integer", Value(store::BigInt{"-123456789012345678901234567890"}),
       R"({"bigInt": "-123456789012345678901234567890"})"},
  };
  // Integer keys are dumped in rising order, so case i comes out on line i without any sorting
  // here.
  fs::path file = writeBox("kinds", [&](store::Box& b) {
    for (std::size_t i = 0; i < cases.size(); ++i) b.put(Key(std::uint32_t(i)), cases[i].value);
  });

  Result r = dump(file);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> lines = linesOf(r.out);
  // Must stop the test when it fails: the loop below indexes `lines` by case number and would read
  // past its end if a line were missing.
  ASSERT_EQ(lines.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    // The whole line is compared, spacing included. Case 1, for example, must be exactly {"key":
    // 1, "value": true}.
    EXPECT_EQ(lines[i], "{\"key\": " + std::to_string(i) + ", \"value\": " + cases[i].json + "}");
  }
}

// Bytes that are not UTF-8 become U+FFFD, counted as follows: a sequence that starts well but
// breaks off is replaced once, and bytes that could not start or continue one are replaced singly.
// So E4 BD before "x" gives one mark. E0 80 AF gives three, since E0 must be followed by A0 or
// higher, which leaves each of the three bytes invalid by itself.
TEST(JsonString, EscapesAndRepairsText) {
  struct Case {
    const char* name;
    std::string text;
    std::string json;
  };
  // In the stray byte case the literal is split as "a\xff" "b" because b is a hex digit: unsplit,
  // the escape would swallow it. The control characters go through `bytesOf` because a literal
  // would end at its zero byte. F4 8F BF BF is U+10FFFF and passes unchanged, while F4 90 80 80,
  // the next code point, does not.
  const std::vector<Case> cases = {
      {"plain", "abc", R"("abc")"},
      {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")"},
      {"short escapes", "\n\t\r\b\f", R"("\n\t\r\b\f")"},
      {"other control characters", bytesOf({0x00, 0x01, 0x1f}), R"("\u0000\u0001\u001f")"},
      {"slash and DEL stay", "/\x7f", "\"/\x7f\""},
      {"UTF-8 passes through", "é你😀", "\"é你😀\""},
      {"stray byte", "a\xff" "b", R"("a\ufffdb")"},
      {"lone continuation byte", "\x80", R"("\ufffd")"},
      {"sequence cut short mid-text", "\xe4\xbd" "x", R"("\ufffdx")"},
      {"sequence cut short at the end", "\xf0\x9f\x98", R"("\ufffd")"},
      {"overlong slash", "\xc0\xaf", R"("\ufffd\ufffd")"},
      {"overlong three-byte form", "\xe0\x80\xaf", R"("\ufffd\ufffd\ufffd")"},
      {"surrogate", "\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
      {"highest code point", "\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(jsonString(c.text), c.json);
  }
}

// ---- Keys ----

TEST_F(BoxToolTest, KeysComeIntegersFirstThenTextsInUtf16Order) {
  // In UTF-16, U+1F600 is the pair D83D DE00, and D83D is below FF61, so it comes first. In UTF-8
  // it starts with F0, above the EF of U+FF61, so sorting plain bytes would swap the last two
  // keys. The integer 10 and the text "10" are two different keys, and both must appear.
  fs::path file = writeBox("keys", [](store::Box& b) {
    // Written out of order; U+FF61 sorts after U+1F600 in UTF-8 bytes but
    // before it in UTF-16 code units, as the box orders keys.
    for (Key k : {Key("b"), Key("\xef\xbd\xa1"), Key(std::uint32_t{10}), Key("a"),
                  Key("\xf0\x9f\x98\x80"), Key(std::uint32_t{4294967295u}), Key("10"),
                  Key(std::uint32_t{2}), Key("B")}) {
      b.put(k, Value(true));
    }
  });
  Result r = dump(file);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> keys;
  for (const std::string& line : linesOf(r.out)) {
    // Each value is true, so whatever lies between the fixed start and this suffix is the key as
    // JSON.
    const std::string suffix = ", \"value\": true}";
    // Checked before cutting, since the subtraction below would wrap around on a line shorter than
    // both parts.
    ASSERT_TRUE(line.starts_with("{\"key\": ") && line.ends_with(suffix)) << line;
    // The start is 8 characters and the suffix 16, so {"key": 2, "value": true}, 25 characters
    // long, leaves the single character 2. Texts keep their quotes, which is how "10" stays apart
    // from 10 in the expected list.
    keys.push_back(line.substr(8, line.size() - 8 - suffix.size()));
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"2", "10", "4294967295", R"("10")", R"("B")",
                                            R"("a")", R"("b")", "\"\xf0\x9f\x98\x80\"",
                                            "\"\xef\xbd\xa1\""}));
}

TEST_F(BoxToolTest, ShowsOnlyTheLatestValueOfLiveKeys) {
  // Seven frames are written, yet two lines are expected. Key 1 shows its second value, "gone" is
  // left out altogether instead of being shown as null, and key 3 is live again because its last
  // frame is a put that follows the deletion.
  fs::path file = writeBox("history", [](store::Box& b) {
    b.put(Key(1), Value("old"));
    b.put(Key(1), Value("new"));
    b.put(Key("gone"), Value(1));
    b.deleteKey(Key("gone"));
    b.put(Key(3), Value("first"));
    b.deleteKey(Key(3));
    b.put(Key(3), Value("back"));
  });
  Result r = dump(file);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"key\": 1, \"value\": \"new\"}\n"
            "{\"key\": 3, \"value\": \"back\"}\n");
}

// ---- Records ----

TEST_F(BoxToolTest, RecordShowsItsTypeAndFieldsAsStored) {
  // One field is deliberately visible by its absence: nothing here sets field 9, and the dump
  // shows it as null instead of leaving it out. The teachers come out as a general "list", not as
  // a "textList", because the dump shows what is stored.
  Student s;
  s.name = "Sara";
  s.phone = "0100";
  s.parrentPhone = "0111";
  s.stage = "3";
  s.parrentJob = "eng";
  s.branch = "north";
  s.teachers = {"Ali"};
  s.assignDate = "2024-01-02";
  s.cardId = "C7";
  s.delayed = true;
  s.delayedAmount = "50";
  fs::path file = writeBox("students", [&](store::Box& b) { b.put(Key(0), Value::of(s)); });

  Result r = dump(file);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            R"({"key": 0, "value": {"record": "Student", "typeId": 1, "fields": [)"
            R"([0, "Sara"], [1, "0100"], [2, "0111"], [3, "3"], [4, "eng"], [5, "north"], )"
            R"([6, {"list": ["Ali"]}], [7, "2024-01-02"], [8, "C7"], [9, null], [10, true], )"
            R"([11, "50"]]}})"
            "\n");

  // The same fields stored last-to-first are shown last-to-first, not sorted.
  BoxContents read = readBox(rawRegistry(), fileBytes(file));
  // Read with the raw registry, the record is a plain list of numbered fields and not a `Student`.
  // The dereference copies it, so reversing the fields leaves the contents just read as they were.
  RawRecord reversed = *read.live.at(Key(0)).record<RawRecord>();
  std::reverse(reversed.fields.begin(), reversed.fields.end());
  // The last argument chooses the raw adapters, which the store needs here since the value now
  // holds a `RawRecord`.
  fs::path reversedFile =
      writeBox("reversed", [&](store::Box& b) { b.put(Key(0), Value::of(reversed)); }, true);
  r = dump(reversedFile);
  ASSERT_EQ(r.status, 0) << r.err;
  // Only the two ends of the list are looked for: fields 11, 10 and 9 right after the opening
  // bracket, then 1 and 0 right before the closing ones. A dump sorted by field number would fail
  // both.
  EXPECT_NE(r.out.find(R"("fields": [[11, "50"], [10, true], [9, null], )"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(R"([1, "0100"], [0, "Sara"]]}})"), std::string::npos) << r.out;
}

// ---- Damage ----

// Three keys written through the store; `damage` changes the file as a
// crash or a bad disk might.
struct Damage {
  // Shown by the trace when a case fails.
  const char* name;
  // Edits the file's bytes in memory; `writeDamaged` writes them back.
  std::function<void(std::string& bytes)> apply;
  int keptKeys;     // of 1, 2, 3
  bool atThirdKey;  // damage starts at key 3's frame, else after it
};

TEST_F(BoxToolTest, DamagedTailIsReportedAndLeftAlone) {
  // Each case breaks another check. Cutting 3 bytes leaves a length that points past the end of
  // the file. Flipping a bit of the last byte changes the stored checksum, not the data. Bytes 07
  // 00 are too few for a length field. A length of 2 is below 8, the size of the length and
  // checksum alone.
  const std::vector<Damage> cases = {
      {"last frame cut short", [](std::string& b) { b.resize(b.size() - 3); }, 2, true},
      {"last frame fails its checksum", [](std::string& b) { b.back() ^= 0x01; }, 2, true},
      {"two stray bytes after the last frame", [](std::string& b) { b += bytesOf({7, 0}); }, 3,
       false},
      {"impossible frame length", [](std::string& b) { b += bytesOf({2, 0, 0, 0, 9, 9}); }, 3,
       false},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint64_t thirdAt = 0, end = 0;
    std::string bytes;
    const fs::path file = writeDamaged(c.apply, thirdAt, end, bytes);
    // Taken after the damage is written and before either command runs, so a lock, hint or
    // repaired copy left by the tool would show as a difference.
    const std::vector<std::string> before = listing(dir_);

    Result r = dump(file);
    // Dump succeeds on a damaged tail: the keys before it go to standard output and the damage is
    // told on standard error. It is check that turns the same damage into status 1.
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expected = "{\"key\": 1, \"value\": \"one\"}\n{\"key\": 2, \"value\": \"two\"}\n";
    if (c.keptKeys == 3) expected += "{\"key\": 3, \"value\": \"three\"}\n";
    EXPECT_EQ(r.out, expected);
    // A broken third frame puts the damage at that frame's start, since nothing of it can be used.
    // Stray bytes begin where the last whole frame ends.
    const std::uint64_t damageAt = c.atThirdKey ? thirdAt : end;
    // The space after the number belongs to the search: without it, offset 12 would also be found
    // in 120. The newline in the search on check's output does the same.
    EXPECT_NE(r.err.find("damaged from byte offset " + std::to_string(damageAt) + " "),
              std::string::npos)
        << r.err;

    // Neither command repairs the file or leaves a lock behind.
    Result check = runTool({"check", dir_.string()});
    EXPECT_EQ(check.status, 1) << check.out << check.err;
    EXPECT_NE(check.out.find("damaged from byte " + std::to_string(damageAt) + "\n"),
              std::string::npos)
        << check.out;
    EXPECT_EQ(fileBytes(file), bytes);
    EXPECT_EQ(listing(dir_), before);
  }
}

// check names, under the table, what opening each damaged box cuts off:
// the file, the offset, the bytes and the reason; dump says the same.
TEST_F(BoxToolTest, CheckSaysWhatIsDroppedWhereAndWhy) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> apply;
    bool atThirdKey;
    // The words the tool must give in brackets for this kind of damage.
    const char* reason;
  };
  // The same four kinds of damage as in the test above, here paired with the reason each must be
  // given.
  const std::vector<Case> cases = {
      {"last frame cut short", [](std::string& b) { b.resize(b.size() - 3); }, true, "length past the end"},
      {"last frame fails its checksum", [](std::string& b) { b.back() ^= 0x01; }, true, "checksum mismatch"},
      {"two stray bytes", [](std::string& b) { b += bytesOf({7, 0}); }, false, "frame length cut short"},
      {"impossible frame length", [](std::string& b) { b += bytesOf({2, 0, 0, 0, 9, 9}); }, false,
       "length below the least frame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint64_t thirdAt = 0, end = 0;
    std::string bytes;
    const fs::path file = writeDamaged(c.apply, thirdAt, end, bytes);
    const std::uint64_t at = c.atThirdKey ? thirdAt : end;
    // `bytes` already has the damage in it, so the count is what is really left after the offset:
    // 2 for the two stray bytes, 6 for the impossible length, and for the shortened frame its size
    // less the 3 bytes cut.
    const std::string dropped = std::to_string(bytes.size() - at) + " bytes dropped from byte " +
                                std::to_string(at) + " (" + c.reason + ")";

    Result check = runTool({"check", dir_.string()});
    EXPECT_EQ(check.status, 1);
    // The newline in front makes sure the message starts a line of its own. Check gives the bare
    // file name here, whereas dump, below, gives the path it was called with.
    EXPECT_NE(check.out.find("\nDamage: damaged.kesto: " + dropped + "\n"), std::string::npos) << check.out;
    Result r = dump(file);
    EXPECT_NE(r.err.find(file.string() + ": " + dropped + "\n"), std::string::npos) << r.err;
  }
  // Opening the box for writing cuts off the bad tail left by the last case, so the same folder
  // must then be reported without any damage.
  writeBox("damaged", [&](store::Box& b) { b.put(Key(1), Value("one")); });
  EXPECT_EQ(runTool({"check", dir_.string()}).out.find("Damage:"), std::string::npos);
}

// Damage below what a box's hint says was synced: a frame there that fails
// its checksum is named with its key (opening keeps the frames after it),
// and a file shorter than its hint is told.
TEST_F(BoxToolTest, CheckReportsDamageBelowTheSyncedPoint) {
  // Where the frame of key 2 starts and how many bytes it takes, measured around its put below.
  // Frames 3 to 5 follow it, so this is damage in the middle of the file and not a torn tail.
  std::uint64_t at = 0, length = 0;
  {
    // The store must be closed before the backup and before the file is changed; closing it also
    // leaves the hint that says how far the box was synced.
    store::Store s(dir_.string(), [](const std::string&) {});
    registerRecordAdapters(s.registry());
    s.setHolding("history", store::Box::Holding::Encoded);
    store::Box& box = s.openBox("history");
    for (int i = 1; i <= 5; ++i) {
      if (i == 2) at = box.fileSize();
      box.put(Key(i), Value("day " + std::to_string(i)));
      if (i == 2) length = box.fileSize() - at;
    }
  }
  // A backup of the box before the damage, in a place beside the folder.
  const fs::path place = dir_ / "backups";
  {
    store::TypeRegistry registry;
    registerRecordAdapters(registry);
    // Made while the file is still whole, so that it can later be named as the place where the
    // broken frame survives.
    store::dailyBackup(dir_.string(), place.string(), "2026-03-01", registry, false);
  }
  const fs::path file = dir_ / "history.kesto";
  std::string bytes = fileBytes(file);
  // A frame's last 4 bytes are its checksum, so the sixth from its end is the second-last byte of
  // its body. The length field stays right, and the frames after this one can still be found.
  // Damaging the length instead would test something else.
  bytes[at + length - 6] ^= 0x01;
  writeFile(file, bytes);
  // The frame is named by key, offset and size; the integer key 2 is expected in quotes here,
  // unlike in a dump.
  const std::string frame = "Damage below the synced point: history: the frame of \"2\" at byte " +
                            std::to_string(at) + " (" + std::to_string(length) + " bytes) is damaged (checksum mismatch)";
  Result check = runTool({"check", dir_.string()});
  EXPECT_EQ(check.status, 1);
  // The newline straight after the bracket shows that nothing is said about backups unless a place
  // for them was given.
  EXPECT_NE(check.out.find(frame + "\n"), std::string::npos) << check.out;
  // Given the backup place: the backup still holding it whole, or none.
  check = runTool({"check", dir_.string(), "--backups", place.string()});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find(frame + "; it is still whole in the backup of 2026-03-01\n"), std::string::npos)
      << check.out;
  // The option stands before the folder this time, so both orders are covered. The place named
  // does not exist, and the answer is simply that no backup holds the frame.
  check = runTool({"check", "--backups", (dir_ / "elsewhere").string(), dir_.string()});
  EXPECT_NE(check.out.find(frame + "; no kept backup holds it whole\n"), std::string::npos) << check.out;

  // Cut exactly at a frame boundary: key 1's frame is whole and nothing is torn after it. Only the
  // hint can show that the file was longer, which is what the next message rests on.
  fs::resize_file(file, at);
  // `bytes` kept its size when the bit was flipped, so its size is still the length the hint
  // recorded.
  const std::string shorter = "Damage below the synced point: history.kesto holds " + std::to_string(at) + " of the " +
                              std::to_string(bytes.size()) + " bytes its hint says were synced";
  check = runTool({"check", dir_.string()});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find(shorter + "\n"), std::string::npos) << check.out;
  check = runTool({"check", dir_.string(), "--backups", place.string()});
  EXPECT_NE(check.out.find(shorter + "; it is still whole in the backup of 2026-03-01\n"), std::string::npos)
      << check.out;
}

// Frames whose checksum holds but whose key or value cannot be decoded: the
// box could not open, so the tool fails instead of guessing.
TEST_F(BoxToolTest, UndecodableFrameFailsWithItsOffset) {
  // A sound integer key: type 0, then 7 in four bytes, lowest first. Cases that start with it can
  // fail only because of their value.
  const std::string intKey7 = bytesOf({0, 7, 0, 0, 0});
  struct Case {
    const char* name;
    std::string body;  // key and value bytes
  };
  // A record's tag is 32 plus its type id, so 32 + 50 names an id no adapter is registered for.
  // The text claims 16 bytes and brings one. The integer's eight bytes form the double
  // 7FF8000000000000, a NaN. The last case is a known record type with a field count of 0.
  const std::vector<Case> cases = {
      {"unknown value tag", intKey7 + bytesOf({12})},
      {"unregistered record type", intKey7 + bytesOf({32 + 50, 0})},
      {"text longer than its frame", intKey7 + bytesOf({4, 16, 0, 0, 0, 'a'})},
      {"integer that is not a number",
       intKey7 + bytesOf({1, 0, 0, 0, 0, 0, 0, 0xf8, 0x7f})},
      {"unknown key type", bytesOf({2, 0, 0})},
      {"student with none of its fields", intKey7 + bytesOf({32 + Student::kTypeId, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint64_t badAt = 0;
    fs::path file = writeBox("broken", [&](store::Box& b) {
      b.clear();
      b.put(Key(1), Value("fine"));
      // The size after the sound frame is where the hand-made one will begin, the offset the error
      // must give.
      badAt = b.fileSize();
    });
    // `frameOf` adds a right length and checksum, so the frame is not taken for a torn tail; the
    // failure has to come from decoding its body.
    std::string bytes = fileBytes(file) + frameOf(c.body);
    writeFile(file, bytes);

    Result r = dump(file);
    EXPECT_EQ(r.status, 1);
    // Not even key 1 is printed, although its frame is fine: a dump that fails this way must not
    // look like a complete one.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("frame at byte offset " + std::to_string(badAt) + " cannot be decoded"),
              std::string::npos)
        << r.err;

    Result check = runTool({"check", dir_.string()});
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find("broken.kesto"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("undecodable: "), std::string::npos) << check.out;
    // Neither dump nor check may cut the frame away, as they would lose bytes whose checksum
    // holds.
    EXPECT_EQ(fileBytes(file), bytes);
    fs::remove(file);  // the store would refuse to open it for the next case
  }
}

// ---- check ----

// The table's row for a file, split at whitespace up to its state.
std::vector<std::string> rowOf(const std::string& table, const std::string& file) {
  // Returns the cells of the row, or an empty list when the file has none, so a missing row fails
  // the comparison in the test.
  for (const std::string& line : linesOf(table)) {
    // The space ends the name: "rooms.kesto" must not match a line about "rooms.kestoc" or
    // "rooms.kestoh".
    if (!line.starts_with(file + " ")) continue;
    std::istringstream in(line);
    // Five cells without spaces are the name and four numbers. The state may be several words, so
    // it is taken as the rest of the line once the padding is skipped.
    std::vector<std::string> cells(5);
    for (auto& c : cells) in >> c;
    std::string state;
    std::getline(in >> std::ws, state);
    cells.push_back(state);
    return cells;
  }
  return {};
}

TEST_F(BoxToolTest, CheckReportsEveryBoxFileOfAHealthyFolder) {
  std::uint64_t studentsSize = 0;
  // Opened as "Students" but found below as students.kesto: the file name is in lower case. Four
  // puts and one deletion make 5 frames, and keys 1 and 2 are live, so the row expects 2, 5 and 3.
  // The 3 frames no longer needed are the old value of key 1, the value of key 3 and its deletion.
  writeBox("Students", [&](store::Box& b) {
    b.put(Key(1), Value("a"));
    b.put(Key(1), Value("b"));
    b.put(Key(2), Value("c"));
    b.put(Key(3), Value("d"));
    b.deleteKey(Key(3));
    studentsSize = b.fileSize();
  });
  // A box that was opened but never written: a file of 0 bytes, which must count as healthy and
  // not as damaged.
  writeBox("books", [](store::Box&) {});
  writeFile(dir_ / "notes.txt", "not a box");
  const std::vector<std::string> before = listing(dir_);
  const std::string studentsBytes = fileBytes(dir_ / "students.kesto");

  Result r = runTool({"check", dir_.string()});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_LT(r.out.find("books.kesto"), r.out.find("students.kesto")) << "sorted by name";
  EXPECT_EQ(rowOf(r.out, "books.kesto"),
            (std::vector<std::string>{"books.kesto", "0", "0", "0", "0", "ok"}));
  // The size was taken while the box was open, so this also shows that closing the store added
  // nothing to the file.
  EXPECT_EQ(rowOf(r.out, "students.kesto"),
            (std::vector<std::string>{"students.kesto", "2", "5", "3",
                                      std::to_string(studentsSize), "ok"}));
  EXPECT_EQ(r.out.find("notes.txt"), std::string::npos);
  EXPECT_EQ(r.out.find("compaction"), std::string::npos);
  EXPECT_EQ(fileBytes(dir_ / "students.kesto"), studentsBytes);
  EXPECT_EQ(listing(dir_), before);
}

TEST_F(BoxToolTest, CheckMentionsLeftOverCompactionFiles) {
  writeBox("rooms", [](store::Box& b) { b.put(Key(1), Value(true)); });
  // rooms has its box file beside the left-over and chairs has not. That difference decides the
  // advice expected below: opening discards the first and restores the second.
  writeFile(dir_ / "rooms.kestoc", "partial");
  writeFile(dir_ / "chairs.kestoc", "complete");

  Result r = runTool({"check", dir_.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines = linesOf(r.out);
  // Gives the first line that contains the text, or "" when there is none. Searching in "" finds
  // nothing, so a file left unmentioned fails the test.
  const auto lineWith = [&](const std::string& text) {
    for (const auto& l : lines)
      if (l.find(text) != std::string::npos) return l;
    return std::string();
  };
  EXPECT_NE(lineWith("rooms.kestoc").find("discards"), std::string::npos) << r.out;
  EXPECT_NE(lineWith("chairs.kestoc").find("restores"), std::string::npos) << r.out;
  // Check only tells what opening would do; both files must still be there afterwards.
  EXPECT_TRUE(fs::exists(dir_ / "rooms.kestoc"));
  EXPECT_TRUE(fs::exists(dir_ / "chairs.kestoc"));
}

// ---- Command line ----

TEST_F(BoxToolTest, CommandLineErrors) {
  // A folder without box files and a file where a folder is expected, for the cases in which the
  // path exists but is of the wrong kind.
  fs::create_directories(dir_ / "empty");
  writeFile(dir_ / "plain.kesto", "");
  const std::string missing = (dir_ / "missing.kesto").string();
  // Status 2 stands for a command line that makes no sense and 1 for a sensible one that could not
  // be carried out. A path that does not exist therefore gives 1, and an unknown command given the
  // same path gives 2.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string errHas;  // empty: standard error stays empty
    std::string outHas;  // empty: standard output stays empty
  };
  // An argument that is present but empty is told apart from a missing one: dump alone "needs
  // FILE", while dump with "" says that FILE is empty.
  const std::vector<Case> cases = {
      {{"--help"}, 0, "", "Usage:"},
      {{"dump", "--help"}, 0, "", "Usage:"},
      {{}, 2, "missing command", ""},
      {{"show", missing}, 2, "unknown command 'show'", ""},
      {{"--verbose"}, 2, "unknown option '--verbose'", ""},
      {{"dump"}, 2, "dump needs FILE", ""},
      {{"check"}, 2, "check needs DIR", ""},
      {{"dump", missing, missing}, 2, "takes one FILE", ""},
      {{"dump", "-x"}, 2, "unknown option '-x'", ""},
      {{"dump", ""}, 2, "FILE is empty", ""},
      {{"dump", missing}, 1, "cannot read " + missing + ": No such file", ""},
      {{"dump", dir_.string()}, 1, "is a folder", ""},
      {{"check", (dir_ / "nowhere").string()}, 1, "no such data folder", ""},
      {{"check", (dir_ / "plain.kesto").string()}, 1, "is not a folder", ""},
      {{"check", (dir_ / "empty").string()}, 1, "is not a data folder", ""},
      {{"backup", (dir_ / "empty").string()}, 2, "backup needs DATA_DIR and DEST_DIR", ""},
      {{"restore", "a", "b", "c"}, 2, "restore needs BACKUP_DIR and DATA_DIR", ""},
      {{"backup", "", "b"}, 2, "must not be empty", ""},
      {{"backup", (dir_ / "empty").string(), (dir_ / "b").string()}, 1, "No box files", ""},
  };
  for (const Case& c : cases) {
    // The arguments are quoted in the trace so that an empty one can be seen.
    std::string joined;
    for (const auto& a : c.args) joined += " '" + a + "'";
    SCOPED_TRACE("ordavo-box" + joined);
    Result r = runTool(c.args);
    EXPECT_EQ(r.status, c.status);
    // An empty expectation demands an empty stream, so a message printed on the wrong stream fails
    // as surely as a missing one.
    if (c.errHas.empty()) EXPECT_EQ(r.err, "");
    else EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
    if (c.outHas.empty()) EXPECT_EQ(r.out, "");
    else EXPECT_NE(r.out.find(c.outHas), std::string::npos) << r.out;
  }
}

// ---- backup and restore ----

TEST_F(BoxToolTest, BackupAndRestoreRoundTripAndRefuseAnOpenFolder) {
  const fs::path data = dir_ / "velmora";
  fs::create_directories(data);
  {
    store::Store s(data.string(), [](const std::string&) {});
    registerRecordAdapters(s.registry());
    Student st;
    st.name = "Mona";
    st.phone = "0100";
    s.openBox("students").put(Key("0100"), Value::of(st));
  }
  // Read once the store is closed, so these are the bytes the backup has to reproduce.
  const std::string saved = fileBytes(data / "students.kesto");
  Result r = runTool({"backup", data.string(), (dir_ / "copy").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("the copy checks"), std::string::npos) << r.out;
  EXPECT_EQ(fileBytes(dir_ / "copy" / "students.kesto"), saved);

  {
    // The deletion makes the folder differ from its copy. Without it the restore below would put
    // back what was already there, and the test could not tell whether it did anything.
    store::Store s(data.string(), [](const std::string&) {});
    registerRecordAdapters(s.registry());
    s.openBox("students").deleteKey(Key("0100"));
    // While the program holds the boxes, neither command runs.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"backup", data.string(), (dir_ / "copy2").string()},
             {"restore", (dir_ / "copy").string(), data.string()}}) {
      // Both directions are refused, with the folder in use as the source of the backup and as the
      // target of the restore.
      Result held = runTool(args);
      EXPECT_EQ(held.status, 1);
      EXPECT_NE(held.err.find("close it first"), std::string::npos) << held.err;
    }
    // The refusal comes before the destination folder is created.
    EXPECT_FALSE(fs::exists(dir_ / "copy2"));
  }

  r = runTool({"restore", (dir_ / "copy").string(), data.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(fileBytes(data / "students.kesto"), saved);
  EXPECT_NE(r.out.find("replaced-"), std::string::npos) << r.out;
  // Exactly one folder of replaced files: the restore that succeeded made it, and the one refused
  // earlier left none behind.
  std::size_t asideFolders = 0;
  for (const auto& e : fs::directory_iterator(data)) {
    if (e.path().filename().string().starts_with("replaced-")) ++asideFolders;
  }
  EXPECT_EQ(asideFolders, 1u);
}

// check of a day's backup kept in segments reads every segment its marker
// names, and names each one that is damaged or missing.
TEST_F(BoxToolTest, CheckReadsTheSegmentsOfADailyBackup) {
  const fs::path data = dir_ / "velmora";
  const fs::path place = dir_ / "backups";
  fs::create_directories(data);
  // Each round adds a key to both boxes, closes the store and backs up under that day's date. The
  // second day's backup then consists of the first day's segments plus one with the new frames for
  // each box.
  for (int day = 1; day <= 2; ++day) {
    {
      store::Store s(data.string(), [](const std::string&) {});
      registerRecordAdapters(s.registry());
      s.openBox("students").put(Key("010" + std::to_string(day)), Value(std::string(200, 'm')));
      s.openBox("rooms").put(Key("Room " + std::to_string(day)), Value("free"));
    }
    store::TypeRegistry registry;
    registerRecordAdapters(registry);
    // The store of this round is already closed, as its block has ended.
    store::dailyBackup(data.string(), place.string(), "2026-12-0" + std::to_string(day), registry, false);
  }
  const fs::path backup = place / "2026-12-02";
  Result r = runTool({"check", backup.string()});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("every segment checks"), std::string::npos) << r.out;

  // The first day's segment of the students, a byte of it flipped; the
  // rooms' second segment gone.
  std::string students, rooms;
  // Segments of all days lie together in one folder beside the days' own. A name with "-0-" after
  // the box is the box's first segment, so the rooms segment without it is the one the second day
  // added.
  for (const auto& e : fs::directory_iterator(place / store::kSegmentsFolder)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("students-0-")) students = name;
    if (name.starts_with("rooms-") && !name.starts_with("rooms-0-")) rooms = name;
  }
  // Both must be set before going on: with an empty name the paths below would point at the
  // segments folder itself.
  ASSERT_FALSE(students.empty());
  ASSERT_FALSE(rooms.empty());
  const fs::path damaged = place / store::kSegmentsFolder / students;
  std::string bytes = fileBytes(damaged);
  // One flipped bit leaves the size unchanged, so the damage can be found only by reading the
  // segment's content.
  bytes[bytes.size() - 6] ^= 0x04;
  writeFile(damaged, bytes);
  fs::remove(place / store::kSegmentsFolder / rooms);
  r = runTool({"check", backup.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Damaged segment: students.kesto: the segment " + students), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Damaged segment: rooms.kesto: the segment " + rooms), std::string::npos) << r.out;
  // The damaged and the missing one are counted together, and the first does not stop check from
  // reaching the second.
  EXPECT_NE(r.out.find("2 segments damaged or missing"), std::string::npos) << r.out;
  // The first day's backup holds only the students' damaged one.
  r = runTool({"check", (place / "2026-12-01").string()});
  // The first day shares the damaged students segment, so it fails as well. The missing rooms
  // segment was added a day later, and this day's marker does not name it.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(students), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(rooms), std::string::npos) << r.out;
}

// A program stopped after an action's journal record, before its boxes took
// it: check says so, dump shows the record, backup copies the boxes with it.
TEST_F(BoxToolTest, AJournalLeftByAStoppedProgramIsShownAndAppliedBeforeABackup) {
  const fs::path data = dir_ / "velmora";
  fs::create_directories(data);
  // Copies of the files from both sides of the commit, used below to build the state of a stop in
  // between.
  std::string rooms, total, journal, roomsHint, totalHint;
  {
    store::Store s(data.string(), [](const std::string&) {});
    registerRecordAdapters(s.registry());
    s.openBox("rooms").put(Key("Room 1"), Value("free"));
    s.openBox("total");
    // Brings the boxes and their hints to a settled state with nothing pending, which is then
    // saved as the state before the action.
    s.checkpoint();
    rooms = fileBytes(data / "rooms.kesto");
    total = fileBytes(data / "total.kesto");
    roomsHint = fileBytes(data / "rooms.kestoh");
    totalHint = fileBytes(data / "total.kestoh");
    // Both puts are in one commit, so the journal gets a single record that touches two boxes.
    // That is why check counts 1 action and dump numbers both lines as record 1.
    store::Commit c;
    c.put(s.box("rooms"), Key("Room 1"), Value("Omar"));
    c.put(s.box("total"), Key("15-12-2026"), Value("50"));
    s.commit(std::move(c));
    // Read while the store is still open, since a store that closes normally has no reason to keep
    // its records in the journal.
    journal = fileBytes(data / store::kJournalFileName);
  }
  // As the stop left it: the boxes before the action, its record in the journal,
  // and a second record cut short.
  writeFile(data / "rooms.kesto", rooms);
  writeFile(data / "total.kesto", total);
  // The hints have to go back together with the box files. The ones left by closing would speak of
  // more synced bytes than the older files hold, and check would report that as damage.
  writeFile(data / "rooms.kestoh", roomsHint);  // the hints of the checkpoint
  writeFile(data / "total.kestoh", totalHint);
  // The first 9 bytes of the record are added again behind the whole one. They must be reported as
  // a remainder that starts at the old journal size, and they must not be counted as a second
  // action.
  writeFile(data / store::kJournalFileName, journal + journal.substr(0, 9));

  Result check = runTool({"check", data.string()});
  // A waiting journal is no damage, so the status stays 0 even with the torn remainder behind it.
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_NE(check.out.find("Journal: 1 action not yet in the box files (rooms, total)"), std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("9 bytes from byte offset " + std::to_string(journal.size())), std::string::npos)
      << check.out;
  EXPECT_EQ(fileBytes(data / "rooms.kesto"), rooms) << "check changes nothing";

  Result d = dump(data / store::kJournalFileName);
  ASSERT_EQ(d.status, 0) << d.err;
  // One line per put, in the order of the commit, each with its record number and box.
  EXPECT_EQ(linesOf(d.out), (std::vector<std::string>{
                                R"({"record": 1, "box": "rooms", "key": "Room 1", "value": "Omar"})",
                                R"({"record": 1, "box": "total", "key": "15-12-2026", "value": "50"})"}));
  EXPECT_NE(d.err.find("no whole record"), std::string::npos) << d.err;

  // Here the data folder itself is changed: the journal is first applied to its boxes and emptied,
  // and then the boxes are copied. The copy therefore shows "Omar" and not "free".
  Result r = runTool({"backup", data.string(), (dir_ / "copy").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  Result copied = dump(dir_ / "copy" / "rooms.kesto");
  EXPECT_EQ(linesOf(copied.out), (std::vector<std::string>{R"({"key": "Room 1", "value": "Omar"})"}));
  EXPECT_EQ(fileBytes(data / store::kJournalFileName), "") << "applied and let go";
}

// A journal whose records the box files already hold (a program killed after
// its writes): check counts none of them as missing, and says which box was
// changed since when one was.
TEST_F(BoxToolTest, CheckCountsOnlyTheActionsTheBoxFilesLack) {
  const fs::path data = dir_ / "velmora";
  fs::create_directories(data);
  std::string journal, total;
  {
    store::Store s(data.string(), [](const std::string&) {});
    registerRecordAdapters(s.registry());
    s.openBox("rooms");
    s.openBox("total").put(Key("15-12-2026"), Value("0"));
    s.checkpoint();
    // The file with the value "0" only, put back further down in place of the one that took "50".
    total = fileBytes(data / "total.kesto");
    // Each put outside a commit is an action of its own, so these three and the one on total give
    // the 4 counted below.
    for (int i = 0; i < 3; ++i) s.box("rooms").put(Key("Room " + std::to_string(i)), Value("Omar"));
    s.box("total").put(Key("15-12-2026"), Value("50"));
    journal = fileBytes(data / store::kJournalFileName);
  }
  // The store has closed, and its boxes hold all four changes. Putting the journal back makes it
  // look as if the program was killed right after writing them.
  writeFile(data / store::kJournalFileName, journal);

  Result check = runTool({"check", data.string()});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out.find("not yet in the box files"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("Journal: 4 actions already in the box files"), std::string::npos) << check.out;

  // total put back as it was, with another change of its own since.
  writeFile(data / "total.kesto", total);
  {
    store::TypeRegistry reg;
    // Appends a frame of its own where the journal's frame for total would go, so that one no
    // longer fits. Opening the box directly, without a store, leaves the journal untouched, and
    // the box closes again at the end of the statement.
    store::Box::open("total", data.string(), reg, [](const std::string&) {})->put(Key("16-12-2026"), Value("5"));
  }
  check = runTool({"check", data.string()});
  // The four actions are now divided: the three on rooms are still found in their file, and the
  // one on total is listed apart with the box's name.
  EXPECT_NE(check.out.find("Journal: 3 actions already in the box files"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("Journal: 1 action for box files changed since (total)"), std::string::npos)
      << check.out;
}

// Restores run one after the other (within one second, as a script would)
// each keep the files they replaced in a folder of their own.
TEST_F(BoxToolTest, RestoresInTheSameSecondKeepEveryReplacedFile) {
  const fs::path data = dir_ / "velmora";
  // Opens and closes a store for each call, so the folder is free when the tool runs next. The key
  // stays the same and only the name in the record changes.
  const auto put = [&](const std::string& name) {
    store::Store s(data.string(), [](const std::string&) {});
    registerRecordAdapters(s.registry());
    Student st;
    st.name = name;
    s.openBox("students").put(Key("0100"), Value::of(st));
  };
  put("Mona");
  ASSERT_EQ(runTool({"backup", data.string(), (dir_ / "copy").string()}).status, 0);
  std::set<std::string> replaced;
  for (const char* name : {"Sara", "Hoda"}) {
    put(name);
    // What the coming restore will replace, and so what must turn up in the folder set aside.
    const std::string before = fileBytes(data / "students.kesto");
    Result r = runTool({"restore", (dir_ / "copy").string(), data.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto at = r.out.find("are in ");
    ASSERT_NE(at, std::string::npos) << r.out;
    // Cuts the folder out of the tool's own message: 7 is the length of "are in ", and the path
    // ends at the full stop before the newline. Full stops inside the path do no harm, as no
    // newline follows them.
    const std::string aside = r.out.substr(at + 7, r.out.find(".\n", at) - at - 7);
    EXPECT_EQ(fileBytes(fs::path(aside) / "students.kesto"), before) << aside;
    replaced.insert(aside);
  }
  // A set, so two restores that used the same folder would leave one entry here.
  EXPECT_EQ(replaced.size(), 2u);
  EXPECT_EQ(fileBytes(data / "students.kesto"), fileBytes(dir_ / "copy" / "students.kesto"));
}

// ---- The executable ----

int shell(const std::string& command) {
  // `std::system` returns a wait status, not the exit code, so it has to be unpacked before a test
  // can compare it with 0, 1 or 2. A command ended by a signal has no exit code and gives -1.
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(BoxToolTest, ExecutableWritesParsableJsonLines) {
  // Values that easily break a line of JSON: a NaN, control characters in a key and a byte that is
  // not UTF-8. The newline in the second key must be escaped, or the four entries would take up
  // five lines.
  fs::path file = writeBox("mixed", [](store::Box& b) {
    b.put(Key(1), Value(std::numeric_limits<double>::quiet_NaN()));
    b.put(Key("ctl\x01\n"), Value("bad \xff utf-8 \"quoted\" \\"));
    b.put(Key(2), Value(store::Map{{Value(1.5), Value(store::BoolList{true})}}));
    b.put(Key(3), Value(store::DateTime{5, true}));
  });
  const std::string exe = ORDAVO_BOX_EXE;
  const fs::path out = dir_ / "out.jsonl", err = dir_ / "err.txt";
  // Paths are put in single quotes, which is enough as long as they contain none themselves.
  const std::string redirect = " >'" + out.string() + "' 2>'" + err.string() + "'";

  ASSERT_EQ(shell("'" + exe + "' dump '" + file.string() + "'" + redirect), 0)
      << fileBytes(err);
  // The executable must print exactly what the in-process call gives, which lets the other tests
  // stand for it too.
  EXPECT_EQ(fileBytes(out), dump(file).out);
  EXPECT_EQ(linesOf(fileBytes(out)).size(), 4u);
  EXPECT_EQ(fileBytes(err), "");

  // The codes 0, 2 and 1 must also reach the shell, not just be returned by `run`. Each of these
  // calls overwrites the two output files.
  EXPECT_EQ(shell("'" + exe + "' --help" + redirect), 0);
  EXPECT_NE(fileBytes(out).find("Usage:"), std::string::npos);
  EXPECT_EQ(shell("'" + exe + "' dump" + redirect), 2);
  EXPECT_EQ(shell("'" + exe + "' check '" + (dir_ / "nowhere").string() + "'" + redirect), 1);

  // Placed after the checks that do not need Python, because skipping ends the test here.
  if (shell("python3 -c pass >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 not available";
  // The dump is run again since the calls above have overwritten `out`. `parse_constant` is what
  // Python's json calls on a bare NaN or Infinity; with `sys.exit` there, such a line ends the
  // script with a status other than 0.
  ASSERT_EQ(shell("'" + exe + "' dump '" + file.string() + "'" + redirect), 0);
  // Bare NaN or Infinity, which Python would accept, are refused too.
  EXPECT_EQ(shell("PYTHONIOENCODING=utf-8 python3 -c 'import json,sys; "
                  "[json.loads(l, parse_constant=sys.exit) for l in sys.stdin]' <'" +
                  out.string() + "'"),
            0)
      << fileBytes(out);
}

// The built ordavo-box run on `args`, with what it printed.
Result runExecutable(const fs::path& scratch, const std::vector<std::string>& args) {
  // Each argument is quoted by itself, so an empty one or one with spaces reaches the tool as a
  // single argument. An argument must not contain a single quote.
  std::string command = "'" + std::string(ORDAVO_BOX_EXE) + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  const fs::path out = scratch / "exe-out.txt", err = scratch / "exe-err.txt";
  Result r;
  r.status = shell(command + " >'" + out.string() + "' 2>'" + err.string() + "'");
  r.out = fileBytes(out);
  r.err = fileBytes(err);
  // Removed so that no later look at the scratch folder finds them.
  fs::remove(out);
  fs::remove(err);
  return r;
}

// Every file of a folder with its bytes, for showing it was only read.
std::map<std::string, std::string> filesOf(const fs::path& dir) {
  // Keyed by name, so two results compare equal whatever order the folder was read in. Subfolders
  // and what they hold are left out.
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.is_regular_file()) out[e.path().filename().string()] = fileBytes(e.path());
  }
  return out;
}

unsigned modeOf(const fs::path& p) {
  // The mask keeps the read, write and execute bits of owner, group and others; 0600 means that
  // the owner alone may read and write.
  return static_cast<unsigned>(fs::status(p).permissions() & fs::perms::all);
}

// An administrator's copy of a data folder, taken after the program stopped
// with its last action in the journal only: restore refuses it for want of
// the backup marker until told, then applies that journal to what it puts in
// place and leaves the copy as it was. Every restore leaves the outbox held.
TEST_F(BoxToolTest, RestoreOfACopyTakenByHandAppliesItsJournalOnceToldItIsNoBackup) {
  const fs::path data = dir_ / "velmora";
  const fs::path copied = dir_ / "copied";
  const auto student = [](const std::string& name) {
    Student st;
    st.name = name;
    return Value::of(st);
  };
  {
    store::Store s(data.string(), [](const std::string&) {});
    registerRecordAdapters(s.registry());
    s.openBox("students").put(Key("0100"), student("Mona"));
    s.checkpoint();
    // The box with Mona alone, before the commit adds Ali.
    const std::string before = fileBytes(data / "students.kesto");
    store::Commit c;
    c.put(s.box("students"), Key("0111"), student("Ali"));
    s.commit(std::move(c));
    // cp -a while the program lies stopped: its last action is in the
    // journal only, beside the lock files.
    fs::copy(data, copied, fs::copy_options::recursive);
    // The store had already written the commit to the box file, so that file is set back in the
    // copy. Ali is then found in the copied journal and nowhere else in the copy.
    writeFile(copied / "students.kesto", before);
  }
  const fs::path desk = dir_ / "desk";
  {
    store::Store s(desk.string(), [](const std::string&) {});
    registerRecordAdapters(s.registry());
    // The target starts with a student the copy does not have, so a restore that merely added
    // records would be noticed.
    s.openBox("students").put(Key("0122"), student("Sara"));
  }
  // Both folders are recorded with all their bytes: the refused restore must not touch the target,
  // and the successful one must not touch the source.
  const auto copiedBefore = filesOf(copied);
  const auto deskBefore = filesOf(desk);

  Result r = runExecutable(dir_, {"restore", copied.string(), desk.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("holds no backup marker (ordavo-backup)"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--without-marker"), std::string::npos) << r.err;
  EXPECT_EQ(filesOf(desk), deskBefore);

  // The same call with the option the refusal named.
  r = runExecutable(dir_, {"restore", "--without-marker", copied.string(), desk.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Applied 1 action of its journal (journal.kestoj)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("The restored outbox is held"), std::string::npos) << r.out;
  // The journal was applied to the restored files, not to the copy it came from, so the copy can
  // be restored again with the same result.
  EXPECT_EQ(filesOf(copied), copiedBefore);
  Result d = dump(desk / "students.kesto");
  // Mona from the box file and Ali from the journal. Sara, who was in the target before, is gone
  // from it.
  EXPECT_EQ(linesOf(d.out).size(), 2u) << d.out;
  EXPECT_NE(d.out.find("Ali"), std::string::npos) << d.out;
  EXPECT_EQ(fileBytes(desk / "outbox.held"), "");
  // This also shows that the file is there: a missing file would read as "" in the line above, but
  // it would not give the mode 0600.
  EXPECT_EQ(modeOf(desk / "outbox.held"), 0600u);
  EXPECT_EQ(modeOf(desk / "students.kesto"), 0600u);

  // A backup made by the tool holds the marker and is taken as it is.
  ASSERT_EQ(runExecutable(dir_, {"backup", desk.string(), (dir_ / "b").string()}).status, 0);
  // Taken away first, since otherwise the last check would be satisfied by the file the earlier
  // restore left.
  fs::remove(desk / "outbox.held");
  r = runExecutable(dir_, {"restore", (dir_ / "b").string(), desk.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // No journal is reported as applied, and the option for a missing marker was not needed.
  EXPECT_EQ(r.out.find("Applied"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(desk / "outbox.held"));
}

}  // namespace
}  // namespace ordavo::boxtool
