// The tile of one stage, labelled with its catalogue text: selected while the
// text is among the stages chosen for the next teacher (`isSelected`); a
// click adds or removes it there (`toggle`).
#pragma once

#include "widgets/selectable_card.h"

namespace ordavo {

class GradeCard : public SelectableCard {
  Q_OBJECT
 public:
  GradeCard(const QString& stageText, std::function<bool()> isSelected,
            std::function<void(bool wasSelected)> toggle, QWidget* parent = nullptr);
};

}  // namespace ordavo
