// The Subjects page: a SubjectCard per value of mainSubjects, in box order,
// tapping one chooses it for the next teacher; the last cell opens the add
// subject dialog.
#pragma once

#include "screens/app/page.h"

namespace ordavo {

class TileGrid;

class SubjectsPage : public Page {
  Q_OBJECT
 public:
  SubjectsPage(AppWindow& window, DeskState& state, QWidget* parent = nullptr);
  void showAgain() override { drawTiles(); }

 private:
  // Draws the tiles from the registry as it is now.
  void drawTiles();
  TileGrid* grid_;
};

}  // namespace ordavo
