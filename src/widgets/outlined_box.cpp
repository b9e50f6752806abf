#include "widgets/outlined_box.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace ordavo {

OutlinedBox::OutlinedBox(const QString& label, QWidget* parent) : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 13, 0, 0);
  frame_ = new QFrame(this);
  frame_->setObjectName(QStringLiteral("outline"));
  frame_->setStyleSheet(QStringLiteral(
      "#outline { background: white; border: 1px solid #9e9e9e; border-radius: 5px; }"));
  outer->addWidget(frame_);
  label_ = new QLabel(label, this);
  label_->setStyleSheet(QStringLiteral("color: #757575; font-weight: 700; font-size: 18px; "
                                       "background: white; padding: 0px 4px;"));
  label_->adjustSize();
}

void OutlinedBox::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  label_->adjustSize();
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  label_->move(rtl ? width() - 12 - label_->width() : 12, 0);
  label_->raise();
}

}  // namespace ordavo
