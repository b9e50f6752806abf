/*
 * Shows the outbox as a table and lets the desk resend its messages or discard one. The table is a
 * copy: refresh rebuilds it from Outbox::items when the dialog opens and whenever the outbox
 * signals a change. Rows carry the message's key, which is how a selection survives a rebuild and
 * how discardChosen names the message to drop. The buttons act on the outbox and leave the table
 * to follow its signal.
 */
#include "screens/messages/outbox_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>

#include "classes/messages/outbox.h"
#include "widgets/message_bar.h"

namespace ordavo {

namespace {

// The disabled rule greys the Discard button while no row is selected.
const QString kButtonCss = QStringLiteral(
    "QPushButton { background: #3f38a2; color: white; font-weight: 700; font-size: 15px; "
    "border-radius: 8px; padding: 6px 14px; }"
    "QPushButton:disabled { background: #b0b0b0; }");

// A message not tried yet, or one without a next time, is due "now". With 2 attempts and a stored
// next try, that stored text is shown as it stands.
QString nextTryText(const Outbox::Item& i) {
  if (i.attempts == 0 || i.nextTry.empty()) return QStringLiteral("now");
  return QString::fromStdString(i.nextTry);
}

}  // namespace

QPushButton* outboxButton(const QString& text, const QString& objectName, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(objectName);
  b->setAccessibleName(text);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(kButtonCss);
  return b;
}

// The outbox is held by reference and must outlive the dialog. refresh comes last because it needs
// both the table and the Discard button.
OutboxDialog::OutboxDialog(Outbox& outbox, QWidget* parent) : QDialog(parent), outbox_(outbox) {
  setObjectName(QStringLiteral("outboxDialog"));
  setWindowTitle(QStringLiteral("Waiting Messages"));
  setAccessibleName(windowTitle());
  resize(1000, 460);
  auto* column = new QVBoxLayout(this);
  table_ = new QTableWidget(0, 6, this);
  table_->setObjectName(QStringLiteral("outboxTable"));
  table_->setAccessibleName(QStringLiteral("Waiting messages"));
  // Each message keeps its own last answer and next try until it leaves.
  table_->setHorizontalHeaderLabels({QStringLiteral("Phone"), QStringLiteral("Kind"), QStringLiteral("Made"),
                                     QStringLiteral("Last Error"), QStringLiteral("Tries"),
                                     QStringLiteral("Next Try")});
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->verticalHeader()->hide();
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  column->addWidget(table_, 1);

  auto* buttons = new QHBoxLayout;
  auto* resend = outboxButton(QStringLiteral("Resend now"), QStringLiteral("resendNow"), this);
  discard_ = outboxButton(QStringLiteral("Discard"), QStringLiteral("discardMessage"), this);
  auto* close = outboxButton(QStringLiteral("Close"), QStringLiteral("closeOutbox"), this);
  buttons->addWidget(resend);
  buttons->addWidget(discard_);
  buttons->addStretch(1);
  buttons->addWidget(close);
  column->addLayout(buttons);

  connect(resend, &QPushButton::clicked, this, [this] { outbox_.resendNow(); });
  connect(discard_, &QPushButton::clicked, this, &OutboxDialog::discardChosen);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(table_, &QTableWidget::itemSelectionChanged, this,
          [this] { discard_->setEnabled(!table_->selectedItems().isEmpty()); });
  connect(&outbox_, &Outbox::changed, this, &OutboxDialog::refresh);
  refresh();
}

void OutboxDialog::refresh() {
  const auto items = outbox_.items();
  // Read before the rows are rebuilt, because setItem deletes the items it replaces. -1 stands for
  // no current row.
  const int chosen = table_->currentRow() >= 0 && table_->item(table_->currentRow(), 0)
                         ? table_->item(table_->currentRow(), 0)->data(Qt::UserRole).toInt()
                         : -1;
  table_->setRowCount(static_cast<int>(items.size()));
  for (int r = 0; r < static_cast<int>(items.size()); ++r) {
    const Outbox::Item& i = items[static_cast<std::size_t>(r)];
    const QStringList cells = {QString::fromStdString(i.phone),     QString::fromStdString(i.kind),
                               QString::fromStdString(i.made),      QString::fromStdString(i.lastError),
                               QString::number(i.attempts),         nextTryText(i)};
    for (int c = 0; c < cells.size(); ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      // The key is put on all six cells; the readers here take it from column 0.
      item->setData(Qt::UserRole, static_cast<qulonglong>(i.key));
      table_->setItem(r, c, item);
    }
    // Finds the chosen message by key, since rows shift: if key 7 was in row 2 and the message in
    // row 0 left, key 7 is chosen again in row 1.
    if (static_cast<int>(i.key) == chosen) table_->setCurrentCell(r, 0);
  }
  table_->resizeColumnsToContents();
  // Set here too, because a rebuild need not change the selection, and at first opening no
  // selection signal has come yet.
  discard_->setEnabled(!table_->selectedItems().isEmpty());
}

void OutboxDialog::discardChosen() {
  const int row = table_->currentRow();
  if (row < 0 || !table_->item(row, 0)) return;
  // Key, phone and kind are copied before asking. The question does not block, so the table may be
  // rebuilt while it is open, and a row number could then mean another message.
  const auto key = static_cast<std::uint32_t>(table_->item(row, 0)->data(Qt::UserRole).toULongLong());
  const QString phone = table_->item(row, 0)->text();
  const QString kind = table_->item(row, 1)->text();

  // Asks first: a discarded message is never sent.
  auto* ask = new QDialog(this);
  ask->setObjectName(QStringLiteral("confirmDiscard"));
  // Passing both values in one arg call fills them in a single pass, so a percent mark inside the
  // kind is not taken for a place to fill.
  const QString question = QStringLiteral("Discard the %1 message to %2? It will never be sent.").arg(kind, phone);
  ask->setWindowTitle(QStringLiteral("Discard"));
  ask->setAccessibleName(question);
  ask->setAttribute(Qt::WA_DeleteOnClose);
  auto* column = new QVBoxLayout(ask);
  auto* text = new QLabel(question, ask);
  text->setObjectName(QStringLiteral("confirmDiscardText"));
  text->setWordWrap(true);
  column->addWidget(text);
  auto* row2 = new QHBoxLayout;
  auto* yes = outboxButton(QStringLiteral("Discard"), QStringLiteral("confirmDiscardYes"), ask);
  auto* no = outboxButton(QStringLiteral("Keep"), QStringLiteral("confirmDiscardNo"), ask);
  row2->addWidget(yes);
  row2->addWidget(no);
  column->addLayout(row2);
  connect(no, &QPushButton::clicked, ask, &QDialog::reject);
  // The question closes after a failure as well; the message bar then tells the reason.
  connect(yes, &QPushButton::clicked, ask, [this, ask, key] {
    try {
      outbox_.discard(key);
    } catch (const std::exception& e) {
      MessageBar::failureNear(this, QString::fromUtf8(e.what()));
    }
    ask->accept();
  });
  ask->open();
  // Keep gets the focus after opening, so pressing Enter straight away does not discard.
  no->setFocus();
}

}  // namespace ordavo
