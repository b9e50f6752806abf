// The marks screen: the marks of one session's test, typed from the
// keyboard. Card id, Enter, mark, Enter, and the search field is ready for
// the next student; each mark is stored at once and sent to the parent.
#pragma once

#include <QWidget>
#include <map>
#include <string>
#include <vector>

#include "adapters/records.h"
#include "classes/rooms/marks.h"

class QGridLayout;
class QLineEdit;

namespace ordavo {

class AppWindow;
struct DeskState;

class MarksScreen : public QWidget {
  Q_OBJECT
 public:
  MarksScreen(AppWindow& window, DeskState& state, const Room& room, Marks marks = Marks(),
              QWidget* parent = nullptr);

  const Room& room() const { return room_; }
  // The mark field of a row shown, by card id, or nullptr.
  QLineEdit* markField(const std::string& cardId) const;

 signals:
  // The back control.
  void closed();

 private:
  void showRows();
  void changeMark(const std::string& cardId, QLineEdit* field);
  void openStudent(const MarkRow& row);

  AppWindow& window_;
  DeskState& state_;
  Room room_;
  Marks marks_;
  QLineEdit* search_;
  QLineEdit* fullMark_;
  QWidget* rowsWidget_;
  QGridLayout* rows_;
  std::vector<MarkRow> shown_;
  std::map<std::string, QLineEdit*> focus_;  // card id -> its mark field
};

}  // namespace ordavo
