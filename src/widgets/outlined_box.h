// An outlined field frame whose grey label sits on its top border, at the
// start edge of the reading direction. The field's widgets go in row(), whose
// top keeps them clear of the label, so a leading icon shows whole.
#pragma once

#include <QWidget>

class QFrame;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace ordavo {

class OutlinedBox : public QWidget {
  Q_OBJECT
 public:
  OutlinedBox(const QString& label, QWidget* parent);
  QFrame* frame() const { return frame_; }
  // Where the field's own widgets go, left to right (mirrored right to left).
  QHBoxLayout* row() const { return row_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  // Sets the frame's top on the middle of the label and the row's top below
  // the label's bottom.
  void fitLabel();

  QVBoxLayout* outer_;
  QFrame* frame_;
  QHBoxLayout* row_;
  QLabel* label_;
};

}  // namespace ordavo
