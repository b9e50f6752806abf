/*
 * Fills a page with a tile grid that has no records, just an add tile when a text for one was
 * given.
 */
#include "screens/placeholder_pages.h"

#include <QVBoxLayout>

#include "widgets/tile_grid.h"

namespace ordavo {

GridFramePage::GridFramePage(AppWindow& window, DeskState& state, const QString& name, int perRow,
                             double aspect, const QString& addText, QWidget* parent)
    : Page(window, state, parent), addText_(addText) {
  setObjectName(QStringLiteral("page ") + name);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  grid_ = new TileGrid(perRow, aspect, this);
  column->addWidget(grid_);
  refresh();
}

void GridFramePage::refresh() {
  // Without an add text a plain, empty widget takes the add tile's place.
  grid_->setTiles({}, addText_.isEmpty() ? new QWidget : static_cast<QWidget*>(new AddTile(addText_)));
}

}  // namespace ordavo
