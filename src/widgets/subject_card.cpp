/*
 * Binds a tile to subjectChoice(): both callbacks hold their own UTF-8 copy of the name and fetch
 * the choice anew on each call.
 */
#include "widgets/subject_card.h"

#include "classes/registry/registry_view.h"

namespace ordavo {

SubjectCard::SubjectCard(const QString& name, QWidget* parent)
    : SelectableCard(
          name, [text = name.toStdString()] { return subjectChoice().isChosen(text); },
          [text = name.toStdString()](bool wasSelected) { subjectChoice().toggle(text, wasSelected); },
          parent) {
  setObjectName(QStringLiteral("subjectCard ") + name);
}

}  // namespace ordavo
