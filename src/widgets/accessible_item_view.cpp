/*
 * Answers accessibility queries by reading the view, its model and its selection model afresh, so
 * the only state kept about the items is a cache of registered child ids. Lookups by screen point,
 * focus or selection go through cellAt(), which turns row and column into a number for child(); a
 * cache miss there builds and registers the interface. Structural model signals and destruction
 * empty the cache, because the children point back at this object and are known by position.
 */
#include "widgets/accessible_item_view.h"

#include <QItemSelectionModel>

namespace ordavo::accessible_items {

ViewAccessible::ViewAccessible(QAbstractItemView* view)
    : QAccessibleWidget(view, qobject_cast<QTableView*>(view) ? QAccessible::Table : QAccessible::List) {
  // Edits to item data need no connection, since cells read the model on every query; changes of
  // shape do, since they alter what a child number means.
  if (QAbstractItemModel* model = view->model()) {
    auto purge = [this] { purgeChildren(); };
    connections_ = {
        QObject::connect(model, &QAbstractItemModel::modelReset, view, purge),
        QObject::connect(model, &QAbstractItemModel::rowsInserted, view, purge),
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, view, purge),
        QObject::connect(model, &QAbstractItemModel::columnsInserted, view, purge),
        QObject::connect(model, &QAbstractItemModel::columnsRemoved, view, purge),
        QObject::connect(model, &QAbstractItemModel::layoutChanged, view, purge),
    };
  }
}

ViewAccessible::~ViewAccessible() {
  // The lambdas capture this object but are tied to the view's lifetime, so they are cut before
  // this object goes.
  for (const QMetaObject::Connection& c : connections_) QObject::disconnect(c);
  purgeChildren();
}

QModelIndex ViewAccessible::index(int row, int column) const {
  QAbstractItemModel* model = view() ? view()->model() : nullptr;
  if (!model) return {};
  return model->index(row, column, view()->rootIndex());
}

int ViewAccessible::rowCount() const {
  QAbstractItemModel* model = view() ? view()->model() : nullptr;
  return model ? model->rowCount(view()->rootIndex()) : 0;
}

int ViewAccessible::columnCount() const {
  QAbstractItemModel* model = view() ? view()->model() : nullptr;
  return model ? model->columnCount(view()->rootIndex()) : 0;
}

QAccessibleInterface* ViewAccessible::child(int logical) const {
  // This check also rules out zero columns, where childCount() is 0, before the division below.
  if (logical < 0 || logical >= childCount()) return nullptr;
  if (auto found = children_.constFind(logical); found != children_.constEnd()) {
    return QAccessible::accessibleInterface(*found);
  }
  const int columns = columnCount();
  // With a visible header and 3 columns, child 7 gives 7 / 3 - 1 = row 1, column 1, while child 2
  // gives row -1 and so the header of column 2.
  const int row = logical / columns - headerRows();
  const int column = logical % columns;
  QAccessibleInterface* made = row < 0 ? newHeaderCell(this, column) : newItemCell(this, row, column);
  children_.insert(logical, QAccessible::registerAccessibleInterface(made));
  return made;
}

int ViewAccessible::indexOfChild(const QAccessibleInterface* child) const { return cellNumber(this, child); }

QAccessibleInterface* ViewAccessible::childAt(int x, int y) const {
  if (!view()) return nullptr;
  // The point arrives in screen coordinates, but indexAt() expects viewport ones.
  const QPoint at = view()->viewport()->mapFromGlobal(QPoint(x, y));
  const QModelIndex i = view()->indexAt(at);
  return i.isValid() ? cellAt(i.row(), i.column()) : nullptr;
}

QAccessibleInterface* ViewAccessible::focusChild() const {
  if (!view() || !view()->hasFocus()) return nullptr;
  const QModelIndex i = view()->currentIndex();
  return i.isValid() ? cellAt(i.row(), i.column()) : nullptr;
}

QString ViewAccessible::columnDescription(int column) const {
  QAbstractItemModel* model = view() ? view()->model() : nullptr;
  return model ? model->headerData(column, Qt::Horizontal).toString() : QString();
}

QList<QAccessibleInterface*> ViewAccessible::selectedCells() const {
  QList<QAccessibleInterface*> cells;
  for (const QModelIndex& i : selectedIndexes()) cells << cellAt(i.row(), i.column());
  return cells;
}

QList<int> ViewAccessible::selectedColumns() const {
  QList<int> columns;
  if (QItemSelectionModel* s = view() ? view()->selectionModel() : nullptr) {
    for (const QModelIndex& i : s->selectedColumns()) columns << i.column();
  }
  return columns;
}

QList<int> ViewAccessible::selectedRows() const {
  QList<int> rows;
  if (QItemSelectionModel* s = view() ? view()->selectionModel() : nullptr) {
    // A row counts only when it is selected across its columns, so one chosen cell in a wider
    // table adds to selectedCells() but not here.
    for (const QModelIndex& i : s->selectedRows()) rows << i.row();
  }
  return rows;
}

bool ViewAccessible::isColumnSelected(int column) const {
  QItemSelectionModel* s = view() ? view()->selectionModel() : nullptr;
  return s && s->isColumnSelected(column, view()->rootIndex());
}

bool ViewAccessible::isRowSelected(int row) const {
  QItemSelectionModel* s = view() ? view()->selectionModel() : nullptr;
  return s && s->isRowSelected(row, view()->rootIndex());
}

void ViewAccessible::purgeChildren() const {
  // The ids are copied out and the cache emptied first, so no lookup during the deletions can find
  // an id about to die.
  const QList<QAccessible::Id> ids = children_.values();
  children_.clear();
  for (QAccessible::Id id : ids) QAccessible::deleteAccessibleInterface(id);
}

}  // namespace ordavo::accessible_items
