// The pages whose records come later: their grid frame with its add tile.
#pragma once

#include "screens/page.h"

namespace ordavo {

class TileGrid;

class GridFramePage : public Page {
  Q_OBJECT
 public:
  // `addText` empty: no add tile.
  GridFramePage(AppWindow& window, DeskState& state, const QString& name, int perRow, double aspect,
                const QString& addText, QWidget* parent = nullptr);
  void refresh() override;

 private:
  TileGrid* grid_;
  QString addText_;
};

}  // namespace ordavo
