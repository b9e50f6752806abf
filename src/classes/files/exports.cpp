/*
 * Plans the student, book and online-code exports from the records in the data store; nothing is
 * written to disk here. Each export picks one of three layouts from its two filters: no teacher
 * filter, one teacher over all stages, or one teacher with one stage. Students are laid out in
 * allStudents itself, while books and codes are first reduced to a common view and then share one
 * builder. Where a layout has a sheet per teacher or per stage, those sheets get their headings
 * before the records are walked, so a teacher or stage without rows still appears.
 */
#include "classes/files/exports.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "adapters/records.h"
#include "classes/common/variables.h"
#include "classes/day/history_workbook.h"
#include "classes/sales/sales.h"
#include "generated/stages.h"

namespace ordavo {

namespace {

// Teachers must stay last, because the short rows and their heading are made by dropping the final
// cell.
const WorkbookRow kStudentHeader = {"ID",    "Name",        "Phone",      "Parent", "Stage",
                                    "Branch", "Assign Date", "Parent Job", "School", "Teachers"};

std::string today(const Clock& clock) { return Clock::dayMonthYear(clock.now()).toStdString(); }

bool isAll(const std::string& filter) { return filter == kAllFilter; }

// Fills the ten cells in the order of kStudentHeader, so moving one means moving its heading too.
// Teachers share one cell: two names give "A, B" and none gives an empty cell.
WorkbookRow studentRow(const Student& s) {
  std::string teachers;
  for (std::size_t i = 0; i < s.teachers.size(); ++i) {
    if (i > 0) teachers += ", ";
    teachers += s.teachers[i];
  }
  return {s.cardId,     s.name,          s.phone, s.parrentPhone, s.stage, s.branch, s.assignDate,
          s.parrentJob, cellOf(s.school), std::move(teachers)};
}

// Heading for the sheets of single teachers. It has to lose the same cell as the brief rows in
// allStudents, or headings and values would no longer line up.
WorkbookRow shortHeader() {
  WorkbookRow h = kStudentHeader;
  h.pop_back();
  return h;
}

bool hasTeacher(const Student& s, const std::string& name) {
  return std::find(s.teachers.begin(), s.teachers.end(), name) != s.teachers.end();
}

// Calls f once for each Student record, in the box's own order, and passes over entries that hold
// no Student.
template <class F>
void forEachStudent(F f) {
  for (const auto& [key, entry] : Variables().students.entries()) {
    if (const auto* s = entry.value.template record<Student>()) f(*s);
  }
}

// The stage a text names, in any of the forms records hold.
std::optional<Stage> stageNamed(const std::string& text) {
  // The first stage with a matching form wins. The match is exact, so other capitals or an extra
  // space name no stage.
  for (const Stage& st : kStages) {
    if (text == st.displayText || text == S::catalogueText(Language::English, st.key) ||
        text == S::catalogueText(Language::Arabic, st.key)) {
      return st;
    }
  }
  return std::nullopt;
}

// Sheets by name, appended in order of first use after those made up front.
class SheetSet {
 public:
  // Keeps a reference, so the plan must outlive the set. Sheets already in the plan are not
  // indexed: a teacher called "Sheet1" gets a second sheet rather than the one newWorkbook made.
  explicit SheetSet(WorkbookPlan& plan) : plan_(plan) {}

  // The size before the push is the position the new sheet will have. When a name is added twice,
  // emplace keeps the first position, so rows go to the first of the two sheets.
  void add(const std::string& name, WorkbookRow header) {
    index_.emplace(name, plan_.sheets.size());
    plan_.sheets.push_back({name, {std::move(header)}});
  }
  // The sheet `name`, made with `header` when there is none yet.
  WorkbookSheet& at(const std::string& name, const WorkbookRow& header) {
    // The returned reference holds until the next sheet is added, since growing the vector may
    // move the sheets. Callers finish the rows of one item before they ask for another sheet.
    auto it = index_.find(name);
    if (it == index_.end()) {
      add(name, header);
      return plan_.sheets.back();
    }
    return plan_.sheets[it->second];
  }

 private:
  WorkbookPlan& plan_;
  // Positions rather than pointers, because positions stay right when the vector grows.
  std::unordered_map<std::string, std::size_t> index_;
};

// What the book and code exports need of either record.
struct Sold {
  // Borrowed pointers into a record in its box, which spare a copy of the buyer list. They hold
  // only while that record stays in place.
  const std::string* name;
  const std::string* stage;
  const std::string* teacher;
  const std::string* price;
  const std::string* remaining;
  const std::vector<std::pair<std::string, Student>>* buyers;
};

struct SalesKind {
  const char* box;
  const char* filePrefix;  // "Books of " / "Codes of "
  const char* stageHeader;
  const char* nameHeader;
  const char* priceHeader;
  // The spelling has to equal the stages' display texts, because rows are filed under displayText.
  // A name that differed would keep just its heading, and the rows would go to a new sheet at the
  // end.
  std::vector<std::string> stageSheets;  // the twelve, in this export's order
};

// Built on the first call and shared from then on, so callers may keep the reference.
const SalesKind& bookKind() {
  static const SalesKind k{"books", "Books of ", "Book Stage", "Book Name", "Book Price",
                           {"Third Prep", "First Secondry", "Second Secondry", "Third Secondry",
                            "Second Prep", "First Prep", "First Primary", "Second Primary",
                            "Third Primary", "Fourth Primary", "Fifth Primary", "Sixth Primary"}};
  return k;
}

const SalesKind& codeKind() {
  static const SalesKind k{"onlinecodes", "Codes of ", "Code Stage", "Code Name", "Code Price",
                           {"First Primary", "Second Primary", "Third Primary", "Fourth Primary",
                            "Fifth Primary", "Sixth Primary", "Third Prep", "First Secondry",
                            "Second Secondry", "Third Secondry", "Second Prep", "First Prep"}};
  return k;
}

// Tries each entry as a Book, then as an OnlineCode, and skips it when it is neither. The result
// points into the box and owns nothing.
std::vector<Sold> soldItems(const char* boxName) {
  std::vector<Sold> out;
  for (const auto& [key, entry] : Variables::dataStore().box(boxName).entries()) {
    if (const auto* b = entry.value.record<Book>()) {
      out.push_back({&b->name, &b->stage, &b->teacher.name, &b->price, &b->remaining, &b->buyers});
    } else if (const auto* c = entry.value.record<OnlineCode>()) {
      out.push_back({&c->name, &c->stage, &c->teacher.name, &c->price, &c->remaining, &c->buyers});
    }
  }
  return out;
}

// The teacher filter is tested first, then the stage, so the last layout is reached only when both
// name something. With "All" and "Third Prep" a book file is called "Books of All Teachers in
// Third Prep until", then the date and ".xlsx".
WorkbookPlan salesExport(const SalesKind& kind, const std::string& teacher, const std::string& stage,
                         const std::string& date) {
  // Records stay alive in their box for as long as the plan is built.
  const std::vector<Sold> items = soldItems(kind.box);

  if (isAll(teacher)) {
    const std::string fileName = std::string(kind.filePrefix) + "All Teachers in " +
                                 (isAll(stage) ? std::string("All Stages") : stage) + " until " +
                                 date + ".xlsx";
    WorkbookPlan plan = newWorkbook(fileName);
    const WorkbookRow header = {"Student ID",    "Student Phone", "Student Name", kind.stageHeader,
                                "Student Stage", kind.nameHeader, kind.priceHeader};
    SheetSet sheets(plan);
    for (const std::string& name : teacherNames()) sheets.add(name, header);
    for (const Sold& item : items) {
      if (!isAll(stage) && !sameStage(*item.stage, stage)) continue;
      // Tested before the sheet is looked up, so an item without buyers cannot bring in a sheet
      // for a teacher no longer listed.
      if (item.buyers->empty()) continue;
      // A teacher deleted since still gets a sheet for the rows.
      WorkbookSheet& sheet = sheets.at(*item.teacher, header);
      const std::string title = titleOf(*item.name);
      // The stamp is not shown and does not merge anything: each purchase is a row of its own.
      for (const auto& [stamp, buyer] : *item.buyers) {
        sheet.rows.push_back({buyer.cardId, buyer.phone, buyer.name, *item.stage, buyer.stage, title,
                              *item.price});
      }
    }
    return plan;
  }

  if (isAll(stage)) {
    WorkbookPlan plan =
        newWorkbook(std::string(kind.filePrefix) + teacher + " in All Stages until " + date + ".xlsx");
    const WorkbookRow header = {"Student ID", "Student Phone", "Student Name", kind.nameHeader};
    SheetSet sheets(plan);
    for (const std::string& name : kind.stageSheets) sheets.add(name, header);
    for (const Sold& item : items) {
      if (*item.teacher != teacher || item.buyers->empty()) continue;
      // A stage held as a catalogue text goes to its stage's sheet; a text
      // that names no stage gets a sheet of its own.
      const std::optional<Stage> st = stageNamed(*item.stage);
      WorkbookSheet& sheet =
          sheets.at(st ? std::string(st->displayText) : *item.stage, header);
      const std::string title = titleOf(*item.name);
      for (const auto& [stamp, buyer] : *item.buyers) {
        sheet.rows.push_back({buyer.cardId, buyer.phone, buyer.name, title});
      }
    }
    return plan;
  }

  WorkbookPlan plan =
      newWorkbook(std::string(kind.filePrefix) + teacher + " in " + stage + " until " + date + ".xlsx");
  for (const Sold& item : items) {
    // The name is the title, "/", the teacher's name, "/", the stage.
    const std::string& name = *item.name;
    // With teacher "T1", the name "Algebra/T1/Third Prep" leaves "T1/Third Prep" after the first
    // slash. The prefix "T1/" is then taken off and "Third Prep" is compared with the stage. The
    // slash in the prefix keeps "T1" from matching a teacher called "T10".
    const std::size_t slash = name.find('/');
    if (slash == std::string::npos) continue;
    const std::string rest = name.substr(slash + 1);
    const std::string prefix = teacher + "/";
    if (rest.compare(0, prefix.size(), prefix) != 0) continue;
    if (!sameStage(rest.substr(prefix.size()), stage)) continue;
    const std::string title = titleOf(name);
    // Three rows stand above the buyers: item headings, item values and buyer headings. An item
    // without buyers still gets its sheet here, as its price and remaining count are worth
    // showing.
    WorkbookSheet sheet{title,
                        {{"Price", "Title", "Remaining"},
                         {*item.price, title, *item.remaining},
                         {"Student id", "Student phone", "Student Name"}}};
    for (const auto& [stamp, buyer] : *item.buyers) {
      sheet.rows.push_back({buyer.cardId, buyer.phone, buyer.name});
    }
    plan.sheets.push_back(std::move(sheet));
  }
  return plan;
}

}  // namespace

// Equal texts are accepted first, so a text that names no known stage still matches itself. Two
// different unknown texts do not match, since both lookups must succeed.
bool sameStage(const std::string& a, const std::string& b) {
  if (a == b) return true;
  const std::optional<Stage> sa = stageNamed(a);
  const std::optional<Stage> sb = stageNamed(b);
  return sa && sb && sa->key == sb->key;
}

// The clock is kept instead of a date, so each export carries the day on which it is asked for.
Exports::Exports(Clock clock) : clock_(std::move(clock)) {}

// Stages are compared here as exact text, not through sameStage as in the sales exports.
WorkbookPlan Exports::allStudents(const std::string& teacher, const std::string& stage) const {
  const std::string date = today(clock_);

  if (isAll(teacher)) {
    const bool allStages = isAll(stage);
    WorkbookPlan plan = newWorkbook("Students of All Teachers in " +
                                    (allStages ? std::string("All Stages") : stage) + " until " +
                                    date + ".xlsx");
    // A position, not a reference, because the teacher sheets pushed below may move the vector.
    // With "Sheet1" at 0, "All Students" is at 1 and the teachers start at 2; with a stage filter
    // they start at 1.
    std::size_t allIndex = 0;
    if (allStages) {
      allIndex = plan.sheets.size();
      plan.sheets.push_back({"All Students", {kStudentHeader}});
    }
    // One pass over the students fills every teacher's sheet in box order.
    std::unordered_map<std::string, std::size_t> sheetOf;
    for (const std::string& name : teacherNames()) {
      sheetOf.emplace(name, plan.sheets.size());
      plan.sheets.push_back({name, {shortHeader()}});
    }
    // For each sheet, the number of the last student written to it. It is sized once all sheets
    // exist, and its starting value cannot equal n, which counts up from 1.
    std::vector<std::size_t> seen(plan.sheets.size(), static_cast<std::size_t>(-1));
    std::size_t n = 0;
    forEachStudent([&](const Student& s) {
      ++n;
      if (!allStages && s.stage != stage) return;
      WorkbookRow row = studentRow(s);
      // Copies all cells but Teachers. This must come before the full row is moved into "All
      // Students" below.
      WorkbookRow brief(row.begin(), row.end() - 1);
      for (const std::string& t : s.teachers) {
        auto it = sheetOf.find(t);
        // A teacher without a sheet is passed over; with no stage filter the student is still
        // listed under "All Students". If student 5 names a teacher twice, the first pass sets
        // seen to 5 and the second is skipped.
        if (it == sheetOf.end() || seen[it->second] == n) continue;  // a name listed twice
        seen[it->second] = n;
        plan.sheets[it->second].rows.push_back(brief);
      }
      if (allStages) plan.sheets[allIndex].rows.push_back(std::move(row));
    });
    return plan;
  }

  if (isAll(stage)) {
    WorkbookPlan plan = newWorkbook("Students of All Stages With " + teacher + " until " + date + ".xlsx");
    // Sheet names as the center's workbooks have always spelled them.
    static const std::vector<std::pair<std::string, std::string>> kSheets = {
        {"First Seconry", "First Secondry"}, {"Second Seconry", "Second Secondry"},
        {"Third Seconry", "Third Secondry"}, {"Third Prep", "Third Prep"},
        {"Second Prep", "Second Prep"},      {"First Prep", "First Prep"},
        {"First Primary", "First Primary"},  {"Second Primary", "Second Primary"},
        {"Third Primary", "Third Primary"},  {"Fourth Primary", "Fourth Primary"},
        {"Fifth Primary", "Fifth Primary"},  {"Sixth Primary", "Sixth Primary"}};
    // Keyed by the stage text that records hold, not by the sheet name: a student in "First
    // Secondry" lands on the sheet "First Seconry".
    std::unordered_map<std::string, std::size_t> sheetOfStage;
    for (const auto& [sheet, stageText] : kSheets) {
      sheetOfStage.emplace(stageText, plan.sheets.size());
      plan.sheets.push_back({sheet, {kStudentHeader}});
    }
    forEachStudent([&](const Student& s) {
      if (!hasTeacher(s, teacher)) return;
      auto it = sheetOfStage.find(s.stage);
      if (it != sheetOfStage.end()) plan.sheets[it->second].rows.push_back(studentRow(s));
    });
    return plan;
  }

  WorkbookPlan plan =
      newWorkbook("Students of " + teacher + " in " + stage + " until " + date + ".xlsx");
  // This layout uses the "Sheet1" that newWorkbook made. It starts without rows, so the heading
  // has to go in before the students.
  plan.sheets.front().rows.push_back(kStudentHeader);
  forEachStudent([&](const Student& s) {
    if (s.stage == stage && hasTeacher(s, teacher)) plan.sheets.front().rows.push_back(studentRow(s));
  });
  return plan;
}

WorkbookPlan Exports::allBooks(const std::string& teacher, const std::string& stage) const {
  return salesExport(bookKind(), teacher, stage, today(clock_));
}

WorkbookPlan Exports::allOnlineCodes(const std::string& teacher, const std::string& stage) const {
  return salesExport(codeKind(), teacher, stage, today(clock_));
}

}  // namespace ordavo
