#include "widgets/busy_button.h"

#include <QPainter>

namespace ordavo {

namespace {
// The text as a button shows it: "&" stands for itself, not for a shortcut.
QString shown(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }
}  // namespace

BusyButton::BusyButton(const QString& text, QWidget* parent) : QPushButton(shown(text), parent), text_(text) {
  setAccessibleName(text);
  setCursor(Qt::PointingHandCursor);
  turn_.setInterval(50);
  connect(&turn_, &QTimer::timeout, this, [this] {
    angle_ = (angle_ + 30) % 360;
    update();
  });
}

void BusyButton::setBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  setEnabled(!busy);
  // The button keeps its size while the text gives way to the mark.
  setMinimumSize(busy ? size() : QSize(0, 0));
  setText(busy ? QString() : shown(text_));
  setAccessibleDescription(busy ? QStringLiteral("Working") : QString());
  if (busy) {
    turn_.start();
  } else {
    turn_.stop();
  }
  update();
}

void BusyButton::paintEvent(QPaintEvent* e) {
  QPushButton::paintEvent(e);
  if (!busy_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int d = qMin(height(), width()) - 16;
  const QRectF r((width() - d) / 2.0, (height() - d) / 2.0, d, d);
  p.setPen(QPen(mark_, 3, Qt::SolidLine, Qt::RoundCap));
  p.drawArc(r, -angle_ * 16, 270 * 16);
}

}  // namespace ordavo
