// The tile of one subject: selected while the name is among the subjects
// chosen for the next teacher (`isSelected`); a click adds or removes it
// there (`toggle`).
#pragma once

#include "widgets/selectable_card.h"

namespace ordavo {

class SubjectCard : public SelectableCard {
  Q_OBJECT
 public:
  SubjectCard(const QString& name, std::function<bool()> isSelected, std::function<void(bool wasSelected)> toggle,
              QWidget* parent = nullptr);
};

}  // namespace ordavo
