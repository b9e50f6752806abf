// Grids of record tiles on the main screen's pages: a fixed number of tiles
// per row, in box order, and an add tile in the last cell.
#pragma once

#include <QPushButton>
#include <QScrollArea>
#include <vector>

class QGridLayout;

namespace ordavo {

// The blue "Add ..." button of a grid's last cell.
class AddTile : public QPushButton {
  Q_OBJECT
 public:
  explicit AddTile(const QString& text, QWidget* parent = nullptr);
};

class TileGrid : public QScrollArea {
  Q_OBJECT
 public:
  // `aspect` is a cell's width divided by its height.
  TileGrid(int perRow, double aspect, QWidget* parent = nullptr);

  // Replaces the tiles; the grid takes ownership. The add tile comes last.
  void setTiles(std::vector<QWidget*> tiles, QWidget* addTile);
  // Puts `tile` in the place of tile `index`, the others left as they are;
  // the grid takes ownership.
  void replaceTile(int index, QWidget* tile);
  int cellCount() const;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void layoutCells();
  int perRow_;
  double aspect_;
  QWidget* content_;
  QGridLayout* grid_;
  std::vector<QWidget*> cells_;
};

}  // namespace ordavo
