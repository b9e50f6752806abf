// The accessible table or list of an item view that implements
// PressableItems: its rows, columns and selection, and its children (header
// cells first, then one cell per item), whose interfaces it makes once and
// keeps until the model changes. The cells themselves live in
// accessible_items.cpp. Only the two files use this header.
#pragma once

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QList>
#include <QTableView>

#include "widgets/accessibility.h"

namespace ordavo::accessible_items {

// The view: header cells first (a table with a visible header), then one
// cell per item, row by row; the numbering of the toolkit's own tables, so
// the focus events the view sends name the same children.
class ViewAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit ViewAccessible(QAbstractItemView* view);
  ~ViewAccessible() override;

  QAbstractItemView* view() const { return qobject_cast<QAbstractItemView*>(object()); }
  // The view's own answers about its items; none once the view is being
  // destroyed (its PressableItems part is gone before the view's QObject
  // is, and this interface is deleted only with the QObject).
  PressableItems* items() const { return dynamic_cast<PressableItems*>(object()); }

  QHeaderView* header() const {
    auto* table = qobject_cast<QTableView*>(view());
    return table && !table->horizontalHeader()->isHidden() ? table->horizontalHeader() : nullptr;
  }
  int headerRows() const { return header() ? 1 : 0; }

  QModelIndex index(int row, int column) const;
  int rowCount() const override;
  int columnCount() const override;

  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }

  // Children.
  int childCount() const override { return (rowCount() + headerRows()) * columnCount(); }
  QAccessibleInterface* child(int logical) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  QAccessibleInterface* focusChild() const override;

  // The table.
  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override {
    if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return nullptr;
    return child((row + headerRows()) * columnCount() + column);
  }
  QAccessibleInterface* headerCell(int column) const {
    return header() && column >= 0 && column < columnCount() ? child(column) : nullptr;
  }
  QString columnDescription(int column) const override;
  QString rowDescription(int) const override { return {}; }
  int selectedCellCount() const override { return int(selectedIndexes().size()); }
  QList<QAccessibleInterface*> selectedCells() const override;
  int selectedColumnCount() const override { return int(selectedColumns().size()); }
  int selectedRowCount() const override { return int(selectedRows().size()); }
  QList<int> selectedColumns() const override;
  QList<int> selectedRows() const override;
  bool isColumnSelected(int column) const override;
  bool isRowSelected(int row) const override;
  // Choosing is done by pressing; the desk's views have no selection to
  // change from outside.
  bool selectRow(int) override { return false; }
  bool selectColumn(int) override { return false; }
  bool unselectRow(int) override { return false; }
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent*) override { purgeChildren(); }

  void purgeChildren() const;

 private:
  QModelIndexList selectedIndexes() const {
    QItemSelectionModel* s = view() ? view()->selectionModel() : nullptr;
    return s ? s->selectedIndexes() : QModelIndexList();
  }

  QList<QMetaObject::Connection> connections_;
  mutable QHash<int, QAccessible::Id> children_;
};

// The view's children, made and told apart in accessible_items.cpp: a new
// column header, a new item cell, and the number `child` has among the
// view's children (-1 when it is not one of them).
QAccessibleInterface* newHeaderCell(const ViewAccessible* view, int column);
QAccessibleInterface* newItemCell(const ViewAccessible* view, int row, int column);
int cellNumber(const ViewAccessible* view, const QAccessibleInterface* child);

}  // namespace ordavo::accessible_items
