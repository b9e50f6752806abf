/*
 * Maintains the stored students and teachers and exports a teacher's attendance list as a
 * workbook. The methods that change a box write first and then tell DeskChanges what kind of
 * record changed, so listeners that read the box find the new state. extractStudentsTable gathers
 * its rows through filterStudents and the statement box, and turns to the disk once the table is
 * complete. The failures it detects become a DeskError with one fixed message for the desk and the
 * cause as its detail.
 */
#include "classes/registry/management.h"

#include <QStringDecoder>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "classes/common/desk_changes.h"
#include "classes/common/variables.h"
#include "classes/files/report_files.h"
#include "classes/files/workbook.h"
#include "generated/stages.h"

namespace ordavo {

namespace fs = std::filesystem;

// The phone is the key, so the box holds one student per phone number.
void Management::addStudent(const Student& student) {
  Variables v;
  v.students.put(store::Key(student.phone), store::Value::of(student));
  DeskChanges::tell(Change::Students);
}

void Management::deleteStudent(const std::string& phone) {
  Variables().students.deleteKey(store::Key(phone));
  DeskChanges::tell(Change::Students);
}

// Subjects are joined into one text, such as "[Math, Physics]", or "[]" when there are none. The
// counts start at 0 for all the stages of stageDisplayTexts, not just those the teacher is given.
void Management::addTeacher(const std::string& name, const std::vector<std::string>& stageTexts,
                            const std::vector<std::string>& subjectNames) {
  Teacher t;
  t.name = name;
  t.subjects = "[";
  for (std::size_t i = 0; i < subjectNames.size(); ++i) {
    if (i > 0) t.subjects += ", ";
    t.subjects += subjectNames[i];
  }
  t.subjects += "]";
  t.grades = stageTexts;
  for (std::string_view stage : stageDisplayTexts()) t.stageCounts.emplace_back(stage, 0);
  t.sessions = StringList{};
  Variables v;
  v.teachers.put(store::Key(name), store::Value::of(std::move(t)));
  DeskChanges::tell(Change::Teachers);
}

std::vector<Teacher> Management::getTeachers(const std::string& /*stage*/,
                                             const std::string& /*branch*/) const {
  Variables v;
  std::vector<Teacher> out;
  for (const auto& [key, entry] : v.teachers.entries()) {
    // An entry that does not hold a Teacher gives a null pointer and is left out.
    if (const auto* t = entry.value.record<Teacher>()) out.push_back(*t);
  }
  return out;
}

std::vector<Student> Management::filterStudents(const std::string& kind,
                                                const std::string& value) const {
  // The test is chosen once, before the walk. An unknown kind returns an empty list without
  // reading the box.
  bool (*keep)(const Student&, const std::string&) = nullptr;
  if (kind == "branch") {
    keep = [](const Student& s, const std::string& x) { return s.branch == x; };
  } else if (kind == "stage") {
    keep = [](const Student& s, const std::string& x) { return s.stage == x; };
  } else if (kind == "teacher") {
    keep = [](const Student& s, const std::string& x) {
      return std::find(s.teachers.begin(), s.teachers.end(), x) != s.teachers.end();
    };
  } else {
    return {};
  }
  Variables v;
  std::vector<Student> out;
  for (const auto& [key, entry] : v.students.entries()) {
    const auto* s = entry.value.record<Student>();
    if (s && keep(*s, value)) out.push_back(*s);
  }
  return out;
}

namespace {

const char8_t* const kAttendanceFile = u8"كشف الحضور.xlsx";

// Why `name` cannot be used as one folder name, or "" when it can: it must be
// valid UTF-8 without path separators or control characters (NUL included).
std::string folderNameProblem(const std::string& name) {
  // Stateless makes a sequence cut off at the end of the name an error, instead of being held back
  // for a next call.
  QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The result must be a QString: decoding takes place on that conversion, and hasError below
  // depends on it having happened.
  const QString text = decode(QByteArrayView(name.data(), static_cast<qsizetype>(name.size())));
  if (decode.hasError()) return "the name is not valid UTF-8";
  for (QChar c : text) {
    if (c == u'/' || c == u'\\') return "the name holds a path separator";
    if (c.category() == QChar::Other_Control) return "the name holds a control character";
  }
  return {};
}

// Whether `inner` lies strictly below `outer`; both canonical.
bool isInside(const fs::path& inner, const fs::path& outer) {
  // Compares whole path components. Against /work, /work/a gives "a" and passes, /work itself
  // gives ".", and /work2 gives "../work2"; paths with different roots give an empty result.
  const fs::path rel = inner.lexically_relative(outer);
  return !rel.empty() && rel != "." && *rel.begin() != "..";
}

std::string errorText(const std::error_code& ec) { return ec.message(); }

// Removes the teacher's folder a failed export created, unless dismissed.
struct Cleanup {
  fs::path createdFolder;
  ~Cleanup() {
    // The error code is ignored because this may run while an exception is already on its way.
    std::error_code ec;
    if (!createdFolder.empty()) fs::remove(createdFolder, ec);  // only when empty
  }
};

// The name as the desk message shows it: control characters and bytes that
// are not UTF-8 become U+FFFD, so the message stays one printable line.
std::string printableName(const std::string& name) {
  QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  for (QChar& c : text) {
    if (c.category() == QChar::Other_Control) c = QChar::ReplacementCharacter;
  }
  return text.toStdString();
}

}  // namespace

// The order matters: the name is checked, the table built and its size tested before the folder is
// created, and the folder's real path is checked before the workbook is written.
void Management::extractStudentsTable(const Teacher& teacher, const QString& workDir) const {
  const std::string message =
      "Could not write the attendance list of " + printableName(teacher.name) + ".";
  // Builds the error without throwing it, so the throw stays visible at each place of failure.
  auto fail = [&](const std::string& detail) { return DeskError(message, detail); };

  if (std::string problem = folderNameProblem(teacher.name); !problem.empty()) throw fail(problem);

  // Build the whole table first, so a failing read leaves no folder behind.
  const std::vector<std::string> sessions =
      teacher.sessions ? std::vector<std::string>(*teacher.sessions) : std::vector<std::string>{};
  Variables v;
  // present[i] holds the card ids of sessions[i]; the marks in a row rely on this shared order to
  // stand under the right heading.
  std::vector<std::unordered_set<std::string>> present;
  present.reserve(sessions.size());
  for (const std::string& stamp : sessions) {
    std::unordered_set<std::string> ids;
    // Ids may be stored as a text list or as a general list, whose entries that are not text are
    // skipped. A session with no stored list keeps its column and marks everyone absent.
    if (const store::Value* list = v.statement.find(store::Key(stamp))) {
      if (list->isTextList()) {
        ids.insert(list->asTextList().begin(), list->asTextList().end());
      } else if (list->isList()) {
        for (const store::Value& id : list->asList()) {
          if (id.isText()) ids.insert(id.asText());
        }
      }
    }
    present.push_back(std::move(ids));
  }
  WorkbookPlan plan = newWorkbook(reinterpret_cast<const char*>(kAttendanceFile));
  std::vector<WorkbookRow>& table = plan.sheets.front().rows;
  table.push_back({"ID", "Name", "Phone", "Parent", "Stage"});
  table[0].insert(table[0].end(), sessions.begin(), sessions.end());
  for (const Student& s : filterStudents("teacher", teacher.name)) {
    WorkbookRow row{s.cardId, s.name, s.phone, s.parrentPhone, s.stage};
    for (const auto& ids : present) row.push_back(ids.count(s.cardId) ? "✅" : "❌");
    table.push_back(std::move(row));
  }
  // The header is as wide as the student rows, so testing it covers them: three sessions make 5 +
  // 3 = 8 columns. The row count includes the header.
  if (table[0].size() > kSheetMostColumns) throw fail("too many sessions for one sheet");
  if (table.size() > kSheetMostRows) throw fail("too many students for one sheet");

  std::error_code ec;
  // Resolves links in the working folder as well, since isInside compares canonical paths.
  const fs::path base = fs::canonical(fs::path(workDir.toStdU16String()), ec);
  if (ec) throw fail("working folder: " + errorText(ec));
  if (!fs::is_directory(base, ec)) throw fail("the working folder is not a folder");

  // The prefix turns a name like ".." into the ordinary folder name "Mr...". The bytes go through
  // a u8string so that the path reads them as UTF-8 on any platform.
  const std::string folderName = "Mr." + teacher.name;
  const fs::path folder = base / fs::path(std::u8string(folderName.begin(), folderName.end()));
  Cleanup cleanup;
  // An existing directory gives false without an error, so a folder from an earlier export is not
  // marked for removal.
  const bool created = fs::create_directory(folder, ec);
  if (ec) throw fail("creating the folder: " + errorText(ec));
  if (created) cleanup.createdFolder = folder;
  // The folder may already exist as a link leading elsewhere: only write
  // where its real path stays inside the working folder.
  if (!fs::is_directory(folder, ec)) throw fail("the teacher's folder is not a folder");
  const fs::path real = fs::canonical(folder, ec);
  if (ec) throw fail("the teacher's folder: " + errorText(ec));
  if (!isInside(real, base)) throw fail("the teacher's folder leads outside the working folder");

  // The shared writer writes beside the target and renames over it, so a
  // failure leaves any earlier workbook whole and a link in the target's
  // place is replaced, not followed.
  try {
    // Writes to the resolved path that was just checked, not to the folder name it came from.
    writeWorkbook(plan, QString::fromStdU16String(real.u16string()));
  } catch (const DeskError& e) {
    throw fail(e.detail().empty() ? std::string(e.what()) : e.detail());
  }
  // The workbook is in place, so the cleanup is dismissed.
  cleanup.createdFolder.clear();
}

std::vector<std::string> teacherNames() {
  std::vector<std::string> out;
  out.reserve(Variables().teachers.length());
  for (const store::Key& key : Variables().teachers.keys()) out.push_back(key.toString());
  return out;
}

// Returns a copy, or nothing when the phone is not stored or its value is not a Student.
std::optional<Student> storedStudent(const std::string& phone) {
  const store::Value* stored = Variables().students.find(store::Key(phone));
  const Student* student = stored ? stored->record<Student>() : nullptr;
  if (!student) return std::nullopt;
  return *student;
}

}  // namespace ordavo
