// The strip across the top of the frameless window: a drag area that moves
// the window (double click maximises or restores it), then the minimise,
// maximise/restore and close buttons.
#pragma once

#include <QPoint>
#include <QWidget>

class QPushButton;

namespace ordavo {

class TitleStrip : public QWidget {
  Q_OBJECT
 public:
  // With `withButtons` false only the drag area is shown.
  explicit TitleStrip(bool withButtons = true, QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  void toggleMaximised();
  bool dragging_ = false;
  QPoint dragOffset_;
};

}  // namespace ordavo
