// A frameless dialog drawn as a white card with a rounded, coloured border
// and a title; Escape and the close control in its corner close it. Its
// window is cut to the rounded border, so no corners show outside it.
#pragma once

#include <QColor>
#include <QDialog>
#include <QMargins>
#include <QPixmap>
#include <QString>

class QBoxLayout;
class QLineEdit;
class QVBoxLayout;

namespace ordavo {

// How a card draws its border, title and close control, and how it spaces
// what it holds. The defaults are the desk's usual card: a thin border, the
// title bold in the border's colour, a "✕" at the top of the title row.
struct CardLook {
  int borderWidth = 2;
  QMargins padding{18, 10, 12, 18};  // inside the border
  int spacing = 10;                  // under the title row, and between the body's items
  QMargins bodyMargins{0, 0, 6, 0};
  QString titleCss;  // empty: 22px, bold, in the border's colour
  // The title fills the row beside the close control and reads from where
  // its own text's direction starts; or, `titleAtRowStart`, it is as wide
  // as its text and stands where the row starts (the right, right to left).
  bool titleAtRowStart = false;
  QPixmap closeIcon;                            // none: a "✕" in the border's colour
  Qt::Alignment closeAlignment = Qt::AlignTop;  // in the title row
  // The close control is left out of Tab (Escape closes from the keyboard)
  // and shows "Close" when hovered; a card may put it in Tab and show no tip.
  bool closeInTabOrder = false;
  bool closeToolTip = true;
  QString frameName = QStringLiteral("cardDialogFrame");
  QString titleName = QStringLiteral("cardDialogTitle");
  QString closeName = QStringLiteral("cardDialogClose");
};

class CardDialog : public QDialog {
  Q_OBJECT
 public:
  CardDialog(const QString& title, const QString& objectName, const QColor& border, QWidget* parent,
             const CardLook& look = CardLook());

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
