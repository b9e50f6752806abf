/*
 * Makes the two combo boxes and fills them from the stage catalogue. Both fill functions clear the
 * list, add the known entries and select `chosen` by its item data, so calling them again replaces
 * the earlier content. Clearing and filling move the current index, so a handler connected to a
 * list can also fire for the steps in between.
 */
#include "screens/students/stage_choice.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QWidget>

#include "classes/students/registration.h"
#include "generated/stages.h"
#include "widgets/ui_text.h"

namespace ordavo {

StageChoice makeStageChoice(QWidget* parent) {
  const QString listCss = QStringLiteral(
      "QComboBox { background: white; border: 1px solid #9e9e9e; border-radius: 5px; "
      "padding: 6px 10px; font-size: 18px; min-width: 220px; }"
      "QComboBox::drop-down { border: none; width: 28px; }");
  StageChoice c{};
  c.row = new QWidget(parent);
  c.row->setObjectName(QStringLiteral("stageAndBranch"));
  auto* choices = new QHBoxLayout(c.row);
  choices->setContentsMargins(0, 0, 0, 0);
  c.stage = new QComboBox(parent);
  c.stage->setObjectName(QStringLiteral("stage"));
  c.stage->setAccessibleName(QStringLiteral("Stage"));
  c.stage->setStyleSheet(listCss);
  // Adding a list to the row's layout makes the row its parent, so hiding or deleting the row
  // takes both lists with it.
  choices->addWidget(c.stage);
  c.branch = new QComboBox(parent);
  c.branch->setObjectName(QStringLiteral("branch"));
  c.branch->setAccessibleName(QStringLiteral("Branch"));
  c.branch->setStyleSheet(listCss);
  choices->addWidget(c.branch);
  choices->addStretch(1);
  return c;
}

void fillStages(QComboBox* list, const QString& chosen) {
  list->clear();
  list->addItem(QStringLiteral("Select Stage"), qs(kNoStage));
  for (const Stage& st : kStages) list->addItem(qs(st.text()), qs(st.displayText));
  // The search goes by data, so `chosen` must be a display text or kNoStage, not the catalogue
  // text the user sees. With twelve stages the list has 13 items, and an unlisted value is
  // appended at index 13.
  int index = list->findData(chosen);
  if (index < 0) {
    list->addItem(chosen, chosen);
    index = list->count() - 1;
  }
  list->setCurrentIndex(index);
}

void fillBranches(QComboBox* list, const QString& stage, const QString& chosen) {
  const std::vector<std::string> branches = branchesOf(u8(stage));
  list->clear();
  for (const std::string& b : branches) list->addItem(qs(b), qs(b));
  // Without branches `chosen` is ignored and the list stays empty with no current item, so an
  // unlisted branch cannot make it appear.
  if (!branches.empty()) {
    int index = list->findData(chosen);
    if (index < 0) {
      list->addItem(chosen, chosen);
      index = list->count() - 1;
    }
    list->setCurrentIndex(index);
  }
  list->setVisible(!branches.empty());
}

}  // namespace ordavo
