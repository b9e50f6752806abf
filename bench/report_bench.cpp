/*
 * Times two report jobs, the all-students workbook export and the administrators' PDF, and adds
 * the figures and whether they meet their goals to a JSON object. The export reads the given data
 * folder, and its rows are then handed to a Python script so openpyxl can be timed on the same
 * content. The PDF is made from a busy day filled into a separate store under the scratch folder.
 * Both jobs attach their open store to Variables, which the application classes work through, and
 * detach it before the store closes, so they must run one after the other.
 */
#include "report_bench.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QFile>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "classes/common/variables.h"
#include "classes/day/ledger.h"
#include "classes/day_close/admin_report.h"
#include "classes/files/exports.h"
#include "classes/files/workbook.h"

namespace ordavo::bench {

namespace {

// Our export time divided by openpyxl's: below 0.2 means more than five times as fast.
constexpr double kRatioGoal = 0.2;
constexpr double kPdfGoalMs = 2000;

// Goes to stderr so that stdout carries just the JSON result.
void progress(const std::string& line) { std::cerr << "ordavo-bench: " << line << std::endl; }

// The report needs fonts: an application on the offscreen platform while
// the PDF is measured.
std::unique_ptr<QGuiApplication> guiApplication() {
  // Qt allows one application object per process, so when one exists it is used as it is and the
  // caller holds null.
  if (QCoreApplication::instance()) return nullptr;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QGuiApplication keeps references to argc and argv for its whole life, so they are static and
  // outlive this function.
  static int argc = 1;
  static char name[] = "ordavo-bench";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QGuiApplication>(argc, argv);
}

// Returns the command's stdout, or an empty string when it cannot start or exits with a non-zero
// status. Callers therefore take empty output as failure, and a command run through here has to
// print something on success.
std::string run(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (::pclose(p) != 0) return {};
  return out;
}

// Makes one shell word of any path. A single quote closes the quoted part, adds an escaped quote
// and opens a new one: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

std::string pythonWithOpenpyxl() {
  for (const char* candidate : {"/usr/bin/python3", "python3"}) {
    // The print(1) matters: a successful import alone prints nothing and would look like a failure
    // to run().
    if (!run(std::string(candidate) + " -c 'import openpyxl; print(1)' 2>/dev/null").empty()) return candidate;
  }
  return {};
}

// The plan's sheets as JSON for the openpyxl side, under the names our
// writer gives them; empty cells as nothing.
void writeRowsJson(const WorkbookPlan& plan, const std::string& path) {
  std::vector<std::string> wanted;
  for (const auto& s : plan.sheets) wanted.push_back(s.name);
  // All names are passed in one call, and the result is read by the same index as plan.sheets.
  const std::vector<std::string> names = sheetNames(wanted);
  QJsonArray sheets;
  for (std::size_t i = 0; i < plan.sheets.size(); ++i) {
    QJsonArray rows;
    for (const auto& row : plan.sheets[i].rows) {
      QJsonArray cells;
      for (const auto& cell : row) {
        // A default QJsonValue is JSON null, which Python loads as None.
        cells.append(cell.text().empty() ? QJsonValue() : QJsonValue(QString::fromStdString(cell.text())));
      }
      rows.append(cells);
    }
    // Each sheet is a two-element array, matching the script's "for name, rows in sheets".
    sheets.append(QJsonArray{QString::fromStdString(names[i]), rows});
  }
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write " + path);
  f.write(QJsonDocument(sheets).toJson(QJsonDocument::Compact));
}

// openpyxl's fastest way to write rows (write-only mode), timed inside
// Python after the rows are loaded.
constexpr const char* kOpenpyxl =
    "import json, sys, time, openpyxl\n"
    "sheets = json.load(open(sys.argv[1], encoding='utf-8'))\n"
    "t0 = time.perf_counter()\n"
    "wb = openpyxl.Workbook(write_only=True)\n"
    "for name, rows in sheets:\n"
    "    ws = wb.create_sheet(name)\n"
    "    for r in rows:\n"
    "        ws.append(r)\n"
    "wb.save(sys.argv[2])\n"
    "print((time.perf_counter() - t0) * 1000)\n";

// The openpyxl times stay empty when no Python with openpyxl is found; rows counts the rows of all
// sheets in the plan.
struct ExportFigures {
  std::vector<double> ms;
  std::vector<double> openpyxlMs;
  std::uint64_t rows = 0;
};

ExportFigures measureExport(const std::string& dir, const std::string& scratch, int runs) {
  ExportFigures f;
  auto s = openDataStore(dir);
  Variables::attach(s.get());
  const QString out = QString::fromStdString(scratch);
  WorkbookPlan plan;
  for (int r = 0; r <= runs; ++r) {  // the first is a warm-up
    // Our time covers both gathering the rows from the store and writing the file, while the
    // Python time starts with its rows already in memory.
    auto t0 = Clock::now();
    plan = Exports().allStudents(kAllFilter, kAllFilter);
    writeWorkbook(plan, out);
    if (r > 0) f.ms.push_back(msSince(t0));
  }
  Variables::attach(nullptr);
  s.reset();
  for (const auto& sheet : plan.sheets) f.rows += sheet.rows.size();

  const std::string python = pythonWithOpenpyxl();
  if (python.empty()) {
    progress("python3 with openpyxl not found: no openpyxl figure");
    return f;
  }
  const std::string json = scratch + "/rows.json";
  const std::string script = scratch + "/write_rows.py";
  writeRowsJson(plan, json);
  {
    // The inner block destroys the QFile, which flushes and closes the script before Python reads
    // it.
    QFile py(QString::fromStdString(script));
    if (!py.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write " + script);
    py.write(kOpenpyxl);
  }
  // At most three Python passes: with runs at 9, the median of 9 exports is compared with the
  // median of 3.
  const int pyRuns = std::min(runs, 3);
  for (int r = 0; r < pyRuns; ++r) {
    const std::string ms = run(python + " " + quoted(script) + " " + quoted(json) + " " +
                               quoted(scratch + "/openpyxl.xlsx"));
    if (ms.empty()) throw std::runtime_error("openpyxl failed to write the rows");
    f.openpyxlMs.push_back(std::stod(ms));
  }
  return f;
}

// A busy day in a scratch data folder: 30 ended sessions, 500 book sales
// and returns, 200 other entries.
void fillBusyDay(const ordavo::Clock& clock) {
  // Works on whichever store is attached to Variables, so one must be attached before the call.
  Variables v;
  v.settings.put(store::Key(kUser), Value(store::Map{{Value("username"), Value("desk")}, {Value("password"), Value("")}}));
  v.settings.put(store::Key(kSigninTime), Value("الثلاثاء، 15 ديسمبر 2026 08:30"));
  Teacher t;
  t.name = "أ. محمد علي حسن";
  t.subjects = "[Math]";
  Ledger ledger(clock);
  for (int i = 0; i < 30; ++i) {
    Room room;
    // The 30 sessions share 12 room names: Room 1 to Room 6 come up three times, the others twice.
    room.name = "Room " + std::to_string(i % 12 + 1);
    room.stage = "Third Prep";
    room.teacher = t;
    room.centerTotal = "120";
    for (int a = 0; a < 25; ++a) room.attendance.emplace_back(Value(std::to_string(1000 + a)), Value(store::Map{}));
    ledger.recordSessionEnd(room);
  }
  Book book;
  book.name = "كتاب الجبر/" + t.name + "/الصف الثالث الاعدادي";
  book.stage = "الصف الثالث الاعدادي";
  book.teacher = t;
  book.price = "120";
  book.centerPercentage = "20";
  v.books.put(store::Key(book.name), Value::of(book));
  for (int i = 0; i < 500; ++i) {
    Student s;
    s.name = "Student " + std::to_string(i);
    s.cardId = std::to_string(5000 + i);
    s.stage = "Third Prep";
    // Every tenth student returns a book (i = 9, 19, up to 499), giving 50 returns and 450 sales.
    if (i % 10 == 9) {
      ledger.returnBook(s, book);
    } else {
      ledger.sellBook(s, book);
    }
  }
  for (int i = 0; i < 200; ++i) {
    HistoryPack h;
    h.category = "Donation";
    h.studentId = std::to_string(7000 + i);
    h.stage = "Third Prep";
    h.price = "15";
    // The number in the key keeps the 200 entries apart; a repeated key would not add another.
    v.otherTodayhistory.put(store::Key("other " + std::to_string(i)), Value::of(h));
  }
}

std::vector<double> measurePdf(const std::string& scratch, int runs, std::uint64_t* bytes) {
  const auto app = guiApplication();
  auto s = openDataStore(scratch + "/pdfday");
  Variables::attach(s.get());
  // A fixed time gives the ledger and the report the same day whenever the benchmark runs.
  // ordavo::Clock is this application clock; the plain Clock below is the one used for timing.
  const QDateTime fixed(QDate(2026, 12, 15), QTime(20, 0));
  const ordavo::Clock clock = ordavo::Clock::fixedAt(fixed);
  fillBusyDay(clock);
  std::vector<double> ms;
  const QString out = QString::fromStdString(scratch);
  // The report lists each other earning on the console; not here.
  std::ostringstream quiet;
  std::streambuf* console = std::clog.rdbuf(quiet.rdbuf());
  for (int r = 0; r <= runs; ++r) {
    // Drops the previous pass's text so the captured output does not pile up over the runs.
    quiet.str({});
    auto t0 = Clock::now();
    // Gathering the figures and writing the PDF are timed together; the file size is read after
    // the time is taken.
    const QString path = AdminReport::write(AdminReport(clock).gather(), out);
    if (r > 0) ms.push_back(msSince(t0));
    *bytes = fileBytes(path.toStdString());
  }
  std::clog.rdbuf(console);
  Variables::attach(nullptr);
  s.reset();
  return ms;
}

}  // namespace

void addReportFigures(Json& out, const std::string& dir, const std::string& scratch, int runs) {
  progress("exporting all students x" + std::to_string(runs) + ", and the same rows with openpyxl");
  const ExportFigures e = measureExport(dir, scratch, runs);
  progress("the administrators' PDF of a busy day x" + std::to_string(runs));
  std::uint64_t pdfBytes = 0;
  const std::vector<double> pdf = measurePdf(scratch, runs, &pdfBytes);

  const double exportMs = median(e.ms);
  // Zero stands for "no openpyxl figure", and the ratio then stays zero too.
  const double openpyxlMs = e.openpyxlMs.empty() ? 0 : median(e.openpyxlMs);
  const double ratio = openpyxlMs > 0 ? exportMs / openpyxlMs : 0;
  out.field("export_students_ms", exportMs)
      .field("export_students_rows", e.rows)
      .field("export_students_openpyxl_ms", openpyxlMs)
      .field("export_students_ratio_to_openpyxl", ratio)
      .field("pdf_ms", median(pdf))
      .field("pdf_bytes", pdfBytes);
  Json goals;
  // The check for a positive openpyxl time keeps a missing comparison, whose ratio of 0 is below
  // 0.2, from counting as a goal met. With 300 ms against 2000 ms the ratio is 0.15 and the goal
  // is met.
  goals.field("export_students_ratio_to_openpyxl_below_0_2", openpyxlMs > 0 && ratio < kRatioGoal)
      .field("pdf_below_2_s", median(pdf) < kPdfGoalMs);
  out.object("report_goals_met", goals);
}

int reportsOnly(const std::string& dir, int runs) {
  // Checked before any scratch folder is made or store opened; a folder without the students box
  // ends with exit code 2.
  if (!fileExists(boxFilePath(dir, "students"))) {
    std::cerr << dir << " holds no box files; run `ordavo-bench generate` first.\n";
    return 2;
  }
  const ScratchDir scratch;
  Json out;
  out.field("runs", runs);
  addReportFigures(out, dir, scratch.path(), runs);
  std::cout << out.str() << std::endl;
  return 0;
}

}  // namespace ordavo::bench
