/*
 * Draws a field frame whose label sits across the top border. fitLabel measures the label and sets
 * the margins so that the border runs through its middle; it runs on construction and again when
 * the font or style changes. resizeEvent places the label itself, which is in no layout.
 */
#include "widgets/outlined_box.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ordavo {

namespace {
constexpr int kBelowLabel = 2;  // space between the label and the field's widgets
constexpr int kSide = 10;
constexpr int kBottom = 4;
}  // namespace

OutlinedBox::OutlinedBox(const QString& label, QWidget* parent) : QWidget(parent) {
  outer_ = new QVBoxLayout(this);
  outer_->setContentsMargins(0, 13, 0, 0);
  frame_ = new QFrame(this);
  frame_->setObjectName(QStringLiteral("outline"));
  frame_->setStyleSheet(QStringLiteral(
      "#outline { background: white; border: 1px solid #9e9e9e; border-radius: 5px; }"));
  outer_->addWidget(frame_);
  row_ = new QHBoxLayout(frame_);
  label_ = new QLabel(label, this);
  label_->setObjectName(QStringLiteral("outlineLabel"));
  label_->setStyleSheet(QStringLiteral("color: #757575; font-weight: 700; font-size: 18px; "
                                       "background: white; padding: 0px 4px;"));
  fitLabel();
}

void OutlinedBox::fitLabel() {
  // The style sheet's font and padding count only once the label is polished, so this comes before
  // measuring.
  label_->ensurePolished();
  label_->adjustSize();
  const int half = label_->height() / 2;
  if (outer_->contentsMargins().top() != half) outer_->setContentsMargins(0, half, 0, 0);
  // A label 27 high gives a half of 13: the frame starts at 13, the label reaches 14 into it, and
  // 2 more make a top margin of 16.
  const QMargins inside(kSide, label_->height() - half + kBelowLabel, kSide, kBottom);
  if (row_->contentsMargins() != inside) row_->setContentsMargins(inside);
}

void OutlinedBox::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // A new font or style changes the label's height.
  if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) fitLabel();
}

void OutlinedBox::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  label_->move(rtl ? width() - 12 - label_->width() : 12, 0);
  // Above the frame, the label's white background hides the border behind the text.
  label_->raise();
}

}  // namespace ordavo
