/*
 * Checks how teachers are registered, counted and removed, on top of the shared data folder
 * fixture. Taps on the grade and subject choices land in the boxes of Variables,
 * addTeacherFromChoices turns them into a stored teacher, and the numbers per stage come from the
 * teacher lists that students carry. The state lives in the boxes, so separate Variables objects
 * and freshly made choices see the same data. Choices have to be toggled before the add, because a
 * successful add empties them.
 */
#include "classes/teachers/teachers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classes/common/variables.h"
#include "classes/registry/management.h"
#include "data_folder_fixture.h"
#include "generated/l10n.h"
#include "generated/stages.h"

namespace ordavo {
namespace {

using testing::DataFolderTest;

// Names the language outright, so the result does not depend on which catalogue is loaded.
std::string arabic(S::Key key) { return std::string(S::catalogueText(Language::Arabic, key)); }

Student student(const std::string& phone, const std::string& stage, std::vector<std::string> teachers) {
  Student s;
  s.name = "student " + phone;
  s.phone = phone;
  s.stage = stage;
  s.teachers = teachers;
  return s;
}

Teacher teacher(const std::string& name, std::vector<std::string> grades = {}) {
  Teacher t;
  t.name = name;
  t.grades = grades;
  return t;
}

class RegistryView : public DataFolderTest {
 protected:
  // The Arabic catalogue is loaded for each test, yet the lines expected below keep stage texts
  // such as "First Primary" in English.
  void SetUp() override {
    DataFolderTest::SetUp();
    S::load(kAppLocale);
  }
  // The phone is the key, so students given to one call need distinct phones to stay separate
  // records.
  void store(const std::vector<Student>& students) {
    Variables v;
    for (const Student& s : students) v.students.put(store::Key(s.phone), store::Value::of(s));
  }
};

// ------------------------------------------------------ students per stage

const std::vector<Student> kStudents = {
    student("1", "First Primary", {"Ali", "Mona"}),
    student("2", "First Primary", {"Ali"}),
    student("3", "First Primary", {"Ali", "Ali"}),  // listed twice: one student
    student("4", "Second Primary", {"Ali"}),
    student("5", "الصف الأول الابتدائي", {"Ali"}),  // the catalogue text is another stage text
    student("6", "First Primary", {"ali"}),          // names compare exactly
    student("7", "First Primary", {}),
};

// `line` is the whole expected text, stage and number together, not just the count.
struct CountCase {
  const char* teacher;
  const char* stage;
  const char* line;
};

class StudentsPerStage : public RegistryView, public ::testing::WithParamInterface<CountCase> {};

// For Ali in "First Primary" students 1, 2 and 3 count, which gives 3: student 3 lists him twice
// but counts once, student 5 has another stage text and student 6 lists "ali".
TEST_P(StudentsPerStage, CountsStudentsOfTheStageWhoListTheTeacher) {
  store(kStudents);
  const CountCase& c = GetParam();
  // The free function and StudentNumbers must agree on the same line for the same data.
  EXPECT_EQ(getStudentsNumbers(teacher(c.teacher), c.stage), c.line);
  EXPECT_EQ(StudentNumbers().line(teacher(c.teacher), c.stage), c.line);
}

// A stage without students, or a teacher nobody lists, still gives a line ending in 0 rather than
// an empty text.
INSTANTIATE_TEST_SUITE_P(
    Cases, StudentsPerStage,
    ::testing::Values(CountCase{"Ali", "First Primary", "First Primary: 3"},
                      CountCase{"Ali", "Second Primary", "Second Primary: 1"},
                      CountCase{"Mona", "First Primary", "First Primary: 1"},
                      CountCase{"ali", "First Primary", "First Primary: 1"},
                      CountCase{"Ali", "Third Prep", "Third Prep: 0"},
                      CountCase{"Nobody", "First Primary", "First Primary: 0"}));

TEST_F(RegistryView, TileLinesFollowSchoolOrderForStagesGivenByTheirCatalogueText) {
  store(kStudents);
  // Grades in another order, one display text (not the catalogue text) and
  // an unknown text: only the two catalogue texts give lines.
  const Teacher ali = teacher("Ali", {arabic(S::Key::Thirdprep), "Second Primary",
                                      arabic(S::Key::FirstPrimary), "Music"});
  // Third Prep is given first but comes out last, and keeps its line at 0. "Second Primary" gives
  // no line even though student 4 would count for it.
  EXPECT_EQ(StudentNumbers().lines(ali),
            (std::vector<std::string>{"First Primary: 3", "Third Prep: 0"}));
  // Students do list Ali, but the lines come from the teacher's own grades, and here there are
  // none.
  EXPECT_TRUE(StudentNumbers().lines(teacher("Ali")).empty());
}

// -------------------------------------------------------------- choices

TEST_F(RegistryView, AChoiceIsFlippedByItsTilesTapAndReadInBoxOrder) {
  TextChoice choice = subjectChoice();
  // The second argument is the state before the tap: false puts the text in, true takes it out.
  choice.toggle("Math", false);
  choice.toggle("Arabic", false);
  choice.toggle("علوم", false);
  EXPECT_TRUE(choice.isChosen("Math"));
  EXPECT_FALSE(choice.isChosen("Physics"));
  EXPECT_EQ(choice.texts(), (std::vector<std::string>{"Arabic", "Math", "علوم"}));
  choice.toggle("Math", true);
  EXPECT_FALSE(choice.isChosen("Math"));
  EXPECT_EQ(choice.texts(), (std::vector<std::string>{"Arabic", "علوم"}));
  // The two choices are separate boxes.
  EXPECT_TRUE(gradeChoice().texts().empty());
}

// The box is filled directly under a key that differs from its value, which shows that isChosen
// looks at values and not at keys.
TEST_F(RegistryView, ChosenMeansAmongTheValues) {
  Variables().grades.put(store::Key("key"), store::Value("value"));
  EXPECT_TRUE(gradeChoice().isChosen("value"));
  EXPECT_FALSE(gradeChoice().isChosen("key"));
}

TEST_F(RegistryView, AddingATeacherTakesBothChoicesAndEmptiesThem) {
  const std::string firstPrep = arabic(S::Key::Firstprep);
  const std::string thirdPrep = arabic(S::Key::Thirdprep);
  Variables v;
  // Tapped third before first, so that the order checked below cannot come from the taps.
  gradeChoice().toggle(thirdPrep, false);
  gradeChoice().toggle(firstPrep, false);
  subjectChoice().toggle("Math", false);
  subjectChoice().toggle("Arabic", false);

  addTeacherFromChoices("Ali");

  // `v` was made before the taps and the add, and still sees what they stored.
  const Teacher* stored = v.teachers.get(store::Key("Ali")).record<Teacher>();
  ASSERT_NE(stored, nullptr);
  // Box order, not the order of the taps.
  EXPECT_EQ(std::vector<std::string>(stored->grades), (std::vector<std::string>{firstPrep, thirdPrep}));
  // Subjects are kept as one bracketed text, while grades stay a list.
  EXPECT_EQ(stored->subjects, "[Arabic, Math]");
  EXPECT_EQ(v.grades.length(), 0u);
  EXPECT_EQ(v.subjects.length(), 0u);
  EXPECT_EQ(v.teachers.length(), 1u);
}

// A teacher added under a stored name would replace it and lose its counts
// and sessions; an empty name would be a teacher nobody can tell.
TEST_F(RegistryView, EmptyAndTakenTeacherNamesAreRefusedAndNothingStored) {
  Variables v;
  // Stored without going through the choices, so that the subject tapped below is the only pending
  // choice.
  Management().addTeacher("Ali", {"old"}, {"Old"});
  const std::string before = v.teachers.get(store::Key("Ali")).record<Teacher>()->subjects;
  subjectChoice().toggle("Math", false);
  struct Case {
    std::string name, why;
  };
  // Names are compared without their outer spaces: "   " counts as empty and " Ali " as the taken
  // "Ali".
  const Case cases[] = {
      {"", "Please enter the teacher's name"},
      {"   ", "Please enter the teacher's name"},
      {"Ali", "The teacher Ali already exists"},
      {" Ali ", "The teacher Ali already exists"},
  };
  for (const Case& c : cases) {
    try {
      addTeacherFromChoices(c.name);
      // Reached only when nothing was thrown; it records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << "stored '" << c.name << "'";
    } catch (const DeskError& e) {
      EXPECT_EQ(std::string(e.what()), c.why);
    }
  }
  EXPECT_EQ(v.teachers.length(), 1u);
  EXPECT_EQ(v.teachers.get(store::Key("Ali")).record<Teacher>()->subjects, before);
  EXPECT_TRUE(subjectChoice().isChosen("Math"));  // the choice waits for a good name
}

// ------------------------------------------------------ removing a teacher

TEST_F(RegistryView, DeletingATeacherLeavesStudentsAsTheyWere) {
  store(kStudents);
  // No choices are pending, so both teachers are stored without grades or subjects.
  addTeacherFromChoices("Ali");
  addTeacherFromChoices("Mona");
  deleteTeacher("Ali");
  // Stops the test here if the size is wrong, since the next line reads element 0.
  ASSERT_EQ(registeredTeachers().size(), 1u);
  EXPECT_EQ(registeredTeachers()[0].name, "Mona");
  const Student* first = Variables().students.get(store::Key("1")).record<Student>();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::vector<std::string>(first->teachers), (std::vector<std::string>{"Ali", "Mona"}));
  // Added again, the teacher counts them again.
  addTeacherFromChoices("Ali");
  // The number is worked out from the students' untouched lists, so the new record gets back the 3
  // of the deleted one.
  EXPECT_EQ(getStudentsNumbers(registeredTeachers()[0], "First Primary"), "First Primary: 3");
}

}  // namespace
}  // namespace ordavo
