#include "widgets/grade_card.h"

#include <QTimer>
#include <exception>
#include <iostream>

#include "classes/registry_view.h"

namespace ordavo {

GradeCard::GradeCard(const QString& stageText, QWidget* parent)
    : SelectableCard(
          stageText, [text = stageText.toStdString()] { return gradeChoice().isChosen(text); },
          [this, text = stageText.toStdString()](bool wasSelected) {
            try {
              gradeChoice().toggle(text, wasSelected);
            } catch (const std::exception& e) {
              std::cerr << "The stage choice was not stored: " << e.what() << '\n';
              QTimer::singleShot(0, this, &SelectableCard::refresh);
            }
          },
          parent) {
  setObjectName(QStringLiteral("gradeCard ") + stageText);
}

}  // namespace ordavo
