// The children of a pressable item view's accessible table or list (see
// accessible_item_view.h): its column headers, its item cells, and the
// buttons drawn inside an item; and the factory's entry point.
#include "widgets/accessible_items.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QPersistentModelIndex>
#include <QPointer>

#include "widgets/accessibility.h"
#include "widgets/accessible_item_view.h"

namespace ordavo {

namespace accessible_items {

namespace {

// Declared ahead because a button points to its item; the button methods that call the item are
// defined after both classes.
class ItemAccessible;

// A rectangle of the viewport in screen coordinates.
QRect onScreen(QAbstractItemView* view, const QRect& r) {
  // An empty rectangle, such as that of an index the view does not show, stays empty instead of
  // becoming a point on the screen.
  if (!view || r.isEmpty()) return {};
  return QRect(view->viewport()->mapToGlobal(r.topLeft()), r.size());
}

// Runs `fn` once the current event is done: a press may reset the model and
// with it the interfaces that asked for it.
template <class F>
void later(QAbstractItemView* view, F fn) {
  // The view is the call's context object, so Qt drops the queued call if the view is destroyed
  // first.
  QMetaObject::invokeMethod(view, std::move(fn), Qt::QueuedConnection);
}

// A column header.
class HeaderAccessible : public QAccessibleInterface {
 public:
  // The table pointer is not owned; the table deletes its registered children before it goes
  // itself.
  HeaderAccessible(const ViewAccessible* table, int column) : table_(table), column_(column) {}

  // A header cell kept from earlier turns invalid once the header is hidden or the model has fewer
  // columns.
  bool isValid() const override { return table_->view() && table_->header() && column_ < table_->columnCount(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return table_->window(); }
  QAccessibleInterface* parent() const override { return const_cast<ViewAccessible*>(table_); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name ? table_->columnDescription(column_) : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    QHeaderView* h = table_->header();
    if (!h) return {};
    // The section position already allows for scrolling and is relative to the header's own
    // viewport, which therefore does the mapping, not the view's. A section at 120, 80 wide and 24
    // high, with that viewport at (300, 200) on screen, gives (420, 200) and 80 by 24.
    const QRect r(h->sectionViewportPosition(column_), 0, h->sectionSize(column_), h->height());
    return QRect(h->viewport()->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
  QAccessible::State state() const override { return {}; }
  int column() const { return column_; }

 private:
  const ViewAccessible* table_;
  int column_;
};

// A button drawn inside an item.
class ItemButtonAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  // Made only by the item's child(), and deleted by the item's destructor, so the item pointer
  // holds for the button's whole life.
  ItemButtonAccessible(const ItemAccessible* item, int button) : item_(item), button_(button) {}

  bool isValid() const override;
  QObject* object() const override { return nullptr; }
  QWindow* window() const override;
  QAccessibleInterface* parent() const override;
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override;
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override;
  QAccessible::Role role() const override { return QAccessible::Button; }
  QAccessible::State state() const override;
  void* interface_cast(QAccessible::InterfaceType t) override {
    // The result travels as a bare void pointer, so it must be cast to the exact base first; with
    // two bases their addresses can differ.
    return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override;
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
  int button() const { return button_; }

 private:
  const ItemAccessible* item_;
  int button_;
};

// One item of the view.
class ItemAccessible : public QAccessibleInterface,
                       public QAccessibleTableCellInterface,
                       public QAccessibleActionInterface {
 public:
  ItemAccessible(const ViewAccessible* table, int row, int column) : table_(table), row_(row), column_(column) {}
  ~ItemAccessible() override {
    // The buttons point back at this item, so they must not outlive it.
    for (QAccessible::Id id : buttons_) QAccessible::deleteAccessibleInterface(id);
  }

  const ViewAccessible* view() const { return table_; }
  // Looked up from row and column on every call, so no stale index is kept; it is invalid when the
  // position no longer exists.
  QModelIndex index() const { return table_->index(row_, column_); }

  bool isValid() const override { return table_->view() && index().isValid(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return table_->window(); }
  QAccessibleInterface* parent() const override { return const_cast<ViewAccessible*>(table_); }
  int childCount() const override { return int(buttonNames().size()); }
  QAccessibleInterface* child(int n) const override {
    if (n < 0 || n >= childCount()) return nullptr;
    // Buttons are made in order, so that the place in the list equals the button's number:
    // child(2) on a fresh item makes 0, 1 and 2. The list does not shrink when the item later
    // draws fewer buttons; the range check above hides the surplus.
    while (buttons_.size() <= n) {
      buttons_ << QAccessible::registerAccessibleInterface(new ItemButtonAccessible(this, int(buttons_.size())));
    }
    return QAccessible::accessibleInterface(buttons_[n]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    auto* b = dynamic_cast<const ItemButtonAccessible*>(child);
    // The parent check keeps another item's button from being given a number here.
    return b && b->parent() == this ? b->button() : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    for (int n = 0; n < childCount(); ++n) {
      QAccessibleInterface* b = child(n);
      // Both the point and the rectangle are in screen coordinates. Where buttons overlap the
      // lowest number wins, and a button with an empty rectangle is never hit.
      if (b && b->rect().contains(x, y)) return b;
    }
    return nullptr;
  }
  QString text(QAccessible::Text t) const override {
    const QModelIndex i = index();
    if (!i.isValid()) return {};
    switch (t) {
      case QAccessible::Name: {
        const QString name = i.data(Qt::AccessibleTextRole).toString();
        // Items without an accessible text of their own are named by what they display.
        return name.isEmpty() ? i.data(Qt::DisplayRole).toString() : name;
      }
      case QAccessible::Description:
        return i.data(Qt::AccessibleDescriptionRole).toString();
      default:
        return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    return table_->view() ? onScreen(table_->view(), table_->view()->visualRect(index())) : QRect();
  }
  QAccessible::Role role() const override {
    // Follows the role the table took from the kind of view, so cells appear in tables and list
    // items in lists.
    return table_->role() == QAccessible::Table ? QAccessible::Cell : QAccessible::ListItem;
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    QAbstractItemView* v = table_->view();
    const QModelIndex i = index();
    if (!v || !i.isValid()) {
      // Returns early, as the remaining flags would have to be read from a view or an index that
      // is not there.
      s.invalid = true;
      return s;
    }
    // An item scrolled out of sight counts as invisible: in a viewport 300 high, one starting at
    // 320 does not intersect it.
    if (!v->isVisible() || !v->viewport()->rect().intersects(v->visualRect(i))) s.invisible = true;
    s.focusable = true;
    // Agrees with the view's focusChild(): the view must hold the keyboard focus and this must be
    // its current item.
    s.focused = v->hasFocus() && v->currentIndex() == i;
    // Both the view's selection mode and the item's own flag must allow selection.
    s.selectable = v->selectionMode() != QAbstractItemView::NoSelection && (i.flags() & Qt::ItemIsSelectable);
    s.selected = v->selectionModel() && v->selectionModel()->isSelected(i);
    s.disabled = !(i.flags() & Qt::ItemIsEnabled);
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
    if (t == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  // The cell.
  bool isSelected() const override { return state().selected; }
  QList<QAccessibleInterface*> columnHeaderCells() const override {
    QAccessibleInterface* h = table_->headerCell(column_);
    // With the header hidden there is no cell to name, and the list is left empty rather than
    // holding a null.
    return h ? QList<QAccessibleInterface*>{h} : QList<QAccessibleInterface*>{};
  }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return column_; }
  int rowIndex() const override { return row_; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return const_cast<ViewAccessible*>(table_); }

  // Pressing, and moving the keyboard to the item.
  QStringList actionNames() const override {
    QStringList names;
    const QModelIndex i = index();
    PressableItems* items = table_->items();
    // A press is offered only while the view says the item takes one; moving the focus is offered
    // regardless.
    if (i.isValid() && items && items->isPressable(i)) names << pressAction();
    names << setFocusAction();
    return names;
  }
  void doAction(const QString& name) override {
    QAbstractItemView* v = table_->view();
    const QModelIndex i = index();
    if (!v || !i.isValid()) return;
    PressableItems* items = table_->items();
    // Asked again here because a caller may name an action that actionNames() did not offer, or no
    // longer does.
    if (name == pressAction() && items && items->isPressable(i)) {
      // By the time this runs the view may be gone or its rows moved, so the lambda holds guarded
      // handles and nothing of this cell. If a row is inserted above an item at row 4, the
      // persistent index follows it to row 5; if the item is removed, the index turns invalid and
      // nothing is pressed.
      later(v, [v = QPointer<QAbstractItemView>(v), at = QPersistentModelIndex(i)] {
        if (auto* items = dynamic_cast<PressableItems*>(v.data()); items && at.isValid()) items->pressItem(at);
      });
    } else if (name == setFocusAction()) {
      // Done at once, unlike a press. Both calls are needed, since state() reports focus only when
      // the view has it and the item is current.
      v->setFocus(Qt::OtherFocusReason);
      v->setCurrentIndex(i);
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

  QStringList buttonNames() const {
    const QModelIndex i = index();
    PressableItems* items = table_->items();
    // Asked of the view each time, so childCount() follows the item's present buttons and drops to
    // none once the index or the view's PressableItems part is gone.
    return i.isValid() && items ? items->itemButtons(i) : QStringList();
  }

 private:
  const ViewAccessible* table_;
  int row_;
  int column_;
  mutable QList<QAccessible::Id> buttons_;
};

// An item that drew two buttons and now draws one leaves button 1 invalid, since 1 < 1 fails,
// while button 0 stays valid.
bool ItemButtonAccessible::isValid() const { return item_->isValid() && button_ < item_->childCount(); }
QWindow* ItemButtonAccessible::window() const { return item_->window(); }
QAccessibleInterface* ItemButtonAccessible::parent() const { return const_cast<ItemAccessible*>(item_); }

QString ItemButtonAccessible::text(QAccessible::Text t) const {
  const QStringList names = item_->buttonNames();
  // The names are fetched anew, so the number may lie past their end by now.
  if (t != QAccessible::Name || button_ >= names.size()) return {};
  return names[button_];
}

QRect ItemButtonAccessible::rect() const {
  QAbstractItemView* v = item_->view()->view();
  const QModelIndex i = item_->index();
  PressableItems* items = item_->view()->items();
  // The view answers in viewport coordinates, hence the mapping; its default answer is an empty
  // rectangle, which stays empty.
  return v && i.isValid() && items ? onScreen(v, items->itemButtonRect(i, button_)) : QRect();
}

QAccessible::State ItemButtonAccessible::state() const {
  QAccessible::State s = item_->state();
  // Invalid, invisible and disabled carry over from the item, but focus and selection belong to
  // the item alone.
  s.focusable = s.focused = s.selectable = s.selected = false;
  return s;
}

void ItemButtonAccessible::doAction(const QString& name) {
  QAbstractItemView* v = item_->view()->view();
  const QModelIndex i = item_->index();
  if (name != pressAction() || !v || !i.isValid()) return;
  // The button's number is copied, as this interface may be deleted before the press runs.
  later(v, [v = QPointer<QAbstractItemView>(v), at = QPersistentModelIndex(i), n = button_] {
    if (auto* items = dynamic_cast<PressableItems*>(v.data()); items && at.isValid()) items->pressItemButton(at, n);
  });
}

}  // namespace

// Returned unregistered; the view's child() registers it and keeps the id by which it is later
// deleted.
QAccessibleInterface* newHeaderCell(const ViewAccessible* view, int column) {
  return new HeaderAccessible(view, column);
}

QAccessibleInterface* newItemCell(const ViewAccessible* view, int row, int column) {
  return new ItemAccessible(view, row, column);
}

int cellNumber(const ViewAccessible* view, const QAccessibleInterface* child) {
  if (auto* item = dynamic_cast<const ItemAccessible*>(child); item && item->view() == view) {
    // The reverse of child(): row 0, column 2 of 3 columns is (0 + 1) * 3 + 2 = 5 under a visible
    // header, and 2 without one.
    return (item->rowIndex() + view->headerRows()) * view->columnCount() + item->columnIndex();
  }
  // While the header is hidden the low numbers belong to items, so a header cell kept from before
  // gets none.
  if (auto* h = dynamic_cast<const HeaderAccessible*>(child); h && h->parent() == view && view->headerRows()) {
    return h->column();
  }
  // Reached for null, for another view's cells and for buttons, which are numbered within their
  // item instead.
  return -1;
}

}  // namespace accessible_items

// Makes a new interface on each call. For a view without a PressableItems part, the cells offer no
// press and have no buttons.
QAccessibleInterface* accessibleItemView(QAbstractItemView* view) {
  return new accessible_items::ViewAccessible(view);
}

}  // namespace ordavo
