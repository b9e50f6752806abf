// A grid of record tiles that makes widgets only for the rows in view: a
// page with hundreds of records keeps a dozen or so tiles, handed from row to
// row as it scrolls, so it opens, scrolls and redraws as quickly with three
// hundred records as with three. A fixed number of tiles per row, cells of a
// fixed shape, records in order, and an add tile in the last cell.
#pragma once

#include <QAbstractScrollArea>
#include <functional>
#include <map>
#include <vector>

namespace ordavo {

class LazyTileGrid : public QAbstractScrollArea {
  Q_OBJECT
 public:
  // Makes one empty tile; the grid owns it.
  using Factory = std::function<QWidget*(QWidget* parent)>;
  // Shows record `index` in `tile`.
  using Binder = std::function<void(QWidget* tile, int index)>;

  // `aspect` is a cell's width divided by its height.
  LazyTileGrid(int perRow, double aspect, Factory factory, Binder binder, QWidget* parent = nullptr);

  // The add tile of the last cell; the grid takes ownership.
  void setAddTile(QWidget* addTile);
  QWidget* addTile() const { return addTile_; }

  // The number of records; every tile in view is shown again.
  void setCount(int count);
  int count() const { return count_; }
  // Records and the add tile.
  int cellCount() const { return count_ + 1; }

  // The tile showing record `index`, or nullptr while it is out of view.
  QWidget* tileAt(int index) const;
  // The record a tile shows, or -1.
  int indexOf(const QWidget* tile) const;
  // Scrolls so that record `index` (or the add tile, at count()) is in view.
  void ensureVisible(int index);
  // Tiles made so far, in view or kept for reuse.
  int tilesMade() const { return static_cast<int>(made_); }

  QSize cellSize() const;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  QRect cellRect(int cell) const;  // in content coordinates
  void updateScrollBar();
  void placeTiles(bool rebindAll);
  void keepFocusedCellInView(QWidget* now);

  int perRow_;
  double aspect_;
  Factory factory_;
  Binder binder_;
  int count_ = 0;
  QWidget* addTile_ = nullptr;
  std::map<int, QWidget*> bound_;  // record index -> tile in view
  std::vector<QWidget*> spare_;    // tiles out of view, kept for reuse
  std::size_t made_ = 0;
  static constexpr int kMargin = 16;
  static constexpr int kSpacing = 16;
};

}  // namespace ordavo
