// The accessible side of item views whose items act like buttons (see
// PressableItems in accessibility.h); used by the accessibility factory.
#pragma once

class QAbstractItemView;
class QAccessibleInterface;

namespace ordavo {

class PressableItems;

// A table or list interface for `view`: its header cells and item cells,
// pressable where `items` says so, with the buttons drawn in an item as the
// item's children.
QAccessibleInterface* accessibleItemView(QAbstractItemView* view, PressableItems* items);

}  // namespace ordavo
