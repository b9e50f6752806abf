// The card the Add Teacher and Add Subject dialogs are made on: a thick
// indigo border, the title large and black at the start of its row, a white
// cross in an indigo disc to close, scrolling content that starts with the
// name field, and "Add" at the bottom right, which stores the name and closes
// the dialog.
#pragma once

#include <QSize>
#include <QString>
#include <functional>

class QDialog;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace ordavo {

class AppWindow;
class CardDialog;

namespace name_dialog {

struct DialogParts {
  CardDialog* dialog;
  QScrollArea* scroll;
  QVBoxLayout* content;  // the scrolling part
  QPushButton* add;
};

// The card with scrolling content and "Add" at the bottom right.
DialogParts dialogFrame(QWidget* parent, const QString& objectName, const QString& title,
                        const QString& addName, QSize size);

// The name field: briefcase, the text (kept in `text`), a clear button.
QLineEdit* nameField(QVBoxLayout* column, QWidget* parent, const QString& objectName,
                     QString& text);

// Opens a dialog whose "Add" runs `add`: on success the name field is
// emptied and the dialog closes; a failure shows in red.
QDialog* openWithAdd(AppWindow& window, const DialogParts& parts, QLineEdit* edit, std::function<void()> add);

}  // namespace name_dialog
}  // namespace ordavo
