/*
 * Builds a frameless dialog as nested layouts: an outer one without margins holds a styled frame,
 * and a column in the frame holds the title row and then the body that callers fill through
 * body(). The constructor does all the building from a CardLook, and each resize cuts the window
 * to the corner radius the frame is drawn with. outlinedField is a separate helper that puts a
 * borderless line edit inside an OutlinedBox and adds it to a caller's layout.
 */
#include "widgets/card_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/outlined_box.h"

namespace ordavo {

namespace {
// Shared by the frame's style sheet and the window mask; with different values the drawn border
// and the cut edge would part at the corners.
constexpr int kRadius = 18;
}

CardDialog::CardDialog(const QString& title, const QString& objectName, const QColor& border, QWidget* parent,
                       const CardLook& look)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(objectName);
  setWindowTitle(title);
  setAccessibleName(title);
  // Closing deletes the dialog, so it has to be created with new, and pointers to it or its fields
  // end with it.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* frame = new QFrame(this);
  frame->setObjectName(look.frameName);
  // The #name selector keeps the border on this frame; a plain QFrame rule would also reach the
  // labels inside, since QLabel is a QFrame.
  frame->setStyleSheet(QStringLiteral("#%1 { background: white; border: %2px solid %3; border-radius: %4px; }")
                           .arg(look.frameName)
                           .arg(look.borderWidth)
                           .arg(border.name())
                           .arg(kRadius));
  outer->addWidget(frame);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(look.padding);
  column->setSpacing(look.spacing);
  auto* top = new QHBoxLayout;
  auto* heading = new QLabel(title, frame);
  heading->setObjectName(look.titleName);
  heading->setStyleSheet(look.titleCss.isEmpty()
                             ? QStringLiteral("color: %1; font-size: 22px; font-weight: bold;").arg(border.name())
                             : look.titleCss);
  if (look.titleAtRowStart) {
    top->addWidget(heading);
    top->addStretch(1);
  } else {
    top->addWidget(heading, 1);
  }
  auto* close = new QToolButton(frame);
  close->setObjectName(look.closeName);
  close->setAccessibleName(QStringLiteral("Close"));
  if (look.closeToolTip) close->setToolTip(QStringLiteral("Close"));
  if (look.closeIcon.isNull()) {
    close->setText(QStringLiteral("✕"));
    close->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: none; "
                                        "font-size: 18px; padding: 2px 6px; }"
                                        "QToolButton:hover { background: #e8eaf6; border-radius: 6px; }")
                             .arg(border.name()));
  } else {
    close->setIcon(QIcon(look.closeIcon));
    // The logical size, not the pixel count: a pixmap of 48 pixels at ratio 2 gives a 24 pixel
    // icon.
    close->setIconSize(look.closeIcon.deviceIndependentSize().toSize());
    close->setAutoRaise(true);
    close->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
  }
  close->setCursor(Qt::PointingHandCursor);
  close->setFocusPolicy(look.closeInTabOrder ? Qt::TabFocus : Qt::NoFocus);
  connect(close, &QToolButton::clicked, this, &QDialog::reject);
  top->addWidget(close, 0, look.closeAlignment);
  column->addLayout(top);
  body_ = new QVBoxLayout;
  body_->setSpacing(look.spacing);
  body_->setContentsMargins(look.bodyMargins);
  column->addLayout(body_, 1);
}

void CardDialog::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
  // A mask has a fixed shape, so it is rebuilt for each new size.
  setMask(QRegion(path.toFillPolygon().toPolygon()));
}

QLineEdit* outlinedField(QBoxLayout* into, const QString& label, const QString& objectName, QWidget* parent) {
  auto* box = new OutlinedBox(label, parent);
  QHBoxLayout* row = box->row();  // the box lays out its own row
  auto* edit = new QLineEdit(box->frame());
  edit->setObjectName(objectName);
  edit->setAccessibleName(label);
  edit->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; font-size: 18px; }"));
  row->addWidget(edit);
  into->addWidget(box);
  return edit;
}

}  // namespace ordavo
