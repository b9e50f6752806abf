/*
 * Fills a seven-column grid with one card per subject name and a closing add tile. The constructor
 * makes the grid and then calls refresh, which builds a new set of tiles each time; the add dialog
 * gets refresh as its callback, so a new subject appears through the same path.
 */
#include "screens/registry/subjects_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "classes/registry/registry_view.h"
#include "screens/registry/registry_dialogs.h"
#include "widgets/subject_card.h"
#include "widgets/tile_grid.h"
#include "widgets/ui_text.h"

namespace ordavo {

SubjectsPage::SubjectsPage(AppWindow& window, DeskState& state, QWidget* parent) : Page(window, state, parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  grid_ = new TileGrid(7, 1.0, this);
  grid_->setObjectName(QStringLiteral("subjectsGrid"));
  column->addWidget(grid_);
  refresh();
}

void SubjectsPage::refresh() {
  std::vector<QWidget*> tiles;
  for (const std::string& name : subjectNames()) {
    auto* card = new SubjectCard(qs(name));
    // The choice is by name: a subject listed twice shows both tiles alike.
    connect(card, &SelectableCard::toggled, this, [this] {
      // Choosing one card can change how another should look, so the whole grid's cards redraw,
      // the tapped one included.
      for (SubjectCard* other : grid_->findChildren<SubjectCard*>()) other->refresh();
    });
    tiles.push_back(card);
  }
  // Seven to a row the cells are narrow: the words wrap instead of being cut.
  const QString addText = QStringLiteral("Add Subject");
  // The tile's own text stays empty because a push button does not wrap its text; the label laid
  // over it does.
  auto* add = new AddTile(QString());
  add->setAccessibleName(addText);
  auto* label = new QLabel(addText, add);
  label->setObjectName(QStringLiteral("addTileText"));
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  // Without this the label would take the clicks meant for the button beneath it.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  label->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 30px; background: transparent;"));
  (new QVBoxLayout(add))->addWidget(label);
  connect(add, &QPushButton::clicked, this, [this] {
    openAddSubjectDialog(window_, state_, this, [this] { refresh(); });
  });
  grid_->setTiles(std::move(tiles), add);
}

}  // namespace ordavo
