// The attend dialog of the Rooms page and of the room screen: the fee field,
// the line of a student who owes money, and, once a fee other than the
// room's was typed, the special form: the note list, the teacher's and the
// center's share and "Add". The dialog only collects; its owner attends on
// feeSubmitted or addPressed and closes it on success.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "widgets/card_dialog.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace ordavo {

class AppWindow;
struct Room;

class AttendDialog : public CardDialog {
  Q_OBJECT
 public:
  // The texts the dialog shows and keeps up to date as the desk types. A
  // share left null is the dialog's own, empty each time it opens.
  struct Fields {
    QString* fee;
    bool* special;
    QString* note;
    QString* mrShare = nullptr;
    QString* centerShare = nullptr;
  };

  AttendDialog(const QString& title, Fields fields, const std::vector<QString>& notes,
               const QString& delayedLine, QWidget* parent);

  // Shows or hides the special form; the fee field keeps the focus only
  // while it is hidden.
  void setSpecial(bool on);

  QString fee() const;
  QString note() const { return *fields_.note; }
  QString mrShare() const { return *fields_.mrShare; }
  QString centerShare() const { return *fields_.centerShare; }

 signals:
  // Enter in the fee field.
  void feeSubmitted();
  // "Add", or Enter in a share field.
  void addPressed();

 private:
  Fields fields_;
  QString ownMr_;
  QString ownCenter_;
  QLineEdit* fee_;
  QWidget* specialForm_;
  QComboBox* notes_;
};

// Judges the fee typed in `dialog` against `room`: a text that is no number
// shows "Enter Valid Number" in red, another fee opens the special form.
// Only the room's own fee comes back, to attend at.
std::optional<std::string> roomFeeTyped(AttendDialog& dialog, const Room& room, AppWindow& window);

}  // namespace ordavo
