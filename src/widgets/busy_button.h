// A push button that can show, while its work runs, a turning progress mark
// in place of its text. While busy it is disabled, so a second press does not
// start the work again; its accessible name stays its text and its
// description says it is working.
#pragma once

#include <QPushButton>
#include <QTimer>

namespace ordavo {

class BusyButton : public QPushButton {
  Q_OBJECT
 public:
  BusyButton(const QString& text, QWidget* parent = nullptr);

  // `markColor`: the progress mark's colour (white on a coloured button).
  void setMarkColor(const QColor& color) { mark_ = color; }
  void setBusy(bool busy);
  bool busy() const { return busy_; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QTimer turn_;
  int angle_ = 0;
  bool busy_ = false;
  QString text_;
  QColor mark_ = Qt::white;
};

}  // namespace ordavo
