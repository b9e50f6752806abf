/*
 * Builds the title bar and turns its mouse events into moves and state changes of the top-level
 * window that contains it. A left press first asks the platform to move the window; if that is
 * refused, dragging_ and dragOffset_ carry a manual move from the press to the release. The
 * maximise button and the double click share toggleMaximised(). window() is looked up at each
 * event, so the strip may be placed in its window after construction.
 */
#include "widgets/title_strip.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QWindow>

namespace ordavo {

namespace {
constexpr int kHeight = 34;

QPushButton* windowButton(const QString& glyph, const QString& name, const QString& hover,
                          QWidget* parent) {
  auto* b = new QPushButton(glyph, parent);
  b->setObjectName(name);
  b->setAccessibleName(name);
  b->setToolTip(name);
  b->setFixedSize(46, kHeight - 4);
  // Clicking a window button leaves the keyboard focus where it was.
  b->setFocusPolicy(Qt::NoFocus);
  b->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: white; "
                                  "font-size: 17px; }"
                                  "QPushButton:hover { background: %1; }")
                       .arg(hover));
  return b;
}
}  // namespace

TitleStrip::TitleStrip(bool withButtons, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("titleStrip"));
  setFixedHeight(kHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addStretch(1);  // the drag area: the strip itself
  if (!withButtons) return;
  auto* minimise = windowButton(QStringLiteral("\u2014"), QStringLiteral("Minimize"),
                                QStringLiteral("#5a53c9"), this);
  auto* maximise = windowButton(QStringLiteral("\u2610"), QStringLiteral("Maximize"),
                                QStringLiteral("#5a53c9"), this);
  auto* close = windowButton(QStringLiteral("\u2715"), QStringLiteral("Close"),
                             QStringLiteral("#e81123"), this);
  row->addWidget(minimise);
  row->addWidget(maximise);
  row->addWidget(close);
  connect(minimise, &QPushButton::clicked, this, [this] { window()->showMinimized(); });
  connect(maximise, &QPushButton::clicked, this, [this] { toggleMaximised(); });
  connect(close, &QPushButton::clicked, this, [this] { window()->close(); });
}

void TitleStrip::toggleMaximised() {
  QWidget* w = window();
  if (w->isMaximized()) {
    w->showNormal();
  } else {
    w->showMaximized();
  }
}

void TitleStrip::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // Let the window system move the window where it can; otherwise move it by hand.
  if (QWindow* handle = window()->windowHandle(); handle && handle->startSystemMove()) return;
  dragging_ = true;
  // Where the pointer sits inside the frame: a press at (500, 110) on a frame at (400, 100) stores
  // (100, 10), and moving to (520, 140) then puts the window at (420, 130).
  dragOffset_ = e->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void TitleStrip::mouseMoveEvent(QMouseEvent* e) {
  // The offset was taken from the frame in its normal state, so a maximised window is left where
  // it is.
  if (dragging_ && !window()->isMaximized()) window()->move(e->globalPosition().toPoint() - dragOffset_);
}

void TitleStrip::mouseReleaseEvent(QMouseEvent*) { dragging_ = false; }

void TitleStrip::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) toggleMaximised();
}

}  // namespace ordavo
