// Writes roll-up workbooks for rollup_workbook_test.py to read: a throwaway
// cluster, two branches' days over the end of one month and the start of
// the next (one day missing), twelve teachers' book sales, and the built
// `ordavo-central report` run on them in the desk's language and in English.
// Prints one JSON object: the workbooks' paths and the days pushed.
// Exits 77 when the PostgreSQL server programs are not installed.
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <iostream>

#include "central_admin.h"
#include "classes/branches/server.h"
#include "pg_cluster.h"

namespace {

using namespace ordavo;

constexpr const char* kDb = "rollup";

// A teacher's name for each of twelve, one of them Arabic.
std::string teacherName(int i) {
  if (i == 7) return "مستر سامي";
  return "Teacher " + std::string(i < 10 ? "0" : "") + std::to_string(i);
}

CentralDay dayOf(const std::string& branch, const QDate& date, double total) {
  const std::string d = date.toString("yyyy-MM-dd").toStdString();
  CentralDay day{branch, d, QString::number(total, 'f', 2).toStdString(), d + " 21:00:00", {}};
  // Teacher i sells one book a day whose center share is 5 * i (teacher 3
  // at twice that: out of order by name), and one session's attendance.
  for (int i = 1; i <= 12; ++i) {
    const std::string share = std::to_string(i == 3 ? 70 : 5 * i);
    day.entries.push_back({"b-" + std::to_string(i), "Sell Book", "1007", "Mona Adel", teacherName(i), "First Prep",
                           share, share, "desk"});
  }
  day.entries.push_back({"a-1", "Attend To Room", "1007", "Mona Adel", teacherName(1), "First Prep", "50", "", "desk"});
  return day;
}

int run(const QString& outDir) {
  testing::PgCluster pg;
  if (!pg.unavailable().empty()) {
    std::cout << "Skipped: " << pg.unavailable() << '\n';
    return 77;
  }
  if (const std::string why = pg.start("-c fsync=off"); !why.empty()) {
    std::cerr << "The cluster did not start: " << why << '\n';
    return 1;
  }
  {
    central::Session admin(pg.conninfo());
    admin.query(std::string("CREATE DATABASE ") + kDb);
  }
  const std::string conninfo = pg.conninfo("", kDb);
  CentralStore(conninfo).init();
  QJsonArray pushed;
  {
    central::Session s(conninfo);
    central::addBranch(s, "North", "desk_north");
    central::addBranch(s, "South", "desk_south");
  }
  CentralStore store(conninfo);
  const QDate first(2026, 2, 25);
  for (int i = 0; i < 10; ++i) {
    const QDate date = first.addDays(i);
    struct Day {
      const char* branch;
      double total;
    };
    // North misses 2026-03-02; South sends from 2026-02-26 on, in thousands.
    for (const Day& d : {Day{"North", 100.5 + 10 * i}, Day{"South", 1000.25 + 125 * i}}) {
      if (std::string(d.branch) == "North" && date == QDate(2026, 3, 2)) continue;
      if (std::string(d.branch) == "South" && i == 0) continue;
      store.push(dayOf(d.branch, date, d.total));
      pushed.append(QJsonObject{{"branch", d.branch}, {"date", date.toString(Qt::ISODate)}, {"total", d.total}});
    }
  }

  QJsonObject out{{"days", pushed}};
  for (const char* language : {"", "en"}) {
    const QString file = QDir(outDir).filePath(QStringLiteral("rollup-%1.xlsx").arg(*language ? language : "desk"));
    QStringList args{"report", "--conn", QString::fromStdString(conninfo), "--from", "2026-02-01", "--to",
                     "2026-03-31", "--out", file};
    if (*language) args << "--language" << language;
    QProcess tool;
    tool.start(QStringLiteral(ORDAVO_CENTRAL_EXE), args);
    if (!tool.waitForFinished(120000) || tool.exitCode() != 0) {
      std::cerr << "ordavo-central report failed: " << tool.readAllStandardError().toStdString() << '\n';
      return 1;
    }
    out[*language ? language : "desk"] = file;
  }
  pg.stop();
  std::cout << QJsonDocument(out).toJson(QJsonDocument::Compact).toStdString() << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::cerr << "usage: rollup_sample OUT_DIR\n";
    return 2;
  }
  try {
    return run(QString::fromLocal8Bit(argv[1]));
  } catch (const std::exception& e) {
    std::cerr << "rollup_sample: " << e.what() << '\n';
    return 1;
  }
}
