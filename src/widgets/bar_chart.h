// A small bar chart drawn on QPainter: it shows the table it is given and
// nothing else (it reads no records). Bars stand upright (hours, days) or
// lie across (teachers, stages, their labels beside them); negative values
// go below (or before) the zero line, in red. In a right-to-left window the
// chart is mirrored, its texts kept readable.
//
// Assistive technology reads the chart as its table (accessible_chart.h):
// named by its title, described by its summary, with a header cell per
// column and a cell per row and column, each named by the text it holds.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace ordavo {

struct ChartTable {
  QString title;
  QString summary;      // a line under the title, such as the total
  QStringList columns;  // the rows' heading, then one heading per value column
  struct Row {
    QString label;       // as a reader reads it ("14-03-2026")
    QString shortLabel;  // under or beside its bar ("14"); the label when empty
    double bar = 0;      // the length of the bar
    QStringList values;  // one text per value column, as a reader reads it
    QString note;        // drawn at the bar's end; the first value when empty
  };
  QList<Row> rows;
  QString empty;  // shown instead of bars when no row has one
};

class BarChart : public QWidget {
  Q_OBJECT
 public:
  enum class Bars { Upright, Across };

  explicit BarChart(Bars bars, QWidget* parent = nullptr);

  void setTable(ChartTable table);
  const ChartTable& table() const { return table_; }
  Bars bars() const { return bars_; }

  // Where row `row` is drawn (its bar with its label), in the chart's
  // coordinates; empty for a row that is not.
  QRect rowRect(int row) const;

  QSize minimumSizeHint() const override { return {260, 180}; }

 signals:
  // The table was replaced: its rows and texts may all be new.
  void tableChanged();

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  // The area the bars are drawn in, below the title and summary.
  QRect plotArea() const;
  bool hasBars() const;

  Bars bars_;
  ChartTable table_;
};

}  // namespace ordavo
