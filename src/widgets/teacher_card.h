// The tile of one teacher in the "Select Teacher" dialog: selected while the
// teacher's record is among the teachers chosen for the student being
// registered (`isSelected`); a click adds or removes it there (`toggle`).
#pragma once

#include "adapters/records.h"
#include "widgets/selectable_card.h"

namespace ordavo {

class TeacherCard : public SelectableCard {
  Q_OBJECT
 public:
  TeacherCard(const Teacher& teacher, std::function<bool()> isSelected,
              std::function<void(bool wasSelected)> toggle, QWidget* parent = nullptr);

  const Teacher& teacher() const { return teacher_; }

 private:
  Teacher teacher_;
};

}  // namespace ordavo
