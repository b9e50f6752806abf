/*
 * Shows the subjects as a grid of choice tiles that ends in a tile for adding one. A change of the
 * subjects rebuilds the whole grid, while a change of the choices only makes the existing tiles
 * look up their state again. Both rebuilding and showing the page again go through drawTiles,
 * which reads the names afresh.
 */
#include "screens/subjects/subjects_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "classes/subjects/subjects.h"
#include "classes/teachers/teachers.h"
#include "screens/subjects/add_subject_dialog.h"
#include "screens/teachers/choice_tiles.h"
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
  drawTiles();
  follow(Change::Subjects, [this] { drawTiles(); });
  // The choice is by name: a subject listed twice shows both tiles alike.
  follow(Change::Choices, [this] {
    for (SubjectCard* card : grid_->findChildren<SubjectCard*>()) card->showSelection();
  });
}

void SubjectsPage::drawTiles() {
  std::vector<QWidget*> tiles;
  for (const std::string& name : subjectNames()) tiles.push_back(subjectChoiceTile(qs(name)));
  // Seven to a row the cells are narrow: the words wrap instead of being cut.
  const QString addText = QStringLiteral("Add Subject");
  // The tile gets no text of its own; the wrapping label laid over it carries the words, and the
  // accessible name is set by hand to make up for the empty text.
  auto* add = new AddTile(QString());
  add->setAccessibleName(addText);
  auto* label = new QLabel(addText, add);
  label->setObjectName(QStringLiteral("addTileText"));
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  // Without this the label would take the clicks meant for the button under it.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  label->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 30px; background: transparent;"));
  (new QVBoxLayout(add))->addWidget(label);
  connect(add, &QPushButton::clicked, this, [this] {
    openAddSubjectDialog(window_, state_, this);
  });
  grid_->setTiles(std::move(tiles), add);
}

}  // namespace ordavo
