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
  // Draws the tiles from the boxes as they are now.
  void refresh() override;

 private:
  TileGrid* grid_;
};

}  // namespace ordavo
