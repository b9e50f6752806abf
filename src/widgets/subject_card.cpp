#include "widgets/subject_card.h"

#include <QTimer>
#include <exception>
#include <iostream>

#include "classes/registry_view.h"

namespace ordavo {

SubjectCard::SubjectCard(const QString& name, QWidget* parent)
    : SelectableCard(
          name, [text = name.toStdString()] { return subjectChoice().isChosen(text); },
          [this, text = name.toStdString()](bool wasSelected) {
            try {
              subjectChoice().toggle(text, wasSelected);
            } catch (const std::exception& e) {
              std::cerr << "The subject choice was not stored: " << e.what() << '\n';
              QTimer::singleShot(0, this, &SelectableCard::refresh);
            }
          },
          parent) {
  setObjectName(QStringLiteral("subjectCard ") + name);
}

}  // namespace ordavo
