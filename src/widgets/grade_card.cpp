/*
 * Leaves selection and clicks to SelectableCard and adds an object name ending in the stage text,
 * which tells the tiles apart.
 */
#include "widgets/grade_card.h"

namespace ordavo {

GradeCard::GradeCard(const QString& stageText, std::function<bool()> isSelected,
                     std::function<void(bool wasSelected)> toggle, QWidget* parent)
    : SelectableCard(stageText, std::move(isSelected), std::move(toggle), parent) {
  setObjectName(QStringLiteral("gradeCard ") + stageText);
}

}  // namespace ordavo
