#include "classes/students/student_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data_folder_fixture.h"

namespace ordavo {
namespace {

using testing::DataFolderTest;

// ------------------------------------------------------- equalsWithoutSpaces

struct SpacesCase {
  const char* text;
  const char* q;
  bool equal;
};

class EqualsWithoutSpaces : public ::testing::TestWithParam<SpacesCase> {};

TEST_P(EqualsWithoutSpaces, ComparesTheTextWithItsSpacesRemoved) {
  EXPECT_EQ(equalsWithoutSpaces(GetParam().text, GetParam().q), GetParam().equal);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EqualsWithoutSpaces,
    ::testing::Values(SpacesCase{"1234", "1234", true}, SpacesCase{"12 34", "1234", true},
                      SpacesCase{" 1 2 3 4 ", "1234", true}, SpacesCase{"12 34", "12 34", false},
                      SpacesCase{"12 35", "1234", false}, SpacesCase{"12 345", "1234", false},
                      SpacesCase{"123", "1234", false}, SpacesCase{"   ", "", true}, SpacesCase{"", "", true},
                      SpacesCase{"1234", "", false}));

// ------------------------------------------------------------ searchStudents

Student student(std::string name, std::string phone, std::string cardId) {
  Student s;
  s.name = std::move(name);
  s.phone = std::move(phone);
  s.cardId = std::move(cardId);
  return s;
}

// Stored under keys "a" to "f", which is also their box order.
const std::vector<Student> kStudents = {
    student("Mohamed Ali 2", "01011111111", "1001 2002"),
    student("Sara Mohamed", "01022222222", "2"),
    student("Omar Hassan", "5005", "3003"),  // the phone is the next student's card id
    student("Ali Omar", "01044444444", "5005"),
    student("mona", "010 5555 5555", "6006"),
    student("محمد علي", "01066666666", "7007"),
};

struct SearchCase {
  const char* label;
  const char* q;
  std::vector<std::string> names;  // found, in order
};

class SearchStudents : public DataFolderTest, public ::testing::WithParamInterface<SearchCase> {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    Variables v;
    // A value that is not a student is passed over.
    v.students.put(store::Key(std::string("0")), store::Value("not a student"));
    char key = 'a';
    for (const Student& s : kStudents) v.students.put(store::Key(std::string(1, key++)), Value::of(s));
  }
};

TEST_P(SearchStudents, FindsInBoxOrderAndStopsAtAnExactCardOrPhone) {
  std::vector<std::string> names;
  for (const StudentRef& s : searchStudents(Variables().students, GetParam().q)) names.push_back(s->name);
  EXPECT_EQ(names, GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchStudents,
    ::testing::Values(SearchCase{"CardWithSpaceTypedWithout", "10012002", {"Mohamed Ali 2"}},
                      SearchCase{"CardWithSpaceTypedWithIt", "1001 2002", {}},
                      SearchCase{"PhoneWithSpacesTypedWithout", "01055555555", {"mona"}},
                      SearchCase{"LowerCaseMissesCapital", "mohamed", {}},
                      SearchCase{
                          "FragmentAnywhereInSeveralNames", "Mohamed", {"Mohamed Ali 2", "Sara Mohamed"}},
                      SearchCase{"FragmentAtStartAndEnd", "Ali", {"Mohamed Ali 2", "Ali Omar"}},
                      SearchCase{"LeadingSpaceKept", " Ali", {"Mohamed Ali 2"}},
                      SearchCase{"PhoneBeforeEqualCardWins", "5005", {"Omar Hassan"}},
                      SearchCase{"ExactCardAfterNameMatches", "2", {"Mohamed Ali 2", "Sara Mohamed"}},
                      SearchCase{"ArabicFragment", "مد", {"محمد علي"}},
                      SearchCase{"NothingFound", "xyz", {}}),
    [](const auto& info) { return std::string(info.param.label); });

using SearchSharing = DataFolderTest;

TEST_F(SearchSharing, ResultsAreTheStoredRecordsNotCopies) {
  Variables v;
  v.students.put(store::Key(std::string("01011111111")), Value::of(kStudents[0]));
  const auto found = searchStudents(v.students, "Ali");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].get(), v.students.find(store::Key(std::string("01011111111")))->record<Student>());
}

// --------------------------------------------------------------- pickerLines

Room room(std::string name, std::string price, bool started, std::string teacher,
          std::vector<std::string> attendees = {}) {
  Room r;
  r.name = std::move(name);
  r.stage = "First Primary";
  r.teacher.name = std::move(teacher);
  r.price = std::move(price);
  r.started = started;
  for (auto& card : attendees) r.attendance.emplace_back(Value(card), Value(store::Map{}));
  return r;
}

using Kind = PickerLine::Kind;

struct LineExpect {
  Kind kind;
  std::string text;
  bool inRoom;
};

struct PickerCase {
  const char* label;
  PickerForm form;
  Student student;
  std::vector<LineExpect> lines;
};

class PickerLines : public DataFolderTest, public ::testing::WithParamInterface<PickerCase> {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    Variables v;
    v.rooms.put(store::Key(std::string("Room 1")), Value::of(room("Room 1", "0", true, "Omar")));
    v.rooms.put(store::Key(std::string("Room 2")), Value::of(room("Room 2", "50", false, "Ali", {"3003"})));
    v.rooms.put(store::Key(std::string("Room 3")), Value::of(room("Room 3", "40", true, "", {"9", "3003"})));
  }
};

TEST_P(PickerLines, OneLinePerRoomInBoxOrder) {
  const auto lines = pickerLines(Variables().rooms, GetParam().student, GetParam().form);
  ASSERT_EQ(lines.size(), GetParam().lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[i].position, i);
    EXPECT_EQ(lines[i].kind, GetParam().lines[i].kind);
    EXPECT_EQ(lines[i].text, GetParam().lines[i].text);
    EXPECT_EQ(lines[i].inRoom, GetParam().lines[i].inRoom);
    ASSERT_NE(lines[i].room, nullptr);
    EXPECT_EQ(lines[i].room->name, "Room " + std::to_string(i + 1));
  }
}

// The Rooms page's picker lists the rooms as its grid does: counted as
// people count, every line keeping its place in the box, a value that is no
// room last.
TEST_F(DataFolderTest, PickerLinesInOrderCountTheRoomsAsTheGridDoes) {
  Variables v;
  v.rooms.clear();
  for (const char* name : {"Room 10", "Room 2", "Lab"})
    v.rooms.put(store::Key(std::string(name)), Value::of(room(name, "40", true, "Omar")));
  v.rooms.put(store::Key(std::string("Room 1")), Value("not a room"));
  const auto lines = pickerLinesInOrder(student("Sara", "0102", "1"), PickerForm::Running);
  std::vector<std::pair<std::string, std::size_t>> shown;
  for (const PickerLine& line : lines) shown.emplace_back(line.room ? line.room->name : "-", line.position);
  // Box order: "Lab", "Room 1", "Room 10", "Room 2".
  EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::size_t>>{{"Lab", 0}, {"Room 2", 3}, {"Room 10", 2}, {"-", 1}}));
}

const Student kOmar = student("Omar Hassan", "5005", "3003");
const Student kNamed = student("Sara", "0102", "1");
const Student kNameless = student("", "0103", "3003");

INSTANTIATE_TEST_SUITE_P(Cases, PickerLines,
                         ::testing::Values(PickerCase{"PricedOffersRunningRoomsFreeOnesToo",
                                                      PickerForm::Priced,
                                                      kNamed,
                                                      {{Kind::Button, "Omar First Primary", false},
                                                       {Kind::Empty, "", false},
                                                       {Kind::Button, " First Primary", false}}},
                                           PickerCase{"RunningLeavesOutRoomsNotStarted",
                                                      PickerForm::Running,
                                                      kNamed,
                                                      {{Kind::Button, "Omar (First Primary)", false},
                                                       {Kind::Empty, "", false},
                                                       {Kind::Button, " (First Primary)", false}}},
                                           PickerCase{"AttendedRoomsMarked",
                                                      PickerForm::Priced,
                                                      kOmar,
                                                      {{Kind::Button, "Omar First Primary", false},
                                                       {Kind::Empty, "", false},
                                                       {Kind::Button, " First Primary", true}}},
                                           PickerCase{"NamelessStudentSeesRoomNamesOnly",
                                                      PickerForm::Running,
                                                      kNameless,
                                                      {{Kind::Inactive, "Room 1", false},
                                                       {Kind::Empty, "", false},
                                                       {Kind::Inactive, "Room 3", true}}}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace ordavo

namespace ordavo {
namespace {

using StudentSearchIndexTest = testing::DataFolderTest;

// The index must find exactly what the plain search finds, and follow the
// box as it changes.
TEST_F(StudentSearchIndexTest, FindsWhatTheSearchFindsAndFollowsTheBox) {
  Variables v;
  auto student = [&](const std::string& phone, const std::string& name, const std::string& card) {
    Student s;
    s.name = name;
    s.phone = phone;
    s.cardId = card;
    v.students.put(store::Key(phone), store::Value::of(s));
  };
  student("0101", "Omar Ali", "10 01");
  student("0102", "Ali Hassan", "1002");
  student("0103", "عمر علي", "0104");
  student("0104", "Mona", "77");
  v.students.put(store::Key("not a student"), store::Value("text"));
  StudentSearchIndex index;
  auto names = [](const std::vector<StudentRef>& found) {
    std::vector<std::string> out;
    for (const auto& s : found) out.push_back(s->name);
    return out;
  };
  const std::vector<std::string> queries = {"Ali", "1001", "10 01", "0104", "علي", "", "a", "zzz", "77"};
  for (const auto& q : queries) {
    SCOPED_TRACE(q);
    EXPECT_EQ(names(index.search(v.students, q)), names(searchStudents(v.students, q)));
  }
  v.students.deleteKey(store::Key("0102"));
  student("0105", "Ali Fathy", "5");
  EXPECT_EQ(names(index.search(v.students, "Ali")), (std::vector<std::string>{"Omar Ali", "Ali Fathy"}));
  v.students.clear();
  EXPECT_TRUE(index.search(v.students, "Ali").empty());
}

// ------------------------------------------- the exact lookup of the sales

// Stored under these keys, which is also their box order: the first
// student's phone is the second's card id.
struct ExactCase {
  const char* q;
  const char* name;  // found; "" for nobody
};

class ExactLookup : public DataFolderTest, public ::testing::WithParamInterface<store::Box::Holding> {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    Variables v;
    v.students.put(store::Key("a"), Value::of(student("Omar Hassan", "5005", "3003")));
    v.students.put(store::Key("b"), Value::of(student("Ali Omar", "0102", "5005")));
    v.students.put(store::Key("c"), Value::of(student("Mona", "7007", "7 7")));
    v.students.put(store::Key("d"), Value::of(student("Hala", "3003", "8008")));
    v.students.setHolding(GetParam());
  }
};

TEST_P(ExactLookup, CardIdFirstThenPhoneAsTyped) {
  const ExactCase cases[] = {
      {"5005", "Ali Omar"},     // a card id, though an earlier phone is the same
      {"3003", "Omar Hassan"},  // likewise, the other way round in box order
      {"0102", "Ali Omar"},     // a phone
      {"7 7", "Mona"},          // a card id with its space, as typed
      {"77", ""},               // spaces are not removed
      {"7007", "Mona"},
      {"", ""},
      {"Mona", ""},  // names are not searched
  };
  store::Box& students = Variables().students;
  StudentSearchIndex index;
  for (const ExactCase& c : cases) {
    SCOPED_TRACE(c.q);
    const StudentRef plain = findStudentExactly(students, c.q);
    const StudentRef indexed = index.findExactly(students, c.q);
    EXPECT_EQ(plain ? plain->name : std::string(), c.name);
    EXPECT_EQ(indexed ? indexed->name : std::string(), c.name);
  }
}

INSTANTIATE_TEST_SUITE_P(Holdings, ExactLookup,
                         ::testing::Values(store::Box::Holding::Decoded, store::Box::Holding::Encoded),
                         [](const auto& info) {
                           return std::string(info.param == store::Box::Holding::Decoded ? "Decoded" : "Encoded");
                         });

// --------------------------------------- a students box held in its file

// A box of 16 MiB or more is held in its file. The search must find there
// what it finds in a decoded box, and a keystroke must decode no record:
// the copy it compares is taken from the stored bytes, and a found student
// is read only when looked at.
TEST_F(StudentSearchIndexTest, AHeldEncodedBoxIsSearchedWithoutDecodingAStudent) {
  Variables v;
  store::Box& box = v.students;
  v.students.put(store::Key("0"), store::Value("not a student"));
  char key = 'a';
  for (const Student& s : kStudents) box.put(store::Key(std::string(1, key++)), Value::of(s));
  const std::vector<std::string> queries = {"Ali", "10012002", "1001 2002", "5005", "0105555555", "محمد",
                                            "", "a", "zzz", "Mohamed", "01022222222"};
  std::vector<std::vector<Student>> decoded;
  for (const auto& q : queries) {
    std::vector<Student> found;
    for (const StudentRef& s : searchStudents(box, q)) found.push_back(*s);
    decoded.push_back(std::move(found));
  }

  box.setHolding(store::Box::Holding::Encoded);
  StudentSearchIndex index;
  for (std::size_t i = 0; i < queries.size(); ++i) {
    SCOPED_TRACE(queries[i]);
    const std::uint64_t before = box.decodeCount();
    const std::vector<StudentRef> found = index.search(box, queries[i]);
    EXPECT_EQ(box.decodeCount(), before);
    // Looked at, each is the stored record, whole, decoded once: a student
    // looked at after an earlier keystroke is not decoded again.
    std::size_t unread = 0;
    for (const StudentRef& s : found) unread += s.isRead() ? 0 : 1;
    if (i == 0) EXPECT_EQ(unread, found.size());
    std::vector<Student> read;
    for (const StudentRef& s : found) read.push_back(*s);
    EXPECT_EQ(read, decoded[i]);
    EXPECT_EQ(box.decodeCount() - before, unread);
  }

  // A changed student is found by its new name on the next keystroke, still
  // without decoding; the box stays held in its file.
  Student renamed = kStudents[2];
  renamed.name = "Omar Fathy";
  box.put(store::Key("c"), Value::of(renamed));
  const std::uint64_t before = box.decodeCount();
  const auto found = index.search(box, "Fathy");
  EXPECT_EQ(box.decodeCount(), before);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(*found[0], renamed);
  EXPECT_EQ(box.holding(), store::Box::Holding::Encoded);
}

}  // namespace
}  // namespace ordavo
