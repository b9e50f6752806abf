// A frameless dialog drawn as a white card with a rounded, coloured border
// and a title; Escape and the close control in its corner close it. Its
// window is cut to the rounded border, so no corners show outside it.
#pragma once

#include <QColor>
#include <QDialog>

class QBoxLayout;
class QLineEdit;
class QVBoxLayout;

namespace ordavo {

class CardDialog : public QDialog {
  Q_OBJECT
 public:
  CardDialog(const QString& title, const QString& objectName, const QColor& border, QWidget* parent);

  // Where the dialog's content goes, under the title.
  QVBoxLayout* body() const { return body_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  QVBoxLayout* body_;
};

// A text field in an outlined frame with `label` on its border, added to
// `into`; its accessible name is the label.
QLineEdit* outlinedField(QBoxLayout* into, const QString& label, const QString& objectName, QWidget* parent);

}  // namespace ordavo
