// The tile of one stage, labelled with its catalogue text: selected while the
// text is among the stages chosen for the next teacher; a click adds or
// removes it there.
#pragma once

#include "widgets/selectable_card.h"

namespace ordavo {

class GradeCard : public SelectableCard {
  Q_OBJECT
 public:
  explicit GradeCard(const QString& stageText, QWidget* parent = nullptr);
};

}  // namespace ordavo
