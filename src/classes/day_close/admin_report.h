// The administrators' PDF summary of the day: A4 pages with 2 cm margins, a
// summary page (logo, title, the maker's picture, who worked and when, the
// day's earnings), then the day's sessions, book sales, other earnings and
// work-space earnings as bordered tables. Arabic cells are set in the bundled
// Noto Sans Arabic, right to left.
//
// Making it has two halves: gather() reads today's boxes and the assets on
// the boxes' thread into a plain snapshot, and write() lays the snapshot out
// into "report of dd-MM-yyyy.pdf", on any thread.
#pragma once

#include <QDir>
#include <QImage>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "classes/common/clock.h"
#include "classes/day_close/cash_count.h"

namespace ordavo {

// Where the document's pictures and font are read from.
struct ReportAssets {
  QString logo;   // the center's logo
  QString maker;  // the maker's picture
  QString font;   // Noto Sans Arabic, regular
  // The copies built into the program.
  static ReportAssets bundled();
};

// Everything the document shows, read from the boxes at one moment.
struct DayReport {
  QString date;        // "dd-MM-yyyy"
  QString username;    // of the signed-in user
  QString signinTime;  // as stored at sign-in
  QString logoutTime;  // now, in the same form
  QString total;       // today's earnings, "0" when none

  struct Session {
    QString teacherName, stage, studentsCount, total;
  };
  struct Line {
    std::vector<QString> cells;  // the row's cells before its income
    QString income;              // as the row shows it
    double amount = 0;           // what it adds to the running total
  };
  std::vector<Session> sessions;  // today's `report` records, in the order written
  std::vector<Line> books;        // book sales and returns; a return shows and subtracts its share
  std::vector<Line> others;       // otherTodayhistory
  std::vector<Line> workspace;    // work-space entries of todayhistory
  // The drawer's count of a Save & Clear, on a last page of its own with the
  // money given back today (time, user, kind, student, amount); none for
  // the document the Download button makes.
  std::optional<CashCount> cash;
  std::vector<Line> givenBack;

  QImage logo, maker;
  QString arabicFamily;  // the loaded Arabic font's family
};

class AdminReport {
 public:
  explicit AdminReport(Clock clock = Clock(), ReportAssets assets = ReportAssets::bundled());

  // Reads today's boxes, the settings "user" and "signin_time" and the
  // assets. Throws DeskError when an asset cannot be loaded. Changes no box.
  DayReport gather() const;

  // "report of " + date + ".pdf".
  static std::string fileName(const QString& date);

  // Lays the report out and writes it into `workDir`, replacing a document
  // of the same name; returns its full path. Throws DeskError.
  static QString write(const DayReport& report, const QString& workDir = QDir::currentPath());

 private:
  Clock clock_;
  ReportAssets assets_;
};

}  // namespace ordavo
