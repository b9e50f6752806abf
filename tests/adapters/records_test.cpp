// Record types through a real box: every field survives, the stored layout
// is the one old data folders hold, and bad bodies stop the box from opening.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>

#include "../store/test_support.h"
#include "adapters/adapters.h"
#include "store/frame.h"
#include "store/store.h"

namespace ordavo {
namespace {

using store::Key;
using store::Map;
using store::StoreError;
using ordavo::testing::readFile;
using ordavo::testing::TempDir;
using ordavo::testing::writeFile;

// Without sessions the optional stays empty, which is stored as null and not as an empty list. The
// count of 12 matters beyond this function: the damaged body test searches for the bytes of that
// number, so changing it here breaks that search.
Teacher sampleTeacher(bool withSessions) {
  Teacher t;
  t.name = "Mr. Hany";
  t.subjects = "[Math, Physics]";
  t.grades = {"First Secondry", "الصف الثاني الثانوي"};
  t.stageCounts = {{"First Primary", 0}, {"Third Secondry", 12}};
  t.extras = {};
  if (withSessions) t.sessions = StringList{"01-02-2026/9:5:3", "01-02-2026/12:15:0"};
  return t;
}

// Fills the optional fields as well, so that tests can clear them one by one to get the sparse
// variant.
Student sampleStudent() {
  Student s;
  s.name = "Omar";
  s.phone = "01012345678";
  s.parrentPhone = "01098765432";
  s.stage = "Third Secondry";
  s.parrentJob = "Engineer";
  s.branch = "2dby";
  s.teachers = {"Mr. Hany", "Ms. Mona"};
  s.assignDate = "15-12-2026";
  s.cardId = "12345";
  s.school = Value("Al Nasr");
  s.delayed = true;
  s.delayedAmount = "50";
  return s;
}

// Gives each test its own temporary folder. Stores are opened on it as often as needed, and what
// one store wrote is what the next one reads.
class RecordsTest : public ::testing::Test {
 protected:
  std::unique_ptr<store::Store> open() {
    auto s = std::make_unique<store::Store>(dir.path(), [](const std::string&) {});
    // Must come before a box is opened, since opening already checks the stored records against
    // their adapters.
    registerRecordAdapters(s->registry());
    // The constant switches the whole fixture to the encoded setting, so the expectations of these
    // tests, error texts included, have to hold in both modes.
    if (ordavo::testing::kHeldEncoded) s->setEncodedFrom(0);
    return s;
  }
  // Writes the record with one store and reads it with another. Each temporary store is destroyed
  // at the end of its statement, so the second one has to get the record from the folder and not
  // from memory. The key is the same on each call, so a test may call this repeatedly with
  // different types.
  template <class T>
  T roundTrip(const T& record) {
    open()->openBox("records").put(Key("r"), Value::of(record));
    Value stored = open()->openBox("records").get(Key("r"));
    const T* back = stored.template record<T>();
    EXPECT_NE(back, nullptr);
    // The pointer leads into the local value, so the record is copied out. After a failed lookup
    // the caller gets a default record and can go on to its own comparison.
    return back ? *back : T{};
  }
  // Stores a frame holding the given record body under tag 32 + id.
  void storeBody(int typeId, const std::string& body) {
    // Four bytes held free for the length, which is known only once the body has been added.
    std::string frame(4, '\0');
    frame += std::string("\x01\x01r", 3);
    frame += static_cast<char>(32 + typeId);
    frame += body;
    // The length counts the whole frame: its own four bytes, already in size(), and the four of
    // the checksum still to come. A body of 1 byte gives 4 + 3 + 1 + 1 = 9, and so a length of 13.
    std::uint32_t length = static_cast<std::uint32_t>(frame.size() + 4);
    std::memcpy(frame.data(), &length, 4);
    // Taken after the length is filled in and before the checksum is appended, so it covers
    // everything ahead of itself.
    std::uint32_t crc = store::crc32Of(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size());
    frame.append(reinterpret_cast<const char*>(&crc), 4);
    // This is the file behind the box named "records", so a test has to call storeBody before it
    // opens that box.
    writeFile(dir.file("records.kesto"), frame);
  }

  TempDir dir;
};

TEST_F(RecordsTest, EveryTypeKeepsEveryField) {
  Student student = sampleStudent();
  EXPECT_EQ(roundTrip(student), student);

  Teacher teacher = sampleTeacher(true);
  EXPECT_EQ(roundTrip(teacher), teacher);

  Room room;
  room.name = "Room 10";
  room.stage = "First Secondry";
  room.teacher = teacher;
  room.price = "60";
  room.attendCount = "1.0";
  // A map inside a map, so nested values have to survive as well as flat ones.
  room.attendance = Map{{Value("12345"), Value(Map{{Value("name"), Value("Omar")}, {Value("price"), Value("60")}})}};
  room.centerPercentage = "10";
  room.mrTotal = "50.0";
  room.centerTotal = "10.0";
  room.started = true;
  EXPECT_EQ(roundTrip(room), room);

  Book book;
  book.name = "Algebra/Mr. Hany/Third Secondry";
  book.stage = "Third Secondry";
  book.teacher = sampleTeacher(false);
  book.price = "100";
  book.sold = "1.0";
  book.buyers = {{"9-5-3/15-12-2026", student}};
  book.addedDate = "15-12-2026";
  book.quantity = "9.0";
  book.remaining = "9.0";
  book.addedTime = Value("9-0-0");
  book.serial = Value("1512202690 0");
  book.centerPercentage = "20";
  EXPECT_EQ(roundTrip(book), book);

  HistoryPack entry;
  entry.category = "Sell Book";
  entry.studentId = "12345";
  entry.teacher = sampleTeacher(false);
  entry.price = "20";
  entry.stage = "Third Secondry";
  entry.bookTitle = "Algebra";
  entry.bookStage = "Third Secondry";
  entry.roomName = "";
  entry.date = "15-12-2026";
  entry.time = "9-5-3";
  // Empty text, which must come back as text and not as the null that a default Value holds.
  entry.codeTitle = Value("");
  entry.codeStage = Value("");
  entry.user = Map{{Value("username"), Value("desk")}, {Value("password"), Value("$argon2id$...")}};
  EXPECT_EQ(roundTrip(entry), entry);

  OnlineCode code;
  code.name = "Code/Mr. Hany/Third Secondry";
  code.stage = "Third Secondry";
  code.teacher = teacher;
  code.price = "30";
  code.sold = "0";
  code.addedDate = "15-12-2026";
  code.quantity = "5";
  code.remaining = "5";
  code.addedTime = "9-0-0";
  code.serial = "1512202690 0";
  EXPECT_EQ(roundTrip(code), code);

  // One date is positive with its flag set and the other is -1 with it clear, so a lost sign or a
  // dropped flag shows up in the comparison.
  Package package;
  package.amount = 12.5;
  package.firstText = "a";
  package.secondText = "b";
  package.firstDate = {1700000000000, true};
  package.secondDate = {-1, false};
  package.name = "p";
  EXPECT_EQ(roundTrip(package), package);

  Client client;
  client.firstText = "c";
  client.secondText = "d";
  EXPECT_EQ(roundTrip(client), client);
  // The first round trip had no package; this one stores a record nested in an optional field.
  client.package = package;
  EXPECT_EQ(roundTrip(client), client);

  Chair chair;
  chair.firstText = "x";
  chair.date = {5, true};
  EXPECT_EQ(roundTrip(chair), chair);
  WorkSpaceRoom workspace;
  workspace.thirdText = "y";
  workspace.date = {6, false};
  EXPECT_EQ(roundTrip(workspace), workspace);
}

// A body laid out as written is read straight into its record; any other
// layout field by field. Both must build the same record.
template <class T>
void expectBothReadingsAgree(const T& record) {
  // Two registries see the same bytes: the typed one builds the real record, while the raw one
  // keeps a plain list of numbered fields that can be rearranged.
  store::TypeRegistry typed;
  registerRecordAdapters(typed);
  store::TypeRegistry raw;
  registerRawRecordAdapters(raw);
  auto read = [](const store::TypeRegistry& reg, const std::string& bytes) {
    store::Reader r(reg, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    Value v = r.readValue();
    // Both layouts must be consumed to the last byte; a reading that stops early could still
    // produce an equal record.
    EXPECT_EQ(r.remaining(), 0u);
    return v;
  };
  std::string written;
  store::Writer(typed, written).writeValue(Value::of(record));
  const Value asWritten = read(typed, written);
  ASSERT_NE(asWritten.template record<T>(), nullptr);
  EXPECT_EQ(*asWritten.template record<T>(), record);
  // The same fields in the opposite order.
  auto reordered = std::make_shared<RawRecord>(*read(raw, written).template record<RawRecord>());
  // Only the outer record is reversed; records nested in it keep their order. Each field travels
  // with its number, so the result is still a valid body.
  std::reverse(reordered->fields.begin(), reordered->fields.end());
  std::string reversed;
  store::Writer(raw, reversed).writeValue(Value(std::shared_ptr<store::Record>(reordered)));
  // Guards the test itself: were the bytes equal, the second reading would take the same path as
  // the first and prove nothing.
  ASSERT_NE(reversed, written);
  const Value fieldByField = read(typed, reversed);
  ASSERT_NE(fieldByField.template record<T>(), nullptr);
  EXPECT_EQ(*fieldByField.template record<T>(), record);
}

// Pairs a full record with a sparse one where a type has optional parts, because a null field
// takes a different number of bytes and so shifts all that follows it.
TEST_F(RecordsTest, ReadingAsWrittenAndFieldByFieldBuildTheSameRecord) {
  Student full = sampleStudent();
  Student bare = sampleStudent();
  bare.school = Value();
  bare.delayed.reset();
  bare.delayedAmount.reset();
  // Empty and in the other list form, so neither the items nor the default form can hide a
  // difference.
  bare.teachers = StringList({}, ListForm::Text);
  for (const Student& s : {full, bare}) expectBothReadingsAgree(s);
  Teacher general = sampleTeacher(true);
  // Lists of either form must be accepted by both readings, and the form is part of what has to
  // match.
  general.grades.form = ListForm::General;
  for (const Teacher& t : {sampleTeacher(true), sampleTeacher(false), general}) expectBothReadingsAgree(t);
  Book book;
  book.teacher = sampleTeacher(true);
  // Puts a full and a sparse student in one map, so the second is read from a position that
  // depends on the first being consumed exactly.
  book.buyers = {{"9-5-3/15-12-2026", full}, {"9-5-4/15-12-2026", bare}};
  book.addedTime = Value("9-0-0");
  expectBothReadingsAgree(book);
  HistoryPack entry;
  entry.category = "Sell Code";
  entry.teacher = sampleTeacher(false);
  entry.codeTitle = Value("Code");
  entry.user = Map{{Value("username"), Value("desk")}, {Value("password"), Value("x")}};
  HistoryPack anonymous = entry;
  anonymous.codeTitle = Value();
  anonymous.user.reset();
  for (const HistoryPack& h : {entry, anonymous}) expectBothReadingsAgree(h);
  OnlineCode code;
  code.teacher = general;
  code.buyers = {{"1-2-3/01-01-2026", full}};
  expectBothReadingsAgree(code);
  Package package;
  package.amount = -0.5;
  package.firstDate = {-86400001, true};
  package.secondDate = {1700000000000, false};
  Client client;
  client.package = package;
  for (const Client& c : {client, Client{}}) expectBothReadingsAgree(c);
  expectBothReadingsAgree(package);
  Chair chair;
  chair.date = {7, true};
  expectBothReadingsAgree(chair);
  expectBothReadingsAgree(WorkSpaceRoom{});
}

// The first bytes of each type's body: its tag and field count.
TEST_F(RecordsTest, TagsAndFieldCountsAreThoseOfTheStoredLayout) {
  store::TypeRegistry reg;
  registerRecordAdapters(reg);
  struct Case {
    Value value;
    int tag;
    int fields;
  };
  // The tag is 32 plus the type's id: Student has id 1 and gives 33, WorkSpaceRoom has id 10 and
  // gives 42. The records are default ones, which shows that the field count does not shrink when
  // fields are empty.
  const std::vector<Case> cases = {
      {Value::of(Student{}), 33, 12},   {Value::of(Teacher{}), 34, 6},
      {Value::of(Room{}), 35, 10},      {Value::of(Book{}), 36, 12},
      {Value::of(HistoryPack{}), 37, 13}, {Value::of(OnlineCode{}), 38, 11},
      {Value::of(Package{}), 39, 6},    {Value::of(Client{}), 40, 3},
      {Value::of(Chair{}), 41, 4},      {Value::of(WorkSpaceRoom{}), 42, 4},
  };
  for (const auto& c : cases) {
    std::string out;
    store::Writer w(reg, out);
    w.writeValue(c.value);
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(static_cast<unsigned char>(out[0]), c.tag);
    EXPECT_EQ(static_cast<unsigned char>(out[1]), c.fields);
    EXPECT_EQ(out[2], 0);  // field numbers start at 0
  }
  // The registry lists adapters in order of registration, so an index says nothing about the id:
  // index 8 holds id 10 and index 9 holds id 9.
  EXPECT_EQ(reg.adapters()[8]->typeId(), 10);  // WorkSpaceRoom registers before Chair
  EXPECT_EQ(reg.adapters()[9]->typeId(), 9);
  EXPECT_EQ(recordTypeNameOf(5), "HistoryPack");
}

TEST_F(RecordsTest, AStudentWithoutItsLastTwoFieldsIsNotDelayed) {
  // Fields 0 to 8 as texts (teachers as an empty general list), 9 absent.
  std::string body(1, '\x0a');
  // Each text is one letter derived from its field number, so a value landing in the wrong field
  // is noticed: field 8 gets 'a' + 8 = 'i', which is the card id expected below.
  for (int no = 0; no <= 9; ++no) {
    body += static_cast<char>(no);
    if (no == 6) {
      body += std::string("\x0a\x00\x00\x00\x00", 5);
    } else if (no == 9) {
      body += '\x00';
    } else {
      body += std::string("\x04\x01\x00\x00\x00", 5) + static_cast<char>('a' + no);
    }
  }
  storeBody(1, body);
  auto s = open();
  const Student* st = s->openBox("records").get(Key("r")).record<Student>();
  ASSERT_NE(st, nullptr);
  // Fields 10 and 11 are not in the body at all. They leave the optionals empty, and isDelayed()
  // takes that as false.
  EXPECT_FALSE(st->delayed.has_value());
  EXPECT_FALSE(st->delayedAmount.has_value());
  EXPECT_FALSE(st->isDelayed());
  EXPECT_TRUE(st->school.isNull());
  EXPECT_EQ(st->cardId, "i");
}

TEST_F(RecordsTest, FieldsInAnyOrderAndUnknownNumbersAreAccepted) {
  // A Chair written with its fields reversed and a field 7 the type lacks.
  std::string body("\x05", 1);
  // The declared count of 5 includes this unknown field. Its value still has to be read past, or
  // the fields after it would be taken from the wrong position.
  body += std::string("\x07\x03\x01", 3);
  body += std::string("\x03\x04\x01\x00\x00\x00" "t", 7);
  body += std::string("\x02\x12\x00\x00\x00\x00\x00\x00\x00\x00\x01", 11);
  body += std::string("\x01\x04\x01\x00\x00\x00" "s", 7);
  // The literal is split because "f" is a hex digit and would otherwise become part of the escape
  // before it. The explicit length is needed as well, since the text holds zero bytes.
  body += std::string("\x00\x04\x01\x00\x00\x00" "f", 7);
  storeBody(9, body);
  auto s = open();
  const Chair* c = s->openBox("records").get(Key("r")).record<Chair>();
  ASSERT_NE(c, nullptr);
  // Fields 0, 1 and 3 were written last to first, so "fst" shows that values are placed by number
  // and not by position.
  EXPECT_EQ(c->firstText + c->secondText + c->thirdText, "fst");
  EXPECT_TRUE(c->date.utc);
}

TEST_F(RecordsTest, BadBodiesStopTheBoxFromOpening) {
  struct Case {
    const char* name;
    int typeId;
    std::string body;
    const char* error;
  };
  // One encoded text value, put after a field number wherever a case needs a sound text.
  const std::string text = std::string("\x04\x01\x00\x00\x00", 5) + "x";
  // Each body gets a correct length and checksum from storeBody, so the error comes from the
  // record and not from a broken frame. A required field that is absent and one that is null give
  // the same message. The last case declares four fields but stops after the number of field 1.
  const std::vector<Case> cases = {
      {"required field missing", 9,
       std::string("\x03\x00", 2) + text + std::string("\x01", 1) + text +
           std::string("\x02\x12\x00\x00\x00\x00\x00\x00\x00\x00\x01", 11),
       "Cannot read Chair: field 3 (thirdText) is missing."},
      {"required field null", 9,
       std::string("\x04\x00", 2) + text + std::string("\x01", 1) + text +
           std::string("\x02\x12\x00\x00\x00\x00\x00\x00\x00\x00\x01\x03\x00", 13),
       "Cannot read Chair: field 3 (thirdText) is missing."},
      {"wrong kind", 9,
       std::string("\x04\x00\x03\x01\x01", 5) + text +
           std::string("\x02\x12\x00\x00\x00\x00\x00\x00\x00\x00\x01\x03", 12) + text,
       "Cannot read Chair: field 0 (firstText) holds a value of the wrong kind."},
      {"list holding a number", 2,
       std::string("\x06\x00", 2) + text + std::string("\x01", 1) + text +
           std::string("\x02\x0a\x01\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\xf0\x3f", 15) +
           std::string("\x03\x0b\x00\x00\x00\x00\x04\x09\x00\x00\x00\x00\x05\x00", 14),
       "Cannot read Teacher: field 2 (grades) holds a value of the wrong kind."},
      {"body ends early", 9, std::string("\x04\x00", 2) + text + std::string("\x01", 1),
       "Not enough bytes available."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    storeBody(c.typeId, c.body);
    auto s = open();
    try {
      // The error has to come from opening the box, before any key is asked for.
      s->openBox("records");
      // Does not throw, so the remaining cases still run when one box opens against expectation.
      ADD_FAILURE() << "opened";
    } catch (const StoreError& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

// A box holding its values encoded walks each value at opening instead of
// decoding it; damage to a body laid out as the store writes it must fail
// the walk exactly where, and as, it fails decoding.
TEST_F(RecordsTest, WalkingADamagedBodyFailsAsDecodingDoes) {
  store::TypeRegistry reg;
  registerRecordAdapters(reg);
  HistoryPack h;
  h.category = "Sell Book";
  h.studentId = "12345";
  h.teacher = sampleTeacher(false);
  h.user = Map{{Value("username"), Value("desk")}};
  std::string whole;
  // Two equal entries: the helpers below search from the back, so the damage lies in the second
  // one and a sound record has to be passed first.
  store::Writer(reg, whole).writeValue(Value(store::List{Value::of(h), Value::of(h)}));
  // Overwrites bytes in place, so the total size stays the same. The offset counts from the start
  // of the match.
  auto patched = [&](const std::string& find, std::size_t offset, const std::string& with) {
    std::string bytes = whole;
    const std::size_t at = bytes.rfind(find);
    EXPECT_NE(at, std::string::npos) << find;
    // An offset of -4 wraps around as an unsigned number, and the addition wraps back to four
    // bytes before the match. For "desk" that is the length stored ahead of the text.
    bytes.replace(at + offset, with.size(), with);
    return bytes;
  };
  // The last entry's field replaced by one of another length.
  auto spliced = [&](const std::string& find, const std::string& with) {
    std::string bytes = whole;
    const std::size_t at = bytes.rfind(find);
    EXPECT_NE(at, std::string::npos) << find;
    bytes.replace(at, find.size(), with);
    return bytes;
  };
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;  // nullptr: both read it
  };
  const std::string nan("\x00\x00\x00\x00\x00\x00\xf8\x7f", 8);
  // Doubling 2^31 + 1 in 32 bits leaves 2, a count that would seem to fit, so the check on the
  // map's size has to be made in a wider type. In the last case a single missing byte at the very
  // end must be noticed too.
  const std::vector<Case> cases = {
      {"sound", whole, nullptr},
      // The user map claims 2^31 + 1 entries: twice that overflows 32 bits.
      {"map count", patched(std::string("\x0c\x0b\x01\x00\x00\x00", 6), 2, std::string("\x01\x00\x00\x80", 4)),
       "Not enough bytes available."},
      {"stage count not a number", patched(std::string("\x01\x00\x00\x00\x00\x00\x00\x28\x40", 9), 1, nan),
       "Invalid integer value."},
      {"text past the end", patched("desk", -4, std::string("\xff\x00\x00\x00", 4)), "Not enough bytes available."},
      {"studentId true", spliced(std::string("\x01\x04\x05\x00\x00\x00" "12345", 11), std::string("\x01\x03\x01", 3)),
       "Cannot read HistoryPack: field 1 (studentId) holds a value of the wrong kind."},
      {"cut short", whole.substr(0, whole.size() - 1), "Not enough bytes available."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto* data = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
    std::string readError, skipError;
    // Set only after a call has returned, so for damaged input both stay 0 and the error texts
    // decide; for the sound input they show that both calls stop at the same place.
    std::size_t readLeft = 0, skipLeft = 0;
    try {
      store::Reader r(reg, data, c.bytes.size());
      r.readValue();
      readLeft = r.remaining();
    } catch (const StoreError& e) {
      readError = e.what();
    }
    try {
      store::Reader r(reg, data, c.bytes.size());
      // Passes over the value without handing out a record, yet has to raise the errors that
      // decoding raises.
      r.skipValue();
      skipLeft = r.remaining();
    } catch (const StoreError& e) {
      skipError = e.what();
    }
    EXPECT_EQ(readError, c.error ? c.error : "");
    EXPECT_EQ(skipError, readError);
    EXPECT_EQ(skipLeft, readLeft);
  }
}

// A list of texts keeps the kind of list it was stored as, so reading and
// writing a record again gives the same bytes.
TEST_F(RecordsTest, TextListsAndGeneralListsKeepTheirTag) {
  store::TypeRegistry reg;
  registerRecordAdapters(reg);
  auto bytesOf = [&](const Value& v) {
    std::string out;
    store::Writer w(reg, out);
    w.writeValue(v);
    return out;
  };
  auto reread = [&](const std::string& bytes) {
    store::Reader r(reg, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return r.readValue();
  };

  Student s = sampleStudent();
  EXPECT_EQ(s.teachers.form, ListForm::General);  // how registration stores it
  Teacher t = sampleTeacher(true);
  // The two lists of one record get different forms, so a writer using one form for both would
  // fail.
  t.grades.form = ListForm::General;
  t.sessions->form = ListForm::Text;
  for (const Value& v : {Value::of(s), Value::of(t)}) {
    const std::string first = bytesOf(v);
    Value back = reread(first);
    // Compares bytes and not records, which also covers the list tags and the order of the fields.
    EXPECT_EQ(bytesOf(back), first);
  }
  // Assigning new items keeps the stored form.
  Student copy = *reread(bytesOf(Value::of(s))).record<Student>();
  copy.teachers = {"Only"};
  EXPECT_EQ(copy.teachers.form, ListForm::General);

  const std::string teacherBytes = bytesOf(Value::of(t));
  // The pattern is field number 2, the tag of a general list and a count of 2 for the two grades.
  // The next line looks for field 5 with the tag of a text list and the two sessions.
  EXPECT_NE(teacherBytes.find(std::string("\x02\x0a\x02\x00\x00\x00", 6)), std::string::npos);
  EXPECT_NE(teacherBytes.find(std::string("\x05\x09\x02\x00\x00\x00", 6)), std::string::npos);
}

TEST_F(RecordsTest, ATeacherCopyWithoutSessionsWritesFieldFiveAsNull) {
  Teacher t = sampleTeacher(false);
  Teacher back = roundTrip(t);
  EXPECT_FALSE(back.sessions.has_value());
  // Both stores of roundTrip are closed by now, so the file can be read directly. The pattern is
  // field number 5 followed by a null.
  const std::string bytes = readFile(dir.file("records.kesto"));
  EXPECT_NE(bytes.find(std::string("\x05\x00", 2)), std::string::npos);
}

TEST_F(RecordsTest, ARoomKeepsItsTeachersCopyAfterTheTeacherIsDeleted) {
  auto s = open();
  auto& teachers = s->openBox("teachers");
  auto& rooms = s->openBox("rooms");
  Teacher t = sampleTeacher(true);
  teachers.put(Key(t.name), Value::of(t));
  Room r;
  r.name = "Room 1";
  // Copies the teacher into the room by value; nothing in the room refers back to the other box.
  r.teacher = *teachers.get(Key(t.name)).record<Teacher>();
  rooms.put(Key(r.name), Value::of(r));
  teachers.deleteKey(Key(t.name));
  // Ends the first store, and with it the two box references above, so that what follows is read
  // from the folder.
  s.reset();
  auto again = open();
  again->openBox("teachers");
  EXPECT_EQ(again->openBox("rooms").get(Key("Room 1")).record<Room>()->teacher, t);
}

TEST_F(RecordsTest, RawAdaptersReadAndWriteFieldsInStoredOrder) {
  store::TypeRegistry typed;
  registerRecordAdapters(typed);
  store::TypeRegistry raw;
  registerRawRecordAdapters(raw);
  Room room;
  room.teacher = sampleTeacher(true);
  std::string bytes;
  store::Writer(typed, bytes).writeValue(Value::of(room));
  store::Reader r(raw, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  Value v = r.readValue();
  const RawRecord* rec = v.record<RawRecord>();
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->typeId, 3);
  // The room is almost empty, yet its ten fields are all in the body, in the order of their
  // numbers.
  ASSERT_EQ(rec->fields.size(), 10u);
  // A nested record is read as a raw one as well, here the teacher with its id 2, so no typed
  // adapter is needed at any depth.
  EXPECT_EQ(rec->fields[2].second.record<RawRecord>()->typeId, 2);
  std::string again;
  store::Writer(raw, again).writeValue(v);
  // Equal bytes mean that raw reading and writing loses nothing, including the forms of the
  // teacher's lists.
  EXPECT_EQ(again, bytes);
}

}  // namespace
}  // namespace ordavo
