// The report figures of `ordavo-bench run`: the all-students export of the
// data folder against the same rows written by openpyxl in the same run, and
// the administrators' PDF of a busy day.
#pragma once

#include <string>

#include "util.h"

namespace ordavo::bench {

// Adds export_students_ms, export_students_rows, export_students_openpyxl_ms,
// export_students_ratio_to_openpyxl, pdf_ms, pdf_pages and a
// "report_goals_met" object to `out`. Opens `dir` read-only in spirit (the
// workbook goes to `scratch`); must run while no other store holds `dir`.
void addReportFigures(Json& out, const std::string& dir, const std::string& scratch, int runs);

// Only the report figures, as one JSON line, with scratch files in a fresh
// folder under $TMPDIR or /tmp. Returns the process exit code.
int reportsOnly(const std::string& dir, int runs);

}  // namespace ordavo::bench
