/*
 * Builds the frame that All Students' dialogs share: a styled border, a row with the close
 * control, and below it the layout that body() hands out for content. The shape is drawn by the
 * style sheet and cut again as a window mask at each resize, both with kRadius.
 */
#include "screens/students/all_students_card.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "screens/students/all_students_look.h"

namespace ordavo {

using namespace all_students;

AllStudentsCard::AllStudentsCard(const QString& title, const QString& objectName, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(objectName);
  setWindowTitle(title);
  setAccessibleName(title);
  // The dialog deletes itself when closed, so it must be created with new, and a pointer to it is
  // not valid after closing.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* frame = new QFrame(this);
  frame->setObjectName(QStringLiteral("cardFrame"));
  frame->setStyleSheet(QStringLiteral("#cardFrame { background: white; border: 2px solid %1; border-radius: %2px; }")
                           .arg(kIndigo.name())
                           .arg(kRadius));
  outer->addWidget(frame);
  body_ = new QVBoxLayout(frame);
  body_->setContentsMargins(20, 8, 12, 20);
  auto* top = new QHBoxLayout;
  top->addStretch(1);
  auto* close = new QToolButton(frame);
  close->setObjectName(objectName + QStringLiteral("Close"));
  close->setText(QStringLiteral("✕"));
  close->setAccessibleName(QStringLiteral("Close"));
  close->setCursor(Qt::PointingHandCursor);
  close->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: none; "
                                      "font-size: 18px; padding: 2px 6px; }"
                                      "QToolButton:hover, QToolButton:focus { background: %2; border-radius: 6px; }")
                           .arg(kIndigo.name(), kIndigoTint.name()));
  connect(close, &QToolButton::clicked, this, &QDialog::reject);
  top->addWidget(close);
  body_->addLayout(top);
}

// The label belongs to the card but is in no layout yet; the caller has to add it, usually to
// body().
QLabel* AllStudentsCard::textLabel(const QString& text, const QString& objectName, const QString& css) {
  auto* label = new QLabel(text, this);
  label->setObjectName(objectName);
  label->setStyleSheet(css);
  label->setLayoutDirection(directionOf(text));
  label->setAlignment(Qt::AlignCenter);
  return label;
}

void AllStudentsCard::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  // Cut the window's corners to the card's rounded border.
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
  // A mask is made of whole pixels and does not grow with the window, so it is computed anew from
  // the current size; a stale one would cut off part of an enlarged card.
  setMask(QRegion(path.toFillPolygon().toPolygon()));
}

}  // namespace ordavo
