/*
 * Times how long the dashboard's figures take to compute from an open data folder.
 * addDashboardFigures() attaches the store, reads the figures once on their own, then repeats the
 * read for the median; dashboardOnly() wraps it for a run by itself and returns 2 if the folder
 * has no students box.
 */
#include "dashboard_bench.h"

#include <iostream>

#include "classes/common/variables.h"
#include "classes/figures/desk_figures.h"
#include "generate.h"
#include "generated/l10n.h"

namespace ordavo::bench {

void addDashboardFigures(Json& out, const std::string& dir, int runs) {
  auto s = openDataStore(dir);
  Variables::attach(s.get());
  S::load(kAppLocale);
  // This clock is the program's own, not the stopwatch used below. It is fixed at 18:00 on the
  // generator's last day, so "today" matches the generated data whenever the bench runs.
  const Figures figures(::ordavo::Clock::fixedAt(
      QDateTime(QDate(kTodayYear, kTodayMonth, kTodayDay), QTime(18, 0))));
  auto t0 = Clock::now();
  const DeskFigures first = figures.all();
  const double firstMs = msSince(t0);
  std::vector<double> ms;
  for (int r = 0; r < runs; ++r) {
    t0 = Clock::now();
    const DeskFigures again = figures.all();
    ms.push_back(msSince(t0));
    if (again.lastDays.size() != first.lastDays.size()) throw std::runtime_error("figures changed between runs");
  }
  // Detached while the store still exists; s is destroyed when the function returns.
  Variables::attach(nullptr);
  out.field("dashboard_ms", median(ms))
      .field("dashboard_first_ms", firstMs)
      .field("dashboard_hours", static_cast<std::uint64_t>(first.todayByHour.size()))
      .field("dashboard_days", static_cast<std::uint64_t>(first.lastDays.size()))
      .field("dashboard_teachers",
             static_cast<std::uint64_t>(first.teachers.top.size() + std::size_t(first.teachers.otherCount)))
      .field("dashboard_owed_students", static_cast<std::uint64_t>(first.owed.students))
      .field("dashboard_below_50_ms", median(ms) < 50.0);
}

int dashboardOnly(const std::string& dir, int runs) {
  if (!fileExists(boxFilePath(dir, "students"))) {
    std::cerr << dir << " holds no box files; run `ordavo-bench generate` first.\n";
    return 2;
  }
  Json out;
  out.field("runs", runs);
  addDashboardFigures(out, dir, runs);
  std::cout << out.str() << std::endl;
  return 0;
}

}  // namespace ordavo::bench
