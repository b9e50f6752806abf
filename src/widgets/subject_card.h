// The tile of one subject: selected while the name is among the subjects
// chosen for the next teacher; a click adds or removes it there.
#pragma once

#include "widgets/selectable_card.h"

namespace ordavo {

class SubjectCard : public SelectableCard {
  Q_OBJECT
 public:
  explicit SubjectCard(const QString& name, QWidget* parent = nullptr);
};

}  // namespace ordavo
