/*
 * Lays tiles out in rows of equal cells inside a vertically scrolling area. cells_ holds the tiles
 * in display order with the add tile last, and a tile's index gives its grid place. setTiles() and
 * each resize go through layoutCells(), which derives the cell size from the viewport width.
 */
#include "widgets/tile_grid.h"

#include <QGridLayout>
#include <QResizeEvent>
#include <QScrollBar>

namespace ordavo {

AddTile::AddTile(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  setObjectName(QStringLiteral("addTile"));
  setAccessibleName(text);
  setCursor(Qt::PointingHandCursor);
  setStyleSheet(QStringLiteral(
      "QPushButton { background: #2196f3; color: white; font-weight: bold; font-size: 30px; "
      "border: none; border-radius: 18px; }"
      "QPushButton:pressed { background: #0d47a1; }"));
}

TileGrid::TileGrid(int perRow, double aspect, QWidget* parent)
    : QScrollArea(parent), perRow_(perRow), aspect_(aspect) {
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::NoFocus);  // keeps the keyboard with the page's fields
  content_ = new QWidget(this);
  grid_ = new QGridLayout(content_);
  grid_->setContentsMargins(16, 16, 16, 16);
  grid_->setSpacing(16);
  grid_->setAlignment(Qt::AlignTop);
  setWidget(content_);
}

// Pass new widgets only: every current cell is scheduled for deletion, even one that is handed in
// again.
void TileGrid::setTiles(std::vector<QWidget*> tiles, QWidget* addTile) {
  for (QWidget* w : cells_) {
    grid_->removeWidget(w);  // out of the grid now, not when the deferred delete runs
    w->hide();
    w->deleteLater();
  }
  cells_ = std::move(tiles);
  cells_.push_back(addTile);
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    cells_[i]->setParent(content_);
    // With 4 per row, index 5 goes to row 1, column 1.
    grid_->addWidget(cells_[i], static_cast<int>(i) / perRow_, static_cast<int>(i) % perRow_);
    cells_[i]->show();
  }
  layoutCells();
}

void TileGrid::replaceTile(int index, QWidget* tile) {
  // at() throws for an index outside the grid. The last index is the add tile.
  QWidget* old = cells_.at(static_cast<std::size_t>(index));
  grid_->removeWidget(old);
  old->hide();
  old->deleteLater();
  cells_[static_cast<std::size_t>(index)] = tile;
  tile->setParent(content_);
  // Takes over the old cell's size, since layoutCells() is not run here. The old tile can still be
  // read because its deletion is deferred.
  tile->setFixedSize(old->size());
  grid_->addWidget(tile, index / perRow_, index % perRow_);
  tile->show();
}

int TileGrid::cellCount() const { return static_cast<int>(cells_.size()); }

void TileGrid::resizeEvent(QResizeEvent* e) {
  QScrollArea::resizeEvent(e);
  layoutCells();
}

void TileGrid::layoutCells() {
  // The 32 is the left and right margins of 16. A viewport of 1000 with 4 per row leaves 1000 - 32
  // - 48 = 920, so cells are 230 wide, and 115 high at an aspect of 2.
  const int inner = viewport()->width() - 32 - grid_->spacing() * (perRow_ - 1);
  const int w = qMax(80, inner / perRow_);
  const int h = qMax(60, static_cast<int>(w / aspect_));
  for (QWidget* c : cells_) c->setFixedSize(w, h);
  // The cells now fit the width: settle the content at once, so no scroll
  // offset left from a wider window shifts the tiles sideways.
  grid_->activate();
  // At least as high as the viewport, and higher when the rows need it, which is what gives the
  // area something to scroll.
  content_->resize(viewport()->width(), qMax(viewport()->height(), content_->minimumSizeHint().height()));
  horizontalScrollBar()->setValue(0);
}

}  // namespace ordavo
