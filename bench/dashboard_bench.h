// The Charts page's figures: what the desk reads each time the page shows
// (classes/figures), with every box open as the program opens them.
#pragma once

#include <string>

#include "util.h"

namespace ordavo::bench {

// Adds dashboard_ms (the median of `runs` reads after the first),
// dashboard_first_ms (the first read after opening) and what was read
// (dashboard_hours, dashboard_days, dashboard_teachers, dashboard_owed_students)
// to `out`. Opens `dir`; must run while no other store holds it.
void addDashboardFigures(Json& out, const std::string& dir, int runs);

// Only these figures, as one JSON line. Returns the process exit code.
int dashboardOnly(const std::string& dir, int runs);

}  // namespace ordavo::bench
