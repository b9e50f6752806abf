#include "classes/students/student_rows.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data_folder_fixture.h"
#include "store/error.h"

namespace ordavo {
namespace {

using testing::DataFolderTest;

Student student(std::string name, std::string phone, std::string cardId) {
  Student s;
  s.name = std::move(name);
  s.phone = std::move(phone);
  s.cardId = std::move(cardId);
  return s;
}

// Stores each student under its phone, as registration does.
void storeAll(const std::vector<Student>& students) {
  Variables v;
  for (const Student& s : students) v.students.put(store::Key(s.phone), Value::of(s));
}

std::vector<std::string> ids(const std::vector<StudentRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.id);
  return out;
}

std::vector<std::string> names(const std::vector<StudentRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.name());
  return out;
}

// ------------------------------------------------------------------ the rows

using StudentRows = DataFolderTest;

TEST_F(StudentRows, OrderIdsDescendingAsText) {
  storeAll({student("Seven", "0101", "7"), student("Ten", "0102", "10"), student("Nine", "0103", "9")});
  EXPECT_EQ(ids(studentRows(Variables().students)), (std::vector<std::string>{"9", "7", "10"}));
}

TEST_F(StudentRows, IdsLoseTheirSpacesAndSortWithout) {
  // "2 9" sorts as "29", above "25" and below "3".
  storeAll({student("A", "0101", "2 9"), student("B", "0102", "3"), student("C", "0103", " 25 ")});
  EXPECT_EQ(ids(studentRows(Variables().students)), (std::vector<std::string>{"3", "29", "25"}));
}

TEST_F(StudentRows, CarryEveryStudentTextAndLeaveOutOtherValues) {
  Student s = student("Mona", "0101", "12");
  s.parrentPhone = "0111";
  s.stage = "First Secondry";
  s.branch = "3lmy";
  s.assignDate = "01-02-2026";
  s.parrentJob = "Doctor";
  s.teachers = {"Mr. A", "أ. ب"};
  storeAll({s});
  Variables().students.put(store::Key(std::string("x")), store::Value("not a student"));

  const auto rows = studentRows(Variables().students);
  ASSERT_EQ(rows.size(), 1u);
  const StudentRow& r = rows[0];
  EXPECT_EQ(r.name(), "Mona");
  EXPECT_EQ(r.phone(), "0101");
  EXPECT_EQ(r.parent(), "0111");
  EXPECT_EQ(r.stage(), "First Secondry");
  EXPECT_EQ(r.branch(), "3lmy");
  EXPECT_EQ(r.assignDate(), "01-02-2026");
  EXPECT_EQ(r.parrentJob(), "Doctor");
  EXPECT_EQ(r.teachersText(), "Mr. A, أ. ب");
}

TEST(StudentRowTeachers, JoinedWithCommas) {
  Student s;
  StudentRow row{std::make_shared<const Student>(s), ""};
  EXPECT_EQ(row.teachersText(), "");
  s.teachers = {"One"};
  row.student = std::make_shared<const Student>(s);
  EXPECT_EQ(row.teachersText(), "One");
}

// ---------------------------------------------------------------- the search

// Stored under their phones "01" to "06", which is also their box order.
const std::vector<Student> kSearched = {
    student("Mohamed Ali 2", "01", "1001 2002"),
    student("Sara Mohamed", "02", "2"),
    student("Omar Hassan", "03", "04"),  // the card id is the next student's phone
    student("Ali Omar", "04", "5005"),
    student("mona", "05", "6006"),
    student("محمد علي", "06", "7007"),
};

struct SearchCase {
  const char* label;
  const char* query;
  std::vector<std::string> names;  // found, in order
};

class SearchRows : public DataFolderTest, public ::testing::WithParamInterface<SearchCase> {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    storeAll(kSearched);
  }
};

TEST_P(SearchRows, WalkBoxOrderAndStopAtAnExactCardOrPhone) {
  EXPECT_EQ(names(searchStudentRows(Variables().students, GetParam().query)), GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchRows,
    ::testing::Values(
        SearchCase{"CardAsStored", "1001 2002", {"Mohamed Ali 2"}},
        SearchCase{"CardWithoutItsSpaceFindsNothing", "10012002", {}},
        SearchCase{"PhoneAlone", "05", {"mona"}},
        SearchCase{"CardBeforeEqualPhoneWins", "04", {"Omar Hassan"}},
        SearchCase{"NameMatchesBeforeExactCardStay", "2", {"Mohamed Ali 2", "Sara Mohamed"}},
        SearchCase{"FragmentInSeveralNames", "Mohamed", {"Mohamed Ali 2", "Sara Mohamed"}},
        SearchCase{"CaseKept", "mohamed", {}},
        SearchCase{"ArabicFragment", "مد", {"محمد علي"}},
        SearchCase{"EmptyFindsNothing", "", {}},
        SearchCase{"NothingFound", "xyz", {}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(StudentRows, SearchResultsKeepTheCardIdAsStored) {
  storeAll(kSearched);
  const auto found = searchStudentRows(Variables().students, "1001 2002");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id, "1001 2002");
}

// --------------------------------------------------------------- the table

class TableTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    storeAll(kSearched);
  }
  StudentTable table;
};

TEST_F(TableTest, ShowsTheRowsWhileTheQueryIsEmptyElseTheResults) {
  table.load(Variables().students);
  EXPECT_EQ(&table.shown(), &table.rows());
  EXPECT_EQ(table.rows().size(), kSearched.size());

  table.search(Variables().students, "Omar");
  EXPECT_EQ(names(table.shown()), (std::vector<std::string>{"Omar Hassan", "Ali Omar"}));

  table.search(Variables().students, "");
  EXPECT_EQ(&table.shown(), &table.rows());
}

TEST_F(TableTest, LoadingSearchesAgainForTheQueryKept) {
  table.load(Variables().students, "mona");
  EXPECT_EQ(table.query(), "mona");
  EXPECT_EQ(names(table.shown()), (std::vector<std::string>{"mona"}));
}

TEST_F(TableTest, DeleteRemovesFromBoxRowsAndResults) {
  table.load(Variables().students);
  table.search(Variables().students, "Omar");
  EXPECT_EQ(table.shownPositions("04"), (std::vector<std::size_t>{1}));

  table.remove(Variables().students, "04");

  EXPECT_FALSE(Variables().students.containsKey(store::Key(std::string("04"))));
  EXPECT_EQ(names(table.results()), (std::vector<std::string>{"Omar Hassan"}));
  EXPECT_EQ(table.rows().size(), kSearched.size() - 1);
  for (const auto& r : table.rows()) EXPECT_NE(r.phone(), "04");
  // A fresh load does not bring it back.
  table.load(Variables().students);
  EXPECT_EQ(table.rows().size(), kSearched.size() - 1);
}

TEST_F(TableTest, DeletingAMissingKeyOnlyDropsTheLines) {
  table.load(Variables().students);
  Variables().students.deleteKey(store::Key(std::string("05")));
  table.remove(Variables().students, "05");
  EXPECT_EQ(table.rows().size(), kSearched.size() - 1);
  EXPECT_EQ(Variables().students.length(), kSearched.size() - 1);
}

}  // namespace
}  // namespace ordavo
