/*
 * Passes the name and callbacks on to SelectableCard, adding only an object name that includes the
 * subject.
 */
#include "widgets/subject_card.h"

namespace ordavo {

SubjectCard::SubjectCard(const QString& name, std::function<bool()> isSelected,
                         std::function<void(bool wasSelected)> toggle, QWidget* parent)
    : SelectableCard(name, std::move(isSelected), std::move(toggle), parent) {
  setObjectName(QStringLiteral("subjectCard ") + name);
}

}  // namespace ordavo
