// An outlined field frame whose grey label sits on its top border, at the
// start edge of the reading direction. The frame's contents start below the
// label, so nothing in it (a leading icon) is hidden under the label.
#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QVBoxLayout;

namespace ordavo {

class OutlinedBox : public QWidget {
  Q_OBJECT
 public:
  OutlinedBox(const QString& label, QWidget* parent);
  // Where the field's own widgets go.
  QFrame* frame() const { return frame_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Sets the frame's top on the middle of the label and keeps the frame's
  // contents below the label's bottom.
  void fitLabel();

  QVBoxLayout* outer_;
  QFrame* frame_;
  QLabel* label_;
};

}  // namespace ordavo
