// The Teachers page: a tile per teacher of the teachers box, in box order,
// with the teacher's students per stage, "تنزيل الكشف" (the attendance list
// workbook) and a delete button; the last cell opens the add teacher dialog.
#pragma once

#include "screens/app/page.h"

namespace ordavo {

class TileGrid;
struct Teacher;

class TeachersPage : public Page {
  Q_OBJECT
 public:
  TeachersPage(AppWindow& window, DeskState& state, QWidget* parent = nullptr);
  void showAgain() override { drawTiles(); }

 private:
  // Draws the tiles from the registry as it is now.
  void drawTiles();
  void extractTable(const Teacher& teacher);
  void remove(const Teacher& teacher);
  TileGrid* grid_;
};

}  // namespace ordavo
