// The room picker the Rooms page opens for a found student: one line per
// room, in the order the room grid shows them.
#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "classes/students/student_search.h"

class QScrollArea;

namespace ordavo {

// The list of rooms for the selected student: one line per room of the rooms
// box, in the order given (pickerLinesInOrder: as the grid shows them).
// Pressing a line closes the picker and hands the line over.
class RoomPicker : public QDialog {
  Q_OBJECT
 public:
  RoomPicker(std::vector<PickerLine> lines, PickerForm form, std::function<void(const PickerLine&)> onPressed,
             QWidget* parent);

  PickerForm form() const { return form_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  QWidget* makeLine(std::size_t index, QWidget* parent);

  std::vector<PickerLine> lines_;
  PickerForm form_;
  std::function<void(const PickerLine&)> onPressed_;
  QScrollArea* scroll_;
  std::vector<QWidget*> buttons_;  // the pressable lines, in order
};

}  // namespace ordavo
