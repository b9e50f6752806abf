#include "widgets/outlined_box.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

namespace ordavo {

namespace {
constexpr int kBelowLabel = 2;  // space between the label and the frame's contents
}  // namespace

OutlinedBox::OutlinedBox(const QString& label, QWidget* parent) : QWidget(parent) {
  outer_ = new QVBoxLayout(this);
  outer_->setContentsMargins(0, 13, 0, 0);
  frame_ = new QFrame(this);
  frame_->setObjectName(QStringLiteral("outline"));
  frame_->setStyleSheet(QStringLiteral(
      "#outline { background: white; border: 1px solid #9e9e9e; border-radius: 5px; }"));
  outer_->addWidget(frame_);
  // The frame's layout comes from the caller: fitted when it is set.
  frame_->installEventFilter(this);
  label_ = new QLabel(label, this);
  label_->setObjectName(QStringLiteral("outlineLabel"));
  label_->setStyleSheet(QStringLiteral("color: #757575; font-weight: 700; font-size: 18px; "
                                       "background: white; padding: 0px 4px;"));
  fitLabel();
}

void OutlinedBox::fitLabel() {
  label_->ensurePolished();
  label_->adjustSize();
  const int half = label_->height() / 2;
  if (outer_->contentsMargins().top() != half) outer_->setContentsMargins(0, half, 0, 0);
  if (QLayout* inside = frame_->layout()) {
    QMargins m = inside->contentsMargins();
    const int below = label_->height() - half + kBelowLabel;
    if (m.top() < below) {
      m.setTop(below);
      inside->setContentsMargins(m);
    }
  }
}

bool OutlinedBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == frame_ && event->type() == QEvent::LayoutRequest) fitLabel();
  return QWidget::eventFilter(watched, event);
}

void OutlinedBox::showEvent(QShowEvent* e) {
  fitLabel();
  QWidget::showEvent(e);
}

void OutlinedBox::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  fitLabel();
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  label_->move(rtl ? width() - 12 - label_->width() : 12, 0);
  label_->raise();
}

}  // namespace ordavo
