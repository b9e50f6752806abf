// An outlined field frame whose grey label sits on its top border, at the
// start edge of the reading direction.
#pragma once

#include <QWidget>

class QFrame;
class QLabel;

namespace ordavo {

class OutlinedBox : public QWidget {
  Q_OBJECT
 public:
  OutlinedBox(const QString& label, QWidget* parent);
  // Where the field's own widgets go.
  QFrame* frame() const { return frame_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  QFrame* frame_;
  QLabel* label_;
};

}  // namespace ordavo
