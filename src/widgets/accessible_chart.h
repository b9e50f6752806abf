// The accessible side of a BarChart: a table named by the chart's title and
// described by its summary, with a header cell per column and a cell per
// row and column, each named by its text; used by the accessibility factory.
#pragma once

class QAccessibleInterface;

namespace ordavo {

class BarChart;

QAccessibleInterface* accessibleChart(BarChart* chart);

}  // namespace ordavo
