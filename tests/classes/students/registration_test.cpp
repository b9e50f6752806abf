/*
 * Checks how a student is registered and corrected, from the choice of teachers to the welcome
 * messages, against boxes in a data folder. Choosing a teacher puts the record in the
 * teachersSelected box; student() joins that choice to the form, and save() stores the result,
 * raises the teachers' counts and empties the choice, so the calls must come in that order. A
 * correction runs in parallel: beginCorrection() replaces the choice, corrected() merges the form
 * into the old record and saveCorrection() stores it. Most tests use a recording sender and a
 * fixed clock, while the last ones send through a Gateway.
 */
#include "classes/students/registration.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "classes/registry/management.h"
#include "data_folder_fixture.h"
#include "event_loop.h"
#include "generated/l10n.h"
#include "generated/stages.h"
#include "local_gateway.h"
#include "store/error.h"

namespace ordavo {
namespace {

using testing::DataFolderTest;
using testing::LocalGateway;
using testing::writeFile;

using testing::waitUntil;

// Gives the assign date "03-09-2024" expected below; day and month differ, so swapping them would
// show.
const QDateTime kNow(QDate(2024, 9, 3), QTime(10, 15, 0));

// Grades and counts are independent: a teacher may take a stage and have no count entry for it,
// which several saving tests depend on.
Teacher teacher(const std::string& name, std::vector<std::string> grades, StageCounts counts) {
  Teacher t;
  t.name = name;
  t.subjects = "[Math]";
  t.grades = std::move(grades);
  t.stageCounts = std::move(counts);
  t.sessions = StringList{};
  return t;
}

// The card id equals the phone, so students made with different phones never share a card, and a
// test can tell whose card it is from the number. Tests that need another card overwrite it.
Student stored(const std::string& phone) {
  Student s;
  s.name = "Stored " + phone;
  s.phone = phone;
  s.stage = "First Primary";
  s.branch = "2dby";
  s.cardId = phone;
  return s;
}

// Filled by position: name, phone, parent's phone, job, school, card id, stage, branch. Phone and
// card id are parameters because they decide which record is replaced and whether the student is
// refused.
StudentForm form(const std::string& phone, const std::string& cardId,
                 const std::string& stage = "Third Secondry") {
  return {"Mona Adel", phone, "01000000001", "Engineer", "Nile School", cardId, stage, "2dby"};
}

// Records the messages asked for and keeps their completions, so a test
// decides when each one "returns".
struct RecordingSend {
  struct Call {
    std::string phone, kind, teacherName, studentId, studentName, extra;
  };
  std::vector<Call> calls;
  // Grows together with `calls`, so pending[i] is the completion of calls[i].
  std::vector<Gateway::Done> pending;
  // When set, a call made while nothing is recorded throws a DeskError and adds to neither list.
  bool failFirst = false;

  // The returned function points back to this object, which must therefore stay in place for as
  // long as the function is used.
  MessageSend fn() {
    return [this](const std::string& phone, const std::string& kind, const std::string& teacherName,
                  const std::string& studentId, const std::string& studentName,
                  const std::string& extra, Gateway::Done done) {
      if (failFirst && calls.empty()) throw DeskError("settings.txt is missing");
      calls.push_back({phone, kind, teacherName, studentId, studentName, extra});
      pending.push_back(std::move(done));
    };
  }
};

class RegistrationTest : public DataFolderTest {
 protected:
  // EXPECT_NE does not end the test: a missing teacher is reported by name and an empty one
  // returned, so the checks after it still run.
  Teacher storedTeacher(const std::string& name) {
    const Teacher* t = v().teachers.get(store::Key(name)).record<Teacher>();
    EXPECT_NE(t, nullptr) << name;
    return t ? *t : Teacher{};
  }
  // Empty when nothing is stored under the key, which is how the tests below show that a refused
  // student left no record.
  std::optional<Student> storedStudent(const std::string& key) {
    const Student* s = v().students.get(store::Key(key)).record<Student>();
    return s ? std::optional<Student>(*s) : std::nullopt;
  }
  // Each call makes a new Variables, yet what one call puts the next one reads: the boxes'
  // contents do not belong to the single object.
  Variables v() const { return Variables(); }

  // Must be declared before `registration`, whose initializer calls recorder.fn(). Members are
  // destroyed in reverse order, so the recorder also outlives the registration that points to it.
  RecordingSend recorder;
  Registration registration{recorder.fn(), Clock::fixedAt(kNow)};
};

// ------------------------------------------------------------ choices

TEST(BranchesTest, OnlyTheUpperSecondaryStagesHaveBranches) {
  struct Case {
    std::string stage;
    std::vector<std::string> branches;
  };
  // The stage must match exactly: the lower-case "third secondry" has no branches, just like the
  // placeholder "select" and the empty text. The order of the branches is compared too.
  const Case cases[] = {
      {"Second Secondry", {"3elmy", "2dby"}},
      {"Third Secondry", {"3elmy 3lom", "3elmy riadah", "2dby"}},
      {"First Secondry", {}},
      {"First Primary", {}},
      {"Third Prep", {}},
      {"select", {}},
      {"", {}},
      {"third secondry", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(branchesOf(c.stage), c.branches) << c.stage;
}

TEST(TeachersOfferedTest, GradesHoldTheDisplayTextOrTheCatalogueText) {
  // Taken from the current language's catalogue rather than written out, so the test holds
  // whatever wording the catalogue has for this stage.
  const std::string third(S::current().text(stageByDisplayText("Third Secondry")->key));
  const std::vector<Teacher> all = {
      teacher("ByDisplay", {"First Primary", "Third Secondry"}, {}),
      teacher("ByCatalogue", {third}, {}),
      teacher("Other", {"Second Secondry"}, {}),
      teacher("None", {}, {}),
  };
  // Reduces the offer to names but keeps its order, so the checks also show that teachers come in
  // the order of `all`.
  auto names = [&](std::string_view stage) {
    std::vector<std::string> out;
    for (const Teacher& t : teachersOffered(all, stage)) out.push_back(t.name);
    return out;
  };
  EXPECT_EQ(names("Third Secondry"), (std::vector<std::string>{"ByDisplay", "ByCatalogue"}));
  EXPECT_EQ(names("First Primary"), std::vector<std::string>{"ByDisplay"});
  EXPECT_TRUE(names("select").empty());
  EXPECT_TRUE(names("").empty());
}

TEST_F(RegistrationTest, SelectionFollowsTheRecordStoredUnderTheName) {
  const Teacher omar = teacher("Omar", {"First Primary"}, {{"First Primary", 2}});
  EXPECT_FALSE(isTeacherSelected(omar));
  selectTeacher(omar);
  EXPECT_TRUE(isTeacherSelected(omar));
  Teacher changed = omar;
  // The name, and so the key, is unchanged; a count of 3 instead of 2 is enough to make the record
  // differ.
  changed.stageCounts[0].second = 3;
  EXPECT_FALSE(isTeacherSelected(changed));  // another record under the same name
  unselectTeacher(omar);
  EXPECT_FALSE(isTeacherSelected(omar));
  EXPECT_EQ(v().teachersSelected.length(), 0u);
}

// ------------------------------------------------------------ the student

TEST_F(RegistrationTest, StudentTakesTheFormAsTypedWithTheCardIdsSpacesRemoved) {
  // Chosen as Zeinab, then Ahmed, but expected below as Ahmed, then Zeinab: the student's list
  // does not follow the order of choosing.
  selectTeacher(teacher("Zeinab", {}, {}));
  selectTeacher(teacher("Ahmed", {}, {}));
  // Spaces at both ends and inside the card id go, the double one included: " 12 34  56 " becomes
  // "123456".
  const Student s = registration.student(form("01012345678", " 12 34  56 "));
  EXPECT_EQ(s.name, "Mona Adel");
  EXPECT_EQ(s.phone, "01012345678");
  EXPECT_EQ(s.parrentPhone, "01000000001");
  EXPECT_EQ(s.parrentJob, "Engineer");
  EXPECT_EQ(s.stage, "Third Secondry");
  EXPECT_EQ(s.branch, "2dby");
  EXPECT_EQ(std::vector<std::string>(s.teachers), (std::vector<std::string>{"Ahmed", "Zeinab"}));
  EXPECT_EQ(s.teachers.form, ListForm::General);
  EXPECT_EQ(s.assignDate, "03-09-2024");
  EXPECT_EQ(s.cardId, "123456");
  ASSERT_TRUE(s.school.isText());
  EXPECT_EQ(s.school.asText(), "Nile School");
  // Compared with filled optionals, so a field left unset would fail: a new student explicitly has
  // no delay and an amount of "0".
  EXPECT_EQ(s.delayed, std::optional<bool>(false));
  EXPECT_EQ(s.delayedAmount, std::optional<std::string>("0"));

  // student() refuses nothing and passes blank fields on as empty texts; refusing them is left to
  // refusalOf() and registrationRefusal().
  const Student blank = registration.student({"", "", "", "", "", "", "First Primary", "2dby"});
  EXPECT_EQ(blank.name, "");
  EXPECT_EQ(blank.phone, "");
  EXPECT_EQ(blank.cardId, "");
  EXPECT_EQ(blank.school.asText(), "");
}

TEST_F(RegistrationTest, AsksOnlyWhenThePhoneIsTakenAndTheCardIdIsNoStudentsKey) {
  Management().addStudent(stored("0100"));
  Management().addStudent(stored("0111"));
  struct Case {
    std::string phone, cardId;
    bool asks;
  };
  // The typed "01 11" matches the key 0111 because student() has already removed the space before
  // asksFirst() sees it. Since stored() gives both students a card equal to their phone, a match
  // here is a match on key and card alike.
  const Case cases[] = {
      {"0122", "5", false},     // new phone
      {"0100", "5", true},      // phone taken
      {"0100", "01 11", false}, // phone taken, card id is another student's key
      {"0100", "0100", false},  // card id is this student's own key
      {"0122", "0111", false},  // new phone, card id taken
  };
  for (const Case& c : cases) {
    EXPECT_EQ(registration.asksFirst(registration.student(form(c.phone, c.cardId))), c.asks)
        << c.phone << " / " << c.cardId;
  }
}

// ------------------------------------------------------------ saving

TEST_F(RegistrationTest, SavingStoresTheStudentAndRaisesEachChosenTeachersCount) {
  // Three starting points: Omar has a count for the student's stage, Sara has one for another
  // stage only, and Hany has none and is not chosen.
  v().teachers.put(store::Key("Omar"),
                   store::Value::of(teacher("Omar", {"Third Secondry"},
                                            {{"First Primary", 4}, {"Third Secondry", 2}})));
  v().teachers.put(store::Key("Sara"), store::Value::of(teacher("Sara", {"Third Secondry"},
                                                                {{"First Primary", 1}})));
  v().teachers.put(store::Key("Hany"), store::Value::of(teacher("Hany", {"Third Secondry"}, {})));
  selectTeacher(storedTeacher("Omar"));
  selectTeacher(storedTeacher("Sara"));

  // Built before saving, because student() reads the chosen teachers and save() empties that
  // choice.
  const Student s = registration.student(form("0100", "77"));
  registration.save(s);

  EXPECT_EQ(storedStudent("0100"), s);
  EXPECT_EQ(std::vector<std::string>(s.teachers), (std::vector<std::string>{"Omar", "Sara"}));
  // Only the student's own stage moves: Third Secondry goes from 2 to 3 and First Primary stays at
  // 4.
  EXPECT_EQ(storedTeacher("Omar").stageCounts,
            (StageCounts{{"First Primary", 4}, {"Third Secondry", 3}}));
  // A stage without an entry counts as 0 and gets one.
  EXPECT_EQ(storedTeacher("Sara").stageCounts,
            (StageCounts{{"First Primary", 1}, {"Third Secondry", 1}}));
  EXPECT_TRUE(storedTeacher("Hany").stageCounts.empty());  // not chosen
  EXPECT_EQ(v().teachersSelected.length(), 0u);
  EXPECT_TRUE(recorder.calls.empty());  // saving sends nothing
}

TEST_F(RegistrationTest, SavingAgainUnderTheSamePhoneReplacesAndCountsAgain) {
  v().teachers.put(store::Key("Omar"),
                   store::Value::of(teacher("Omar", {"Third Secondry"}, {{"Third Secondry", 0}})));
  selectTeacher(storedTeacher("Omar"));
  registration.save(registration.student(form("0100", "77")));

  // Chosen again because the first save emptied the choice; without this the second save would
  // count for nobody.
  selectTeacher(storedTeacher("Omar"));
  StudentForm corrected = form("0100", "78");
  corrected.name = "Mona A. Adel";
  registration.save(registration.student(corrected));

  EXPECT_EQ(v().students.length(), 1u);
  EXPECT_EQ(storedStudent("0100")->name, "Mona A. Adel");
  EXPECT_EQ(storedStudent("0100")->cardId, "78");
  // The phone is the key, so one student remains, but each save adds one: 0, then 1, then 2. The
  // count follows saves, not stored students.
  EXPECT_EQ(storedTeacher("Omar").stageCounts, (StageCounts{{"Third Secondry", 2}}));
}

// The selection holds a copy taken when the tile was tapped; counting on it
// would store over whatever changed in the teacher since.
TEST_F(RegistrationTest, SavingCountsOnTheTeacherAsStoredNowNotTheSelectedCopy) {
  v().teachers.put(store::Key("Omar"),
                   store::Value::of(teacher("Omar", {"Third Secondry"}, {{"Third Secondry", 1}})));
  selectTeacher(storedTeacher("Omar"));
  // Changes the stored teacher after the choice was made, so the two differ: the selected copy has
  // 1, the store has 5. Counting on the store gives 6; counting on the copy would give 2 and lose
  // the new session.
  Teacher later = storedTeacher("Omar");
  later.stageCounts = {{"Third Secondry", 5}};
  later.sessions = StringList{"15-12-2026/9:5:3"};
  v().teachers.put(store::Key("Omar"), store::Value::of(later));

  registration.save(registration.student(form("0100", "77")));

  EXPECT_EQ(storedTeacher("Omar").stageCounts, (StageCounts{{"Third Secondry", 6}}));
  EXPECT_EQ(storedTeacher("Omar").sessions, later.sessions);
}

// A teacher deleted after being chosen is stored again from the selection.
TEST_F(RegistrationTest, AChosenTeacherDeletedMeanwhileIsStoredFromTheSelection) {
  v().teachers.put(store::Key("Sara"), store::Value::of(teacher("Sara", {"Third Secondry"}, {})));
  selectTeacher(storedTeacher("Sara"));
  // Deleted after the choice and before the save, so the selected copy is the only record left to
  // count on. It has no entry for the stage, which is why the result is 1.
  v().teachers.deleteKey(store::Key("Sara"));
  registration.save(registration.student(form("0100", "77")));
  EXPECT_EQ(storedTeacher("Sara").stageCounts, (StageCounts{{"Third Secondry", 1}}));
}

// A scan finds one student by the card id, so no two may hold the same card.
// Stored: Hala (0100, card 1007), Karim (0111, card " 2008" as an older
// version kept it) and Nour (0133, no card).
TEST_F(RegistrationTest, ACardIdThatIsAnotherStudentsIsRefusedAndNothingStored) {
  Student hala = stored("0100");
  hala.name = "Hala";
  hala.cardId = "1007";
  Student karim = stored("0111");
  karim.name = "Karim";
  // Keeps its space because addStudent() is called directly here, without student(), which would
  // strip it.
  karim.cardId = " 2008";
  Student nour = stored("0133");
  nour.cardId = "";
  for (const Student& s : {hala, karim, nour}) Management().addStudent(s);
  v().teachers.put(store::Key("Omar"),
                   store::Value::of(teacher("Omar", {"Third Secondry"}, {{"Third Secondry", 2}})));
  selectTeacher(storedTeacher("Omar"));

  struct Case {
    std::string phone, cardId, why;
  };
  // Spaces are ignored on both sides: student() strips the typed card, and the check must also see
  // past the stored " 2008" for a typed "2008" to reach Karim. The message shows the card without
  // spaces. The last case is accepted because phone 0100 is Hala's own key.
  const Case cases[] = {
      {"0122", "1007", "The card 1007 belongs to Hala"},
      {"0122", " 1007", "The card 1007 belongs to Hala"},
      {"0122", "10 07 ", "The card 1007 belongs to Hala"},
      {"0122", "2008", "The card 2008 belongs to Karim"},
      {"0122", "3009", ""},
      {"0122", "", ""},    // no card: nobody's, however many have none
      {"0122", "  ", ""},
      {"0100", "1007", ""},  // the record "Save With This Data" replaces
  };
  // A large students box is held in its file; the check reads it there.
  for (const auto holding : {store::Box::Holding::Decoded, store::Box::Holding::Encoded})
  for (const Case& c : cases) {
    v().students.setHolding(holding);
    SCOPED_TRACE(std::string(holding == store::Box::Holding::Decoded ? "decoded: " : "encoded: ") + c.phone +
                 " / '" + c.cardId + "'");
    const Student s = registration.student(form(c.phone, c.cardId));
    // Makes sure the box is still held as asked right before the check; otherwise the encoded pass
    // could silently repeat the decoded one.
    ASSERT_EQ(v().students.holding(), holding);
    EXPECT_EQ(registration.registrationRefusal(s), c.why);
    // Accepted cases end here without saving, so each case starts from the same three students and
    // the same count.
    if (c.why.empty()) continue;
    try {
      registration.save(s);
      // Reached only if save() did not throw. save() has to repeat the refusal itself, with the
      // same text, for callers that did not ask first.
      ADD_FAILURE() << "stored";
    } catch (const DeskError& e) {
      EXPECT_EQ(e.what(), c.why);
    }
    // After a refusal the store must look as before: three students, no 0122 and Omar still at 2.
    // A save that counted first and checked the card later would fail here.
    EXPECT_EQ(v().students.length(), 3u);
    EXPECT_FALSE(storedStudent("0122"));
    EXPECT_EQ(storedTeacher("Omar").stageCounts, (StageCounts{{"Third Secondry", 2}}));
    EXPECT_EQ(v().teachersSelected.length(), 1u);  // the form keeps its choice
  }
  // The name and phone are still checked first.
  StudentForm nameless = form("0122", "1007");
  // This form has two faults, an empty name and Hala's card, so the answer shows which is reported
  // first.
  nameless.name = "";
  EXPECT_EQ(registration.registrationRefusal(registration.student(nameless)),
            "Please enter the student's name");
}

TEST_F(RegistrationTest, StudentsWithoutACardIdAreAllStored) {
  registration.save(registration.student(form("0100", "")));
  // The single space is stripped to an empty card id, so both students have none and neither
  // blocks the other.
  registration.save(registration.student(form("0111", " ")));
  EXPECT_EQ(v().students.length(), 2u);
}

// ------------------------------------------------------------ correcting a stored student

class CorrectionTest : public RegistrationTest {
 protected:
  // Prepares a student with two stored teachers and one unknown, another student to collide with,
  // and a choice left over from a registration. The teachers start with the same count of 4, so a
  // change to any of them stands out.
  void SetUp() override {
    RegistrationTest::SetUp();
    for (const char* name : {"Omar", "Sara", "Hany"}) {
      v().teachers.put(store::Key(name), store::Value::of(teacher(name, {"Third Secondry"},
                                                                  {{"Third Secondry", 4}})));
    }
    original = stored("0100");
    original.name = "Mona Adel";
    original.stage = "Third Secondry";
    original.cardId = "5512";
    original.school = Value("Nile School");
    // The unknown name stands between the other two, so the tests also see whether its place in
    // the list is kept.
    original.teachers = {"Omar", "Gone", "Sara"};  // "Gone" is no stored teacher
    original.assignDate = "01-02-2024";
    original.delayed = true;
    original.delayedAmount = "35.0";
    v().students.put(store::Key("0100"), store::Value::of(original));
    v().students.put(store::Key("0155"), store::Value::of(stored("0155")));
    // A half-made registration had chosen Hany.
    selectTeacher(storedTeacher("Hany"));
    registration.beginCorrection(original);
  }
  // The form as the desk leaves it after changing `name`, `phone` and `stage`.
  StudentForm edited(const std::string& name, const std::string& phone, const std::string& stage) {
    // The form has no fields for teachers, assign date or delay, so corrected() can take those
    // only from the choice and the original record.
    return {name, phone, original.parrentPhone, "Doctor", "Nile School", original.cardId, stage, "2dby"};
  }
  std::vector<std::string> selectedNames() {
    std::vector<std::string> out;
    for (const Teacher& t : selectedTeachers()) out.push_back(t.name);
    return out;
  }

  // The record as stored in SetUp. It is both the "before" argument of the correction calls and
  // what the store is compared with after a refusal or failure.
  Student original;
};

TEST_F(CorrectionTest, TheStudentsOwnStoredTeachersBecomeTheChoice) {
  // Hany is gone from the choice, and "Gone" is missing because there is no stored teacher to
  // select under that name.
  EXPECT_EQ(selectedNames(), (std::vector<std::string>{"Omar", "Sara"}));
}

TEST_F(CorrectionTest, ChangingNamePhoneAndStageKeepsTheRestAndLeavesOneRecord) {
  const Student s = registration.corrected(original, edited("Mona A. Adel", "0122", "Second Secondry"));
  ASSERT_EQ(registration.correctionRefusal(original, s), "");
  registration.saveCorrection(original, s);

  // The phone is the key, so a new phone moves the record: it must appear under 0122 and vanish
  // from 0100, or the student would be stored twice.
  EXPECT_FALSE(storedStudent("0100"));
  ASSERT_TRUE(storedStudent("0122"));
  const Student after = *storedStudent("0122");
  EXPECT_EQ(after.name, "Mona A. Adel");
  EXPECT_EQ(after.stage, "Second Secondry");
  EXPECT_EQ(after.parrentJob, "Doctor");
  EXPECT_EQ(after.cardId, "5512");
  // "Gone" could not be in the choice, yet it stays, and in its old place: a teacher the desk
  // could not show must not be lost by a correction.
  EXPECT_EQ(std::vector<std::string>(after.teachers), (std::vector<std::string>{"Omar", "Gone", "Sara"}));
  EXPECT_EQ(after.teachers.form, original.teachers.form);
  EXPECT_EQ(after.assignDate, "01-02-2024");
  EXPECT_EQ(after.delayed, std::optional<bool>(true));
  EXPECT_EQ(after.delayedAmount, std::optional<std::string>("35.0"));
  // The moved student and 0155.
  EXPECT_EQ(v().students.length(), 2u);
  for (const char* name : {"Omar", "Sara", "Hany"}) {
    // Omar and Sara were already the student's, so the change of stage neither adds a Second
    // Secondry entry nor lowers the old one. Hany was only in the dropped choice.
    EXPECT_EQ(storedTeacher(name).stageCounts, (StageCounts{{"Third Secondry", 4}})) << name;
  }
  EXPECT_EQ(v().teachersSelected.length(), 0u);
}

TEST_F(CorrectionTest, OnlyTeachersNewToTheStudentAreCounted) {
  // Sara is swapped for Hany while phone and stage stay the same, so a change in the counts can
  // come only from the teachers.
  unselectTeacher(storedTeacher("Sara"));
  selectTeacher(storedTeacher("Hany"));
  const Student s = registration.corrected(original, edited("Mona Adel", "0100", "Third Secondry"));
  registration.saveCorrection(original, s);

  // Kept teachers hold their order, with the unknown "Gone" among them, and the new one is added
  // at the end.
  EXPECT_EQ(std::vector<std::string>(storedStudent("0100")->teachers),
            (std::vector<std::string>{"Omar", "Gone", "Hany"}));
  EXPECT_EQ(storedTeacher("Hany").stageCounts, (StageCounts{{"Third Secondry", 5}}));
  EXPECT_EQ(storedTeacher("Omar").stageCounts, (StageCounts{{"Third Secondry", 4}}));
  // Counts only go up: Hany goes from 4 to 5, but Sara stays at 4 although the student left her.
  EXPECT_EQ(storedTeacher("Sara").stageCounts, (StageCounts{{"Third Secondry", 4}}));
}

TEST_F(CorrectionTest, APhoneThatIsAnotherStudentsIsRefusedAndNothingStored) {
  const Student s = registration.corrected(original, edited("Mona", "0155", "Third Secondry"));
  // The owner's name in the message comes from the record stored under that phone. The lookups
  // after it show that asking alone changes neither student.
  EXPECT_EQ(registration.correctionRefusal(original, s), "The phone 0155 belongs to Stored 0155");
  EXPECT_EQ(storedStudent("0100"), original);
  EXPECT_EQ(storedStudent("0155")->name, "Stored 0155");
}

// The student's own card is fine, also under a new phone; another's is
// refused and nothing is stored. Stored besides: 0155 with card "0155",
// 0166 without a card.
TEST_F(CorrectionTest, ACardIdThatIsAnotherStudentsIsRefused) {
  Student noCard = stored("0166");
  noCard.cardId = "";
  v().students.put(store::Key("0166"), store::Value::of(noCard));
  struct Case {
    std::string phone, cardId, why;
  };
  // The third case has the student's own card under a new phone: it is accepted because the card
  // is compared with the other students, not with whoever has the typed phone. An empty card
  // passes although 0166 has none either.
  const Case cases[] = {
      {"0100", "5512", ""},
      {"0100", "55 12", ""},
      {"0122", "5512", ""},
      {"0100", "", ""},
      {"0100", "0155", "The card 0155 belongs to Stored 0155"},
      {"0100", " 0155", "The card 0155 belongs to Stored 0155"},
      {"0122", "0155", "The card 0155 belongs to Stored 0155"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phone + " / '" + c.cardId + "'");
    StudentForm f = edited("Mona", c.phone, "Third Secondry");
    f.cardId = c.cardId;
    const Student s = registration.corrected(original, f);
    EXPECT_EQ(registration.correctionRefusal(original, s), c.why);
    if (c.why.empty()) continue;
    EXPECT_THROW(registration.saveCorrection(original, s), DeskError);
    EXPECT_EQ(storedStudent("0100"), original);
    EXPECT_FALSE(storedStudent("0122"));
    EXPECT_EQ(v().students.length(), 3u);
    // The choice survives a refusal, so the desk can fix the card and save again without picking
    // the teachers anew.
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"Omar", "Sara"}));
  }
  // The own card, stored: one record, the card unchanged.
  StudentForm f = edited("Mona", "0100", "Third Secondry");
  // The space is stripped on a correction too, so the stored card is "5512" again.
  f.cardId = "55 12";
  registration.saveCorrection(original, registration.corrected(original, f));
  EXPECT_EQ(storedStudent("0100")->cardId, "5512");
  EXPECT_EQ(v().students.length(), 3u);
}

TEST_F(CorrectionTest, AStoreFailureLeavesTheOldRecordWhole) {
  // The new phone makes this the hardest case: a record has to be written under 0122 and the one
  // under 0100 removed. If the old one went first, a failed write would lose the student.
  const Student s = registration.corrected(original, edited("Mona", "0122", "Third Secondry"));
  store::Box& students = v().students;
  ::testing::internal::CaptureStderr();
  {
    // Given the file's size before the correction, and alive for this block only, so the lookups
    // after it run without the forced failure.
    testing::WritesFail full(students.fileSize());
    EXPECT_THROW(registration.saveCorrection(original, s), store::StoreError);
  }
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(storedStudent("0100"), original);
  EXPECT_FALSE(storedStudent("0122"));
}

TEST_F(RegistrationTest, AnEmptyOrAllSpaceNameOrPhoneIsRefused) {
  struct Case {
    std::string name, phone, why;
  };
  // A text of spaces or tabs counts as empty. refusalOf() needs just the student, so these two
  // checks do not depend on what is stored.
  const Case cases[] = {
      {"Mona", "0100", ""},
      {"", "0100", "Please enter the student's name"},
      {"  ", "0100", "Please enter the student's name"},
      {"Mona", "", "Please enter the student's phone"},
      {"Mona", " \t", "Please enter the student's phone"},
  };
  for (const Case& c : cases) {
    StudentForm f = form(c.phone, "1");
    f.name = c.name;
    EXPECT_EQ(refusalOf(registration.student(f)), c.why) << c.name << "/" << c.phone;
  }
}

// ------------------------------------------------------------ welcome messages

TEST_F(RegistrationTest, TheStudentsMessageWaitsForTheParentsToReturn) {
  const Student s = registration.student(form("0100", "7 7"));
  registration.welcome(s);

  // One call so far: welcome() sends the parent's message and leaves the student's to its
  // completion, which the recorder is still holding.
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0].phone, "01000000001");
  // The kind picks the text: "Register Student" goes to the parent and "Register Student2" to the
  // student. The teacher's name and the extra text stay empty for a welcome.
  EXPECT_EQ(recorder.calls[0].kind, "Register Student");
  EXPECT_EQ(recorder.calls[0].teacherName, "");
  EXPECT_EQ(recorder.calls[0].studentId, "77");
  EXPECT_EQ(recorder.calls[0].studentName, "Mona Adel");
  EXPECT_EQ(recorder.calls[0].extra, "");

  recorder.pending[0](0);  // returned, even without reaching the gateway
  ASSERT_EQ(recorder.calls.size(), 2u);
  EXPECT_EQ(recorder.calls[1].phone, "0100");
  EXPECT_EQ(recorder.calls[1].kind, "Register Student2");
  EXPECT_EQ(recorder.calls[1].studentId, "77");
  EXPECT_EQ(recorder.calls[1].studentName, "Mona Adel");
}

TEST_F(RegistrationTest, AFailedParentsMessageKeepsTheStudentsFromBeingSent) {
  recorder.failFirst = true;
  // welcome() must keep the sender's DeskError to itself, so that a message that cannot be sent
  // does not interrupt the desk.
  EXPECT_NO_THROW(registration.welcome(registration.student(form("0100", "77"))));
  EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(RegistrationTest, BothMessagesReachTheGatewayInOrder) {
  LocalGateway server;
  ASSERT_TRUE(server.listening());
  // The gateway takes its settings from this file in the data folder, so it must be there before a
  // message is sent.
  writeFile(dir.file("settings.txt"), server.settingsText());
  // Holds back the answer to the first request. Without this the second could arrive before the
  // test looked, and the wait between them would not show.
  server.hold();
  const Registration viaGateway(gatewayMessages(Gateway(QString::fromStdString(dir.path()),
                                                        Clock::fixedAt(kNow))),
                                Clock::fixedAt(kNow));
  viaGateway.welcome(viaGateway.student(form("01012345678", "1234")));

  ASSERT_TRUE(waitUntil([&] { return server.targets().size() == 1; }));
  // The gateway puts a 2 before the number as typed: 01000000001 becomes 201000000001.
  EXPECT_EQ(server.phones(), std::vector<std::string>{"201000000001"});
  server.release();  // the parent's message returns; now the student's goes
  ASSERT_TRUE(waitUntil([&] { return server.targets().size() == 2; }));
  EXPECT_EQ(server.phones(), (std::vector<std::string>{"201000000001", "201012345678"}));
  // The expected texts come from the templates themselves, filled with the card, name and time
  // used above, so a change of wording does not break this test; a swap of the two kinds does.
  const auto texts = messageTemplates({"North", "", "1234", "Mona Adel", "", kNow});
  EXPECT_EQ(server.messages(),
            (std::vector<std::string>{texts.at("Register Student"), texts.at("Register Student2")}));
}

TEST_F(RegistrationTest, WithoutGatewaySettingsTheDeskIsNotTroubled) {
  // This test writes no settings.txt, so sending cannot succeed; as with the failing recorder,
  // welcome() must return without throwing.
  const Registration viaGateway(gatewayMessages(Gateway(QString::fromStdString(dir.path()))));
  EXPECT_NO_THROW(viaGateway.welcome(viaGateway.student(form("0100", "77"))));
}

}  // namespace
}  // namespace ordavo
