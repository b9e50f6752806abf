// The tile of one teacher in the "Select Teacher" dialog: selected while the
// teacher's record is among the teachers chosen for the student being
// registered; a click adds or removes it there.
#pragma once

#include "adapters/records.h"
#include "widgets/selectable_card.h"

namespace ordavo {

class TeacherCard : public SelectableCard {
  Q_OBJECT
 public:
  explicit TeacherCard(const Teacher& teacher, QWidget* parent = nullptr);

  const Teacher& teacher() const { return teacher_; }

 private:
  Teacher teacher_;
};

}  // namespace ordavo
