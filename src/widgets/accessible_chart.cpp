/*
 * Presents a bar chart to assistive technology as a read-only table. The chart's interface numbers
 * its children, makes a cell the first time one is asked for, registers it with the toolkit and
 * remembers its id under that number. A cell stores only its row and column and reads its text
 * from the chart's current table through the chart's interface. When the table changes, the
 * remembered cells are deleted, and later requests make new ones.
 */
#include "widgets/accessible_chart.h"

#include <QAccessibleWidget>
#include <QHash>

#include "widgets/bar_chart.h"

namespace ordavo {

namespace {

class ChartAccessible;

// A header cell (row -1) or a cell of the chart's table.
class ChartCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
 public:
  ChartCellAccessible(const ChartAccessible* table, int row, int column) : table_(table), row_(row), column_(column) {}

  const BarChart* chart() const;
  bool isValid() const override;
  QObject* object() const override { return nullptr; }
  QWindow* window() const override;
  QAccessibleInterface* parent() const override;
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    const BarChart* c = chart();
    // The validity check must come before rows[row_] below, which has no bounds check of its own.
    if (t != QAccessible::Name || !c || !isValid()) return {};
    const ChartTable& table = c->table();
    if (row_ < 0) return table.columns.value(column_);
    const ChartTable::Row& r = table.rows[row_];
    // Column 0 is the row's label, so the values are shifted by one: column 2 reads value 1.
    return column_ == 0 ? r.label : r.values.value(column_ - 1);
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    const BarChart* c = chart();
    // A header cell has no place on screen. Cells of one row all report the whole row's rectangle,
    // mapped from the chart to the screen.
    if (!c || row_ < 0 || !isValid()) return {};
    const QRect r = c->rowRect(row_);
    return r.isEmpty() ? QRect() : QRect(c->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override { return row_ < 0 ? QAccessible::ColumnHeader : QAccessible::Cell; }
  QAccessible::State state() const override {
    QAccessible::State s;
    const BarChart* c = chart();
    if (!c || !isValid()) {
      s.invalid = true;
      return s;
    }
    s.readOnly = true;
    s.invisible = !c->isVisible();
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType t) override {
    // Header cells don't offer the table cell interface, as their row of -1 is no row of the
    // table.
    return t == QAccessible::TableCellInterface && row_ >= 0 ? static_cast<QAccessibleTableCellInterface*>(this)
                                                             : nullptr;
  }

  bool isSelected() const override { return false; }
  QList<QAccessibleInterface*> columnHeaderCells() const override;
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return column_; }
  int rowIndex() const override { return row_; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override;

 private:
  // Not owned. The table deletes its cells in its destructor, so this pointer holds for as long as
  // the cell is registered.
  const ChartAccessible* table_;
  int row_;
  int column_;
};

// The chart: header cells first, then its cells row by row. The cells are
// made when first asked for and dropped when the chart's table changes.
class ChartAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit ChartAccessible(BarChart* chart) : QAccessibleWidget(chart, QAccessible::Table) {
    // The lambda captures this interface, not just the chart, so the destructor has to disconnect
    // it before the interface goes.
    changed_ = QObject::connect(chart, &BarChart::tableChanged, chart, [this] { purge(); });
  }
  ~ChartAccessible() override {
    QObject::disconnect(changed_);
    purge();
  }

  // Null once the chart is gone or no longer a BarChart during its destruction, which is why
  // callers test it.
  const BarChart* chart() const { return qobject_cast<const BarChart*>(object()); }

  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }

  int rowCount() const override { return chart() ? int(chart()->table().rows.size()) : 0; }
  int columnCount() const override { return chart() ? int(chart()->table().columns.size()) : 0; }

  // The header counts as one more row: 3 rows of 4 columns give 16 children, 0 to 3 being headers.
  // Without columns the count is 0, so child() returns before it divides by the column count.
  int childCount() const override { return (rowCount() + 1) * columnCount(); }
  QAccessibleInterface* child(int logical) const override {
    if (logical < 0 || logical >= childCount()) return nullptr;
    if (auto found = cells_.constFind(logical); found != cells_.constEnd()) {
      return QAccessible::accessibleInterface(*found);
    }
    // With 4 columns, child 9 is row 9 / 4 - 1 = 1, column 1; child 2 gets row -1, a header.
    auto* made = new ChartCellAccessible(this, logical / columnCount() - 1, logical % columnCount());
    // From here the toolkit holds the cell; only its id is kept, for purge() to delete it by.
    cells_.insert(logical, QAccessible::registerAccessibleInterface(made));
    return made;
  }
  // The reverse of child(): with 4 columns, row 1, column 1 gives 2 * 4 + 1 = 9. Cells of another
  // chart give -1.
  int indexOfChild(const QAccessibleInterface* child) const override {
    auto* cell = dynamic_cast<const ChartCellAccessible*>(child);
    if (!cell || cell->parent() != this) return -1;
    return (cell->rowIndex() + 1) * columnCount() + cell->columnIndex();
  }
  // Finds the row only, as its cells share one rectangle, and answers with its label cell.
  QAccessibleInterface* childAt(int x, int y) const override {
    for (int row = 0; chart() && row < rowCount(); ++row) {
      const QRect r = chart()->rowRect(row);
      if (QRect(chart()->mapToGlobal(r.topLeft()), r.size()).contains(x, y)) return cellAt(row, 0);
    }
    return nullptr;
  }

  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override {
    if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return nullptr;
    return child((row + 1) * columnCount() + column);
  }
  QAccessibleInterface* headerCell(int column) const {
    return column >= 0 && column < columnCount() ? child(column) : nullptr;
  }
  QString columnDescription(int column) const override {
    return chart() ? chart()->table().columns.value(column) : QString();
  }
  QString rowDescription(int row) const override {
    return chart() && row >= 0 && row < rowCount() ? chart()->table().rows[row].label : QString();
  }
  // The chart has no selection: nothing is reported as selected, and requests to change that are
  // refused.
  int selectedCellCount() const override { return 0; }
  QList<QAccessibleInterface*> selectedCells() const override { return {}; }
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override { return 0; }
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override { return {}; }
  bool isColumnSelected(int) const override { return false; }
  bool isRowSelected(int) const override { return false; }
  bool selectRow(int) override { return false; }
  bool selectColumn(int) override { return false; }
  bool unselectRow(int) override { return false; }
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent*) override { purge(); }

 private:
  // Empties the hash before deleting, so no lookup meanwhile finds an id that is going away. Cell
  // pointers handed out earlier dangle afterwards.
  void purge() const {
    const QList<QAccessible::Id> ids = cells_.values();
    cells_.clear();
    for (QAccessible::Id id : ids) QAccessible::deleteAccessibleInterface(id);
  }

  QMetaObject::Connection changed_;
  mutable QHash<int, QAccessible::Id> cells_;
};

const BarChart* ChartCellAccessible::chart() const { return table_->chart(); }

// Checked against the table's present size. Row -1 passes, so headers stay valid even when there
// are no rows.
bool ChartCellAccessible::isValid() const {
  return table_->chart() && row_ < table_->rowCount() && column_ < table_->columnCount();
}

QWindow* ChartCellAccessible::window() const { return table_->window(); }
QAccessibleInterface* ChartCellAccessible::parent() const { return const_cast<ChartAccessible*>(table_); }
QAccessibleInterface* ChartCellAccessible::table() const { return const_cast<ChartAccessible*>(table_); }

QList<QAccessibleInterface*> ChartCellAccessible::columnHeaderCells() const {
  QAccessibleInterface* h = table_->headerCell(column_);
  return h ? QList<QAccessibleInterface*>{h} : QList<QAccessibleInterface*>{};
}

}  // namespace

QAccessibleInterface* accessibleChart(BarChart* chart) { return new ChartAccessible(chart); }

}  // namespace ordavo
