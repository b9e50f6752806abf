/*
 * Runs Management against a data store in a test folder, covering teacher and student records and
 * the attendance workbook. Records go in through Management or straight into a Variables box and
 * are read back from the boxes. The workbook tests combine stored students and statement entries
 * with a Teacher passed by hand, let extractStudentsTable write the file, and have openpyxl read
 * it back as JSON, so that a separate reader judges the result. The tests of refused names, links
 * and failed writes compare the whole folder tree before and after, so a stray file counts as a
 * failure.
 */
#include "classes/registry/management.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "data_folder_fixture.h"
#include "generated/stages.h"

namespace ordavo {
namespace {

namespace fs = std::filesystem;
using testing::DataFolderTest;

// Must equal the name extractStudentsTable gives the workbook, as fileOf() and the tree
// comparisons are built on it.
const std::string kFile = "كشف الحضور.xlsx";

Student student(std::string phone, std::string cardId, std::string stage, std::string branch,
                std::vector<std::string> teachers) {
  Student s;
  // Name and parent phone are derived, so expected rows can be worked out: card C1 with phone 010
  // gives "Name C1" and "P010". The card number is read here before it is moved away below.
  s.name = "Name " + cardId;
  s.phone = std::move(phone);
  // Reads s.phone, not the parameter, which has been moved from by now.
  s.parrentPhone = "P" + s.phone;
  s.stage = std::move(stage);
  s.parrentJob = "Engineer";
  s.branch = std::move(branch);
  s.teachers = StringList(std::move(teachers), ListForm::General);
  s.assignDate = "01-09-2024";
  s.cardId = std::move(cardId);
  return s;
}

Teacher storedTeacher(const std::string& name) {
  Variables v;
  const Teacher* t = v.teachers.get(store::Key(name)).record<Teacher>();
  // EXPECT, because ASSERT cannot be used in a function that returns a value. A missing teacher is
  // reported and an empty one returned, so the test carries on without a null pointer.
  EXPECT_NE(t, nullptr) << name;
  return t ? *t : Teacher{};
}

// Keeps the order of the input, so comparing the result checks the order as well.
std::vector<std::string> phonesOf(const std::vector<Student>& students) {
  std::vector<std::string> out;
  for (const auto& s : students) out.push_back(s.phone);
  return out;
}

// Every path below `root`, relative to it.
std::set<std::string> tree(const std::string& root) {
  std::set<std::string> out;
  // Does not descend into linked folders: a link is listed as one entry. The set sorts the paths,
  // since the iterator promises no order.
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    out.insert(e.path().lexically_relative(root).string());
  }
  return out;
}

// ---------------------------------------------------------------- addTeacher

using AddTeacherTest = DataFolderTest;

TEST_F(AddTeacherTest, StoresANewTeacherWithZeroCountsAndNoSessions) {
  Management().addTeacher("Omar", {"First Primary"}, {"Math", "Arabic"});

  // Read back after reopening, as the desk sees it after a restart.
  store.reset();
  store = openDataStore(dir.path() + "/velmora");
  // Variables must be pointed at the reopened store, as the one attached before has just been
  // destroyed.
  Variables::attach(store.get());
  const Teacher t = storedTeacher("Omar");
  EXPECT_EQ(t.name, "Omar");
  EXPECT_EQ(t.subjects, "[Math, Arabic]");
  EXPECT_EQ(std::vector<std::string>(t.grades), std::vector<std::string>{"First Primary"});
  StageCounts zero;
  // One zero per stage in the order of stageDisplayTexts(), so the comparison covers the order of
  // the counts too.
  for (auto stage : stageDisplayTexts()) zero.emplace_back(stage, 0);
  EXPECT_EQ(t.stageCounts, zero);
  EXPECT_TRUE(t.extras.empty());
  // A new teacher has a list of sessions that is present but empty, which differs from an absent
  // one. ASSERT guards the dereference that follows.
  ASSERT_TRUE(t.sessions.has_value());
  EXPECT_TRUE(t.sessions->empty());
}

TEST_F(AddTeacherTest, SubjectsAreStoredAsTheTextOfTheList) {
  // Items are joined with a comma and a space, without quotes or trimming. An empty item and " x "
  // thus give two spaces after the comma. The same teacher is overwritten for each case.
  const struct {
    std::vector<std::string> subjects;
    std::string text;
  } cases[] = {
      {{}, "[]"},
      {{"Math"}, "[Math]"},
      {{"Math", "Arabic", "Art"}, "[Math, Arabic, Art]"},
      {{"", " x "}, "[,  x ]"},  // stored as given
  };
  for (const auto& c : cases) {
    Management().addTeacher("T", {}, c.subjects);
    EXPECT_EQ(storedTeacher("T").subjects, c.text);
  }
}

TEST_F(AddTeacherTest, ReplacingATeacherDropsItsCountsAndSessions) {
  Teacher old;
  old.name = "Omar";
  old.subjects = "[Math]";
  old.grades = {"First Primary"};
  // A count that is not zero and a stage outside the usual list: a merge with the old record would
  // keep the 7 or leave a thirteenth entry.
  old.stageCounts = {{"First Primary", 7}, {"Extra Stage", 2}};
  old.sessions = StringList{"01-02-2024/5:6:7"};
  Variables().teachers.put(store::Key("Omar"), store::Value::of(old));

  Management().addTeacher("Omar", {"Second Prep"}, {});

  const Teacher t = storedTeacher("Omar");
  EXPECT_EQ(std::vector<std::string>(t.grades), std::vector<std::string>{"Second Prep"});
  EXPECT_EQ(t.stageCounts.size(), 12u);
  for (const auto& [stage, count] : t.stageCounts) EXPECT_EQ(count, 0) << stage;
  ASSERT_TRUE(t.sessions.has_value());
  EXPECT_TRUE(t.sessions->empty());
  EXPECT_EQ(Variables().teachers.length(), 1u);
}

// ------------------------------------------------------ getTeachers, students

TEST_F(DataFolderTest, GetTeachersListsEveryTeacherInBoxOrder) {
  Management m;
  for (const char* name : {"Zaki", "9", "Ahmed", "10", "Mona"}) m.addTeacher(name, {}, {});
  // Keys sort as text, so "10" comes before "9", and digits come before letters. The order of
  // adding plays no part.
  const std::vector<std::string> expected{"10", "9", "Ahmed", "Mona", "Zaki"};
  // Stage and branch do not narrow the result: these teachers have no grades, yet the second pair
  // still returns all five.
  for (const auto& [stage, branch] : {std::pair{"", ""}, std::pair{"First Primary", "Nasr"}}) {
    std::vector<std::string> names;
    for (const auto& t : m.getTeachers(stage, branch)) names.push_back(t.name);
    EXPECT_EQ(names, expected) << stage;
  }
}

TEST_F(DataFolderTest, AddStudentStoresUnderThePhoneReplacingTheOldRecord) {
  Management m;
  m.addStudent(student("0100", "11", "First Primary", "2dby", {"Omar"}));
  // The same phone with another card and stage: the second call replaces the whole record and adds
  // no second one.
  m.addStudent(student("0100", "22", "Second Prep", "2dby", {}));
  Variables v;
  ASSERT_EQ(v.students.length(), 1u);
  const Student* s = v.students.get(store::Key("0100")).record<Student>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->cardId, "22");
}

TEST_F(DataFolderTest, FilterStudentsKeepsExactMatchesInBoxOrder) {
  Management m;
  // Added out of key order: results follow the box, not the additions.
  m.addStudent(student("013", "4", "first primary", "2dby ", {"Omar"}));
  // The leading space in " A" is deliberate: this student must be found under " A" and not under
  // "A".
  m.addStudent(student("012", "3", "Second Prep", "2dby", {" A"}));
  m.addStudent(student("011", "2", "First Primary", "Nasr", {"a"}));
  m.addStudent(student("010", "1", "First Primary", "2dby", {"Omar", "A"}));

  // Near misses matter here. Student 013 differs by letter case in the stage and by a trailing
  // space in the branch, so neither filter returns it. An unknown kind, including "Teacher" with a
  // capital, gives an empty result and no error.
  const struct {
    std::string kind, value;
    std::vector<std::string> phones;
  } cases[] = {
      {"branch", "2dby", {"010", "012"}},
      {"branch", "Nasr", {"011"}},
      {"branch", "", {}},
      {"stage", "First Primary", {"010", "011"}},
      {"stage", "Second Prep", {"012"}},
      {"teacher", "Omar", {"010", "013"}},
      {"teacher", "A", {"010"}},  // not "a", not " A"
      {"teacher", "a", {"011"}},
      {"teacher", " A", {"012"}},
      {"Teacher", "Omar", {}},
      {"name", "Name 1", {}},
      {"", "", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(phonesOf(m.filterStudents(c.kind, c.value)), c.phones)
        << c.kind << " = '" << c.value << "'";
  }
}

// ------------------------------------------------------- extractStudentsTable

// A working folder inside the test folder, so that anything written beside
// it shows up as a change of the test folder.
class AttendanceTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    fs::create_directory(work());
  }
  std::string work() const { return dir.path() + "/work"; }
  QString workDir() const { return QString::fromStdString(work()); }
  // For "Omar" this is Mr.Omar inside the working folder, with the workbook in it.
  std::string fileOf(const std::string& name) const { return work() + "/Mr." + name + "/" + kFile; }

  // The teacher is never stored: extractStudentsTable takes name and sessions from this object.
  // Sessions may be absent or an empty list, and both are tested.
  static Teacher teacher(std::string name, std::optional<StringList> sessions) {
    Teacher t;
    t.name = std::move(name);
    t.sessions = std::move(sessions);
    return t;
  }
};

struct Sheet {
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> rows;  // empty cells read as ""
};

// A python3 that can import openpyxl, or "" when there is none.
QString pythonWithOpenpyxl() {
  // A static, so the search runs once per process, however many tests ask for it.
  static const QString found = [] {
    for (const QString& candidate : {QStringLiteral("python3"), QStringLiteral("/usr/bin/python3")}) {
      QProcess p;
      p.start(candidate, {"-c", "import openpyxl"});
      // All three checks are needed: the program started and ended in time, did not crash, and
      // could import the module.
      if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) {
        return candidate;
      }
    }
    return QString();
  }();
  return found;
}

// Reads a workbook back with openpyxl.
Sheet readBack(const std::string& path) {
  // Turns each cell into text, because QJsonValue::toString() gives an empty string for a number.
  // Empty cells become "".
  static const char* script =
      "import json, sys, openpyxl\n"
      "wb = openpyxl.load_workbook(sys.argv[1])\n"
      "ws = wb['Sheet1'] if 'Sheet1' in wb.sheetnames else wb.active\n"
      "rows = [['' if v is None else str(v) for v in r] for r in ws.iter_rows(values_only=True)]\n"
      "print(json.dumps({'names': wb.sheetnames, 'rows': rows}))\n";
  QProcess p;
  p.start(pythonWithOpenpyxl(), {"-c", script, QString::fromStdString(path)});
  Sheet sheet;
  // A failed read is reported here and gives an empty sheet, so the caller needs no check of its
  // own.
  if (!p.waitForFinished(60000) || p.exitCode() != 0) {
    ADD_FAILURE() << "openpyxl could not read " << path << ": "
                  << p.readAllStandardError().toStdString();
    return sheet;
  }
  const QJsonObject doc = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
  for (const auto& n : doc["names"].toArray()) sheet.names.push_back(n.toString().toStdString());
  for (const auto& r : doc["rows"].toArray()) {
    std::vector<std::string> row;
    for (const auto& c : r.toArray()) row.push_back(c.toString().toStdString());
    sheet.rows.push_back(std::move(row));
  }
  return sheet;
}

class WorkbookTest : public AttendanceTest {
 protected:
  void SetUp() override {
    // Skips before any folder is made. TearDown still runs after a skip, so it has to cope with a
    // SetUp that was cut short.
    if (pythonWithOpenpyxl().isEmpty()) GTEST_SKIP() << "python3 with openpyxl not available";
    AttendanceTest::SetUp();
  }
};

TEST_F(WorkbookTest, MarksEachStudentOfTheTeacherPerSession) {
  const std::string s1 = "01-02-2024/5:6:7", s2 = "08-02-2024/5:6:7", s3 = "15-02-2024/5:6:7";
  Variables v;
  // Both list forms the statement box can hold; s3 has no entry at all.
  v.statement.put(store::Key(s1), store::Value(store::List{"C1", "C3"}));
  v.statement.put(store::Key(s2), store::Value(store::TextList{"C3", "C9"}));
  Management m;
  m.addStudent(student("010", "C1", "First Primary", "2dby", {"Omar"}));
  m.addStudent(student("011", "C2", "Second Prep", "2dby", {"Hany", "Omar"}));
  m.addStudent(student("012", "C3", "First Primary", "Nasr", {"Omar"}));
  m.addStudent(student("013", "C4", "First Primary", "2dby", {"Hany"}));  // not listed

  // C3 is in both statement entries and gets two ticks, C1 only in the first. C9 belongs to no
  // student and adds no row. C2 is listed although Omar is second among its teachers.
  m.extractStudentsTable(teacher("Omar", StringList{s1, s2, s3}), workDir());

  const Sheet sheet = readBack(fileOf("Omar"));
  EXPECT_EQ(sheet.names, std::vector<std::string>{"Sheet1"});
  const std::vector<std::vector<std::string>> expected{
      {"ID", "Name", "Phone", "Parent", "Stage", s1, s2, s3},
      {"C1", "Name C1", "010", "P010", "First Primary", "✅", "❌", "❌"},
      {"C2", "Name C2", "011", "P011", "Second Prep", "❌", "❌", "❌"},
      {"C3", "Name C3", "012", "P012", "First Primary", "✅", "✅", "❌"},
  };
  EXPECT_EQ(sheet.rows, expected);
  // Only the workbook is left in the teacher's folder.
  EXPECT_EQ(tree(work()), (std::set<std::string>{"Mr.Omar", "Mr.Omar/" + kFile}));
}

TEST_F(WorkbookTest, ATeacherWithoutSessionsGivesFiveColumns) {
  Management().addStudent(student("010", "C1", "First Primary", "2dby", {"Omar"}));
  // The second round writes over the first one's file, so both forms must give the same five
  // columns.
  for (const auto& sessions : {std::optional<StringList>{}, std::optional<StringList>{StringList{}}}) {
    Management().extractStudentsTable(teacher("Omar", sessions), workDir());
    const Sheet sheet = readBack(fileOf("Omar"));
    const std::vector<std::vector<std::string>> expected{
        {"ID", "Name", "Phone", "Parent", "Stage"},
        {"C1", "Name C1", "010", "P010", "First Primary"},
    };
    EXPECT_EQ(sheet.rows, expected) << (sessions ? "empty" : "absent");
  }
}

TEST_F(WorkbookTest, AnExistingWorkbookIsReplaced) {
  Management m;
  m.addStudent(student("010", "C1", "First Primary", "2dby", {"Omar"}));
  m.extractStudentsTable(teacher("Omar", StringList{"a", "b"}), workDir());
  m.extractStudentsTable(teacher("Omar", StringList{"c"}), workDir());
  const Sheet sheet = readBack(fileOf("Omar"));
  ASSERT_EQ(sheet.rows.size(), 2u);
  EXPECT_EQ(sheet.rows[0].back(), "c");
  // Five fixed columns and one session. Had the old sheet of seven columns been kept, "b" would
  // still be the last heading.
  EXPECT_EQ(sheet.rows[0].size(), 6u);
  // The teacher's folder and the workbook in it.
  EXPECT_EQ(tree(work()).size(), 2u);  // no scratch files left
}

TEST_F(WorkbookTest, ALinkInPlaceOfTheWorkbookIsReplacedNotFollowed) {
  const std::string victim = dir.path() + "/victim.txt";
  testing::writeFile(victim, "keep");
  fs::create_directory(work() + "/Mr.Omar");
  // Writing through this link would overwrite the victim file, so the workbook has to take the
  // link's place.
  fs::create_symlink(victim, fileOf("Omar"));

  Management().extractStudentsTable(teacher("Omar", StringList{}), workDir());

  EXPECT_EQ(testing::readFile(victim), "keep");
  EXPECT_FALSE(fs::is_symlink(fileOf("Omar")));
  EXPECT_EQ(readBack(fileOf("Omar")).rows.size(), 1u);
}

TEST_F(WorkbookTest, WithoutAWorkingFolderTheCurrentFolderIsUsed) {
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(workDir()));
  // The macro catches an exception, so the line that restores the current folder still runs. That
  // folder belongs to the whole process, and later tests would otherwise start in the wrong place.
  EXPECT_NO_THROW(Management().extractStudentsTable(teacher("Omar", {})));
  QDir::setCurrent(before);
  EXPECT_EQ(readBack(fileOf("Omar")).rows.size(), 1u);
}

TEST_F(WorkbookTest, DotsAfterThePrefixStayInsideTheWorkingFolder) {
  // "Mr." + "." or ".." is a plain folder name inside the working folder.
  for (const char* name : {".", ".."}) {
    // "Mr." with "." gives the folder "Mr..", and with ".." it gives "Mr...". Neither is a step to
    // a parent folder.
    Management().extractStudentsTable(teacher(name, StringList{}), workDir());
    EXPECT_EQ(readBack(fileOf(name)).rows.size(), 1u) << name;
  }
  EXPECT_EQ(tree(work()),
            (std::set<std::string>{"Mr..", "Mr../" + kFile, "Mr...", "Mr.../" + kFile}));
}

TEST_F(AttendanceTest, NamesThatCannotBeOneFolderInsideAreRefused) {
  Management().addStudent(student("010", "C1", "First Primary", "2dby", {"x"}));
  // Separators are shown as they are, while control characters and invalid UTF-8 become U+FFFD in
  // the message. The name with a NUL passes its length of 8, since a plain literal would end at
  // the NUL.
  const struct {
    std::string name;
    std::string shown;  // in the desk message; "" for the name itself
  } cases[] = {
      {"../evil", ""},
      {"a/../../evil", ""},
      {"a/b", ""},
      {"/tmp/evil", ""},
      {"x\\y", ""},
      {"..\\evil", ""},
      {std::string("nul\0byte", 8), "nul\uFFFDbyte"},
      {"tab\there", "tab\uFFFDhere"},
      {"line\nbreak", "line\uFFFDbreak"},
      {"del\x7f", "del\uFFFD"},
      {"c1\xc2\x85", "c1\uFFFD"},  // U+0085, a control character
      {"bad\xff utf8", "bad\uFFFD utf8"},
      {std::string(300, 'x'), ""},  // longer than a folder name may be
  };
  // With "Mr.a" present, "a/b" and "a/../../evil" would resolve if the
  // separators were let through.
  fs::create_directory(work() + "/Mr.a");
  const auto before = tree(dir.path());
  for (const auto& c : cases) {
    try {
      Management().extractStudentsTable(teacher(c.name, StringList{"s"}), workDir());
      // Reached only if nothing was thrown. A refusal must carry the exact text for the desk and a
      // detail that is not empty.
      ADD_FAILURE() << "no error for " << c.name;
    } catch (const DeskError& e) {
      EXPECT_EQ(std::string(e.what()), "Could not write the attendance list of " +
                                           (c.shown.empty() ? c.name : c.shown) + ".");
      EXPECT_FALSE(e.detail().empty());
    }
    // Compared after each case, so a leftover is reported under the name that caused it.
    EXPECT_EQ(tree(dir.path()), before) << c.name;
  }
}

TEST_F(AttendanceTest, AFolderLinkLeadingOutsideIsRefused) {
  const std::string outside = dir.path() + "/outside";
  fs::create_directory(outside);
  fs::create_directory_symlink(outside, work() + "/Mr.Link");
  // The target does not exist, so a check that follows links would report the folder as missing
  // although the link is there.
  fs::create_directory_symlink(dir.path() + "/ghost", work() + "/Mr.Ghost");  // dangling
  // The outside folder also lies below the test folder, so a file written through the link would
  // appear in this tree.
  const auto before = tree(dir.path());
  for (const char* name : {"Link", "Ghost"}) {
    EXPECT_THROW(Management().extractStudentsTable(teacher(name, StringList{}), workDir()),
                 DeskError)
        << name;
    EXPECT_EQ(tree(dir.path()), before) << name;
  }
}

TEST_F(AttendanceTest, FailuresBeforeWritingLeaveNothingBehind) {
  const auto before = tree(dir.path());
  // A working folder that does not exist.
  EXPECT_THROW(Management().extractStudentsTable(
                   teacher("Omar", StringList{}), QString::fromStdString(dir.path() + "/missing")),
               DeskError);
  // More sessions than a sheet has columns.
  StringList many;
  // With the five fixed columns this makes 16385, one more than the 16384 an xlsx sheet can hold;
  // 16379 sessions would still fit.
  for (int i = 0; i < 16380; ++i) many.push_back(std::to_string(i));
  EXPECT_THROW(Management().extractStudentsTable(teacher("Omar", many), workDir()),
               DeskError);
  // One comparison covers both failures: neither may leave a teacher's folder or a partial file.
  EXPECT_EQ(tree(dir.path()), before);
}

}  // namespace
}  // namespace ordavo
