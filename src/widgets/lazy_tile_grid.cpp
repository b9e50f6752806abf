/*
 * Shows records through a small pool of tiles. placeTiles works out from the scroll value which
 * cells are in view, moves tiles that fell out of view to the spares, and takes from there, or
 * from the factory, a tile for each record that came in. Setting the count or the add tile,
 * resizing and scrolling all end in it; the first three update the scroll bar beforehand, because
 * a new range can change the value it reads. The factory must make tiles direct children of the
 * viewport, as their geometry and the focus lookup rely on it.
 */
#include "widgets/lazy_tile_grid.h"

#include <QApplication>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>

namespace ordavo {

LazyTileGrid::LazyTileGrid(int perRow, double aspect, Factory factory, Binder binder, QWidget* parent)
    : QAbstractScrollArea(parent),
      perRow_(perRow),
      aspect_(aspect),
      factory_(std::move(factory)),
      binder_(std::move(binder)) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFocusPolicy(Qt::NoFocus);  // keeps the keyboard with the page's fields
  viewport()->setAutoFillBackground(false);
  // A tile reached with Tab is scrolled into view.
  connect(qApp, &QApplication::focusChanged, this,
          [this](QWidget*, QWidget* now) { keepFocusedCellInView(now); });
}

void LazyTileGrid::setAddTile(QWidget* addTile) {
  if (addTile_) addTile_->deleteLater();
  addTile_ = addTile;
  if (addTile_) addTile_->setParent(viewport());
  updateScrollBar();
  placeTiles(false);
}

void LazyTileGrid::setCount(int count) {
  count_ = std::max(0, count);
  updateScrollBar();
  // Records may have changed even where the count has not, so tiles already in view are bound
  // again too.
  placeTiles(true);
}

QWidget* LazyTileGrid::tileAt(int index) const {
  const auto it = bound_.find(index);
  return it == bound_.end() ? nullptr : it->second;
}

int LazyTileGrid::indexOf(const QWidget* tile) const {
  for (const auto& [index, t] : bound_) {
    if (t == tile) return index;
  }
  return -1;
}

QSize LazyTileGrid::cellSize() const {
  // The scroll bar's room is kept whether it shows or not, so cells keep
  // their size and the content its height when it comes and goes.
  const int inner = width() - 2 * frameWidth() - verticalScrollBar()->sizeHint().width() - 2 * kMargin -
                    kSpacing * (perRow_ - 1);
  // With a width of 1000, no frame, a 16 pixel scroll bar and 4 per row, 904 pixels remain and a
  // cell is 226 wide; an aspect of 1.5 makes it 150 high.
  const int w = std::max(80, inner / perRow_);
  return {w, std::max(60, static_cast<int>(w / aspect_))};
}

QRect LazyTileGrid::cellRect(int cell) const {
  const QSize size = cellSize();
  const int row = cell / perRow_;
  const int column = cell % perRow_;
  const int gridWidth = perRow_ * size.width() + (perRow_ - 1) * kSpacing;
  const int start = std::max(kMargin, (viewport()->width() - gridWidth) / 2);
  int x = start + column * (size.width() + kSpacing);
  // Mirrored about the viewport, so column 0 stands at the right.
  if (isRightToLeft()) x = viewport()->width() - x - size.width();
  return {QPoint(x, kMargin + row * (size.height() + kSpacing)), size};
}

void LazyTileGrid::updateScrollBar() {
  const QSize size = cellSize();
  // Rounds up: 9 records and the add tile at 4 per row take 3 rows.
  const int rows = (cellCount() + perRow_ - 1) / perRow_;
  const int content = 2 * kMargin + rows * size.height() + std::max(0, rows - 1) * kSpacing;
  QScrollBar* bar = verticalScrollBar();
  bar->setRange(0, std::max(0, content - viewport()->height()));
  bar->setPageStep(viewport()->height());
  bar->setSingleStep(std::max(20, size.height() / 6));
}

void LazyTileGrid::placeTiles(bool rebindAll) {
  const QSize size = cellSize();
  const int top = verticalScrollBar()->value();
  const int rowHeight = size.height() + kSpacing;
  // With cells 150 high a row takes 166: scrolled to 400 in a viewport 300 high, rows 2 to 4 are
  // in view, which at 4 per row means cells 8 to 19.
  const int firstRow = std::max(0, (top - kMargin) / rowHeight);
  const int lastRow = std::max(firstRow, (top + viewport()->height() - kMargin) / rowHeight);
  const int first = firstRow * perRow_;
  const int end = std::min(cellCount(), (lastRow + 1) * perRow_);

  // Tiles whose record left the view go back to the spares.
  bool changed = rebindAll;
  for (auto it = bound_.begin(); it != bound_.end();) {
    // The last test matters when the count shrinks: the cell can still be in range but now belong
    // to the add tile.
    if (it->first >= first && it->first < end && it->first < count_) {
      ++it;
      continue;
    }
    QWidget* tile = it->second;
    // Hiding a tile that holds the focus would make Qt pass it on, and a tile receiving it could
    // scroll the grid in the middle of this loop.
    if (tile->isAncestorOf(QApplication::focusWidget())) QApplication::focusWidget()->clearFocus();
    tile->hide();
    spare_.push_back(tile);
    it = bound_.erase(it);
    changed = true;
  }
  for (int index = first; index < std::min(end, count_); ++index) {
    auto it = bound_.find(index);
    if (it == bound_.end()) {
      QWidget* tile = nullptr;
      if (!spare_.empty()) {
        tile = spare_.back();
        spare_.pop_back();
      } else {
        tile = factory_(viewport());
        ++made_;
      }
      it = bound_.emplace(index, tile).first;
      // A spare still shows its former record, so the binder has to overwrite everything that
      // differs between records.
      binder_(tile, index);
      changed = true;
    } else if (rebindAll) {
      binder_(it->second, index);
    }
    it->second->setGeometry(cellRect(index).translated(0, -top));
    it->second->show();
  }
  if (addTile_) {
    const bool inView = count_ >= first && count_ < end;
    if (inView) addTile_->setGeometry(cellRect(count_).translated(0, -top));
    addTile_->setVisible(inView);
  }

  // Tab follows the cells in order, whichever tiles show them.
  if (changed) {
    // Reused tiles stand in any order among the viewport's children, so the chain is rebuilt from
    // bound_, a map sorted by record index.
    QWidget* previous = nullptr;
    auto chain = [&previous](QWidget* tile) {
      const auto children = tile->findChildren<QWidget*>();
      std::vector<QWidget*> stops;
      if (tile->focusPolicy() & Qt::TabFocus) stops.push_back(tile);
      for (QWidget* w : children) {
        if ((w->focusPolicy() & Qt::TabFocus) && !w->isHidden()) stops.push_back(w);
      }
      for (QWidget* w : stops) {
        if (previous) QWidget::setTabOrder(previous, w);
        previous = w;
      }
    };
    for (const auto& [index, tile] : bound_) chain(tile);
    if (addTile_ && addTile_->isVisible()) chain(addTile_);
  }
}

void LazyTileGrid::ensureVisible(int index) {
  const QRect cell = cellRect(std::clamp(index, 0, count_));
  QScrollBar* bar = verticalScrollBar();
  const int top = bar->value();
  if (cell.top() - kMargin < top) {
    bar->setValue(cell.top() - kMargin);
  } else if (cell.bottom() + kMargin > top + viewport()->height()) {
    bar->setValue(cell.bottom() + kMargin - viewport()->height());
  }
}

void LazyTileGrid::keepFocusedCellInView(QWidget* now) {
  // The signal reports focus changes in the whole application; those outside the viewport are
  // ignored.
  if (!now || !viewport()->isAncestorOf(now)) return;
  QWidget* tile = now;
  while (tile->parentWidget() != viewport()) tile = tile->parentWidget();
  const int index = tile == addTile_ ? count_ : indexOf(tile);
  if (index >= 0) ensureVisible(index);
}

void LazyTileGrid::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  updateScrollBar();
  placeTiles(false);
}

void LazyTileGrid::scrollContentsBy(int dx, int dy) {
  // The tiles in view move with the pixels already drawn; only the rows
  // coming into view are bound and drawn.
  viewport()->scroll(dx, dy);
  placeTiles(false);
}

}  // namespace ordavo
