/*
 * Ties a SelectableCard to the shared gradeChoice(); both callbacks hold their own copy of the
 * stage text, so they outlive the constructor's argument.
 */
#include "widgets/grade_card.h"

#include "classes/registry/registry_view.h"

namespace ordavo {

GradeCard::GradeCard(const QString& stageText, QWidget* parent)
    : SelectableCard(
          stageText, [text = stageText.toStdString()] { return gradeChoice().isChosen(text); },
          [text = stageText.toStdString()](bool wasSelected) { gradeChoice().toggle(text, wasSelected); },
          parent) {
  setObjectName(QStringLiteral("gradeCard ") + stageText);
}

}  // namespace ordavo
