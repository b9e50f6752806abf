// The accessible side of item views whose items act like buttons (see
// PressableItems in accessibility.h); used by the accessibility factory.
#pragma once

class QAbstractItemView;
class QAccessibleInterface;

namespace ordavo {

// A table or list interface for `view`, which implements PressableItems: its
// header cells and item cells, pressable where the view says so, with the
// buttons drawn in an item as the item's children.
QAccessibleInterface* accessibleItemView(QAbstractItemView* view);

}  // namespace ordavo
