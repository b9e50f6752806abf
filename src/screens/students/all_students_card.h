// The card All Students' dialogs are drawn in: a frameless dialog shown as a
// white card with a rounded indigo border and no title; a close control in
// its corner and Escape close it. Its window is cut to the rounded border.
#pragma once

#include <QDialog>

class QLabel;
class QVBoxLayout;

namespace ordavo {

class AllStudentsCard : public QDialog {
 public:
  AllStudentsCard(const QString& title, const QString& objectName, QWidget* parent);

  // Where the dialog's content goes, under the close control.
  QVBoxLayout* body() { return body_; }

  // A centred label of the card whose paragraph direction follows its text.
  QLabel* textLabel(const QString& text, const QString& objectName, const QString& css);

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  QVBoxLayout* body_;
};

}  // namespace ordavo
