/*
 * Keeps the layout items in a list and runs one routine, place, both to measure and to move them,
 * so the height reported for a width matches the lines later laid out.
 */
#include "widgets/flow_layout.h"

#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace ordavo {

FlowLayout::FlowLayout(QWidget* parent, int spacing, int margin) : QLayout(parent), gap_(spacing) {
  setContentsMargins(margin, margin, margin, margin);
}

// The layout owns its items; takeAt unlinks each one before it is deleted and returns null once
// the list is empty, which ends the loop.
FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }
int FlowLayout::count() const { return static_cast<int>(items_.size()); }
QLayoutItem* FlowLayout::itemAt(int i) const { return items_.value(i); }
QLayoutItem* FlowLayout::takeAt(int i) {
  return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr;
}

int FlowLayout::heightForWidth(int width) const { return place(QRect(0, 0, width, 0), false); }

void FlowLayout::setGeometry(const QRect& r) {
  QLayout::setGeometry(r);
  place(r, true);
}

QSize FlowLayout::sizeHint() const { return minimumSize(); }

// The widest and the tallest item set the least size, as an item may have a line to itself.
QSize FlowLayout::minimumSize() const {
  QSize s;
  for (QLayoutItem* item : items_) s = s.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return s + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int FlowLayout::place(const QRect& rect, bool apply) const {
  const QMargins m = contentsMargins();
  const QRect area = rect.marginsRemoved(m);
  const Qt::LayoutDirection direction =
      parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
  int x = area.x();
  int y = area.y();
  int lineHeight = 0;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint().boundedTo(QSize(area.width(), QWIDGETSIZE_MAX));
    // right() is the last pixel inside, hence the + 1: in a width of 100 with a gap of 10, two
    // items 45 wide end at exactly 100 and share a line. The height test keeps a wide first item
    // from leaving an empty line above it.
    if (x + hint.width() > area.right() + 1 && lineHeight > 0) {
      x = area.x();
      y += lineHeight + gap_;
      lineHeight = 0;
    }
    // Positions are worked out left to right and mirrored here.
    if (apply) item->setGeometry(QStyle::visualRect(direction, area, QRect(QPoint(x, y), hint)));
    x += hint.width() + gap_;
    lineHeight = std::max(lineHeight, hint.height());
  }
  return y + lineHeight - rect.y() + m.bottom();
}

}  // namespace ordavo
