/*
 * Lists the receipts of the current day and sends a chosen one to the printer again. The
 * constructor fills the list once through showReceipts, which stores each receipt's number in its
 * row; reprint reads that number back and hands it to the attached ReceiptDesk. The outcome
 * returns through the desk's printed signal. That signal, showReceipts and reprint all write to
 * the same status label, so the latest message replaces the one before.
 */
#include "screens/export/receipts_dialog.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "classes/receipts/receipts.h"
#include "generated/l10n.h"

namespace ordavo {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// One line of the list: number, time, who and how much.
QString lineOf(const Receipt& r) {
  const S s = S::current();
  // A private lesson shows its localized label in place of the student's name. For other kinds an
  // empty name falls through to the card id on the next line, so a receipt without a name can
  // still be told apart.
  QString who = q(r.kind == ReceiptKind::PrivateLesson ? std::string(s.receiptPrivate()) : r.studentName);
  if (who.isEmpty()) who = q(r.cardId);
  // The number fills %1 by itself, then the other four texts fill %2 to %5 in a single pass, so a
  // name that happens to contain "%4" is not taken for a place marker. An empty amount shows as 0.
  QString line = QStringLiteral("%1   %2   %3   %4 %5")
                     .arg(r.number)
                     .arg(q(r.time), who, q(r.amount.empty() ? "0" : r.amount), q(std::string(s.receiptCurrency())));
  if (isRefund(r.kind)) line += QStringLiteral("   ") + q(std::string(s.receiptRefund()));
  return line;
}

}  // namespace

ReceiptsDialog::ReceiptsDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("receiptsDialog"));
  setWindowTitle(QStringLiteral("Today's receipts"));
  setAccessibleName(QStringLiteral("Today's receipts"));
  resize(520, 440);
  auto* column = new QVBoxLayout(this);
  auto* heading = new QLabel(QStringLiteral("Today's receipts"), this);
  heading->setStyleSheet(QStringLiteral("color: #3F38A2; font-weight: 700; font-size: 20px;"));
  column->addWidget(heading);
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("todaysReceipts"));
  list_->setAccessibleName(QStringLiteral("Today's receipts"));
  column->addWidget(list_, 1);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("receiptPrintStatus"));
  status_->setWordWrap(true);
  column->addWidget(status_);
  auto* buttons = new QHBoxLayout;
  reprint_ = new QPushButton(QStringLiteral("Reprint"), this);
  reprint_->setObjectName(QStringLiteral("reprintReceipt"));
  reprint_->setAccessibleName(QStringLiteral("Reprint"));
  reprint_->setDefault(true);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  close->setObjectName(QStringLiteral("closeReceipts"));
  close->setAccessibleName(QStringLiteral("Close"));
  buttons->addWidget(reprint_);
  buttons->addWidget(close);
  column->addLayout(buttons);
  connect(reprint_, &QPushButton::clicked, this, &ReceiptsDialog::reprint);
  connect(list_, &QListWidget::itemActivated, this, &ReceiptsDialog::reprint);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  if (ReceiptDesk* desk = ReceiptDesk::attached()) {
    // With the dialog as context object, Qt drops this connection when the dialog is destroyed, so
    // a print that ends later does not touch a deleted label. An empty failure text means success.
    connect(desk, &ReceiptDesk::printed, this, [this](quint32 number, const QString& failure) {
      status_->setStyleSheet(failure.isEmpty() ? QStringLiteral("color: #1B5E20; font-weight: 700;")
                                               : QStringLiteral("color: #C62828; font-weight: 700;"));
      status_->setText(failure.isEmpty() ? QStringLiteral("Receipt %1 went to the printer").arg(number)
                                         : QStringLiteral("Receipt %1 was not printed: %2").arg(number).arg(failure));
    });
  }
  showReceipts();
  list_->setFocus();
}

void ReceiptsDialog::showReceipts() {
  list_->clear();
  // The day is passed as text with leading zeros, so the 5th of March starts with "05-03".
  for (const Receipt& r : receiptsOfDay(QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy")).toStdString())) {
    auto* item = new QListWidgetItem(lineOf(r), list_);
    // reprint takes the number from here and need not parse the row's text.
    item->setData(Qt::UserRole, r.number);
  }
  // The first row is chosen at once, so Reprint has a target without a click; with no receipts the
  // button is disabled instead.
  if (list_->count() > 0) list_->setCurrentRow(0);
  reprint_->setEnabled(list_->count() > 0);
  // A missing printer is told before an earlier failure. When neither applies, the label is left
  // as it is, which is empty at construction.
  if (ReceiptDesk::choice().queue.isEmpty()) {
    status_->setStyleSheet(QStringLiteral("color: #C62828; font-weight: 700;"));
    status_->setText(QStringLiteral("No receipt printer is chosen"));
  } else if (ReceiptDesk* desk = ReceiptDesk::attached(); desk && !desk->lastFailure().isEmpty()) {
    status_->setStyleSheet(QStringLiteral("color: #C62828; font-weight: 700;"));
    status_->setText(QStringLiteral("The last print failed: ") + desk->lastFailure());
  }
}

void ReceiptsDialog::reprint() {
  QListWidgetItem* item = list_->currentItem();
  ReceiptDesk* desk = ReceiptDesk::attached();
  // Without a chosen row or an attached desk nothing happens and the status text stays.
  if (!item || !desk) return;
  if (ReceiptDesk::choice().queue.isEmpty()) return;
  desk->print(item->data(Qt::UserRole).toUInt(), true);
  status_->setStyleSheet(QStringLiteral("color: #3F38A2;"));
  status_->setText(QStringLiteral("Printing receipt %1 …").arg(item->data(Qt::UserRole).toUInt()));
}

}  // namespace ordavo
