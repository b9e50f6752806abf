/*
 * Builds a modal dialog around one masked field and hands back its text. It does not check the
 * password: an empty field can be accepted too, and judging the text is left to the caller.
 * Cancelling does not clear the field, so the caller has to look at the dialog's result before
 * using password().
 */
#include "screens/accounts/admin_password_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "generated/l10n.h"
#include "widgets/palette.h"
#include "widgets/ui_text.h"

namespace ordavo {

namespace {
}

AdminPasswordDialog::AdminPasswordDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("adminPasswordDialog"));
  const QString title = qs(S::current().password2());
  setWindowTitle(title);
  setAccessibleName(title);
  setModal(true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 16, 20, 16);
  column->setSpacing(12);
  auto* label = new QLabel(title, this);
  label->setStyleSheet(QStringLiteral("color: %1; font-size: 20px; font-weight: 700;").arg(kBrand.name()));
  column->addWidget(label);
  field_ = new QLineEdit(this);
  field_->setObjectName(QStringLiteral("currentAdminPassword"));
  field_->setAccessibleName(title);
  field_->setEchoMode(QLineEdit::Password);
  field_->setMinimumWidth(300);
  field_->setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid #12b4ff; border-radius: 10px; "
                                       "font-size: 20px; padding: 6px 10px; }"));
  label->setBuddy(field_);
  column->addWidget(field_);
  // Created without a parent; addLayout() below hands it to the column, which then owns it. The
  // stretch pushes both buttons to the far end of the row.
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("cancelAdminPassword"));
  cancel->setAccessibleName(cancel->text());
  auto* ok = new QPushButton(qs(S::current().save()), this);
  ok->setObjectName(QStringLiteral("confirmAdminPassword"));
  ok->setAccessibleName(ok->text());
  // Lets Enter press this button when the focus is on a widget that does not take the key itself.
  ok->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(ok);
  column->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(field_, &QLineEdit::returnPressed, this, &QDialog::accept);
  // The dialog is not shown yet; Qt remembers the request and gives the field the focus once the
  // window becomes active.
  field_->setFocus();
}

QString AdminPasswordDialog::password() const { return field_->text(); }

}  // namespace ordavo
