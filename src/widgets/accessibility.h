// What the desk's screens tell assistive technology and outside test drivers
// beyond the toolkit's defaults:
// - a label whose accessible name is a caption (not its own text) reports
//   the text it shows as its value and its description, and every label
//   offers the text it shows through a text interface;
// - a drop-down list reports its label as its name and the chosen item as its
//   value, its description and its text; only the chosen item shows while
//   the list is closed (none while it is hidden), and every item can be
//   chosen with a press;
// (the Linux bridge passes names, descriptions and texts on to a screen
// reader, never values);
// - an item view that implements PressableItems exposes its items as cells
//   whose press does what a click does, and the buttons drawn inside an item
//   as children with press actions of their own;
// - a bar chart reads as its table (accessible_chart.h).
#pragma once

#include <QModelIndex>
#include <QRect>
#include <QStringList>

namespace ordavo {

// Makes the above take effect; call once the application object exists
// (calling again does nothing).
void installAccessibility();

// Implemented by item views (next to QAbstractItemView) whose items act like
// buttons.
class PressableItems {
 public:
  virtual ~PressableItems() = default;

  // Whether pressing the item does anything.
  virtual bool isPressable(const QModelIndex& index) const = 0;
  // Does what a click on the item does.
  virtual void pressItem(const QModelIndex& index) = 0;

  // The names of the buttons drawn inside the item, in reading order.
  virtual QStringList itemButtons(const QModelIndex&) const { return {}; }
  // Where the button lies, in the view's viewport.
  virtual QRect itemButtonRect(const QModelIndex&, int /*button*/) const { return {}; }
  // Does what a click on the button does.
  virtual void pressItemButton(const QModelIndex&, int /*button*/) {}
};

}  // namespace ordavo
