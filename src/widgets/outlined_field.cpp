/*
 * Fills the outlined frame with an icon, a line edit and a clear button, added in the order they
 * stand in the row. The edit alone has a stretch of 1, so it takes the spare width while the other
 * two keep their own size.
 */
#include "widgets/outlined_field.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "widgets/palette.h"
#include "widgets/sale_icons.h"

namespace ordavo {

OutlinedField::OutlinedField(const QString& label, const QPixmap& icon, QWidget* parent, const FieldClearing& clearing)
    : OutlinedBox(label, parent) {
  // The box keeps the row below the label on its border, so the icon shows whole.
  QHBoxLayout* row = this->row();
  auto* leading = new QLabel(frame());
  leading->setObjectName(QStringLiteral("leadingIcon"));
  leading->setPixmap(icon);
  leading->setAlignment(Qt::AlignCenter);
  row->addWidget(leading);
  edit_ = new QLineEdit(frame());
  edit_->setAccessibleName(label);
  edit_->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; font-size: 18px; }"));
  row->addWidget(edit_, 1);
  clear_ = new QToolButton(frame());
  clear_->setAccessibleName(QStringLiteral("Clear ") + label);
  if (clearing.toolTip) clear_->setToolTip(clear_->accessibleName());
  clear_->setIcon(QIcon(clearing.icon.isNull() ? saleIcon(SaleIcon::Clear, kLightGrey, 20)
                                               : clearing.icon));
  clear_->setIconSize(QSize(20, 20));
  clear_->setAutoRaise(true);
  clear_->setFocusPolicy(Qt::NoFocus);
  clear_->setCursor(Qt::PointingHandCursor);
  clear_->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
  row->addWidget(clear_);
  // The focus choice is copied, because clearing is a reference and may name a temporary that is
  // gone before the first click. With edit_ as context, the connection ends when the edit is
  // destroyed.
  connect(clear_, &QToolButton::clicked, edit_, [this, focuses = clearing.focusesField] {
    edit_->clear();
    if (focuses) edit_->setFocus();
  });
}

}  // namespace ordavo
