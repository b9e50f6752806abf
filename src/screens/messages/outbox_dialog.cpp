/*
 * Shows the outbox's messages in a table and lets the user resend or discard them. The buttons act
 * on the Outbox and leave the table alone; showMessages brings the table, the notice and the
 * buttons up to date when a change of the outbox is announced. The message key stored in the cells
 * links a chosen row to its message. Both ways of discarding pass through confirm, which asks
 * first and runs the given action later. The button and table helpers stand outside the class so
 * that other screens can use them.
 */
#include "screens/messages/outbox_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>

#include "classes/messages/outbox.h"
#include "screens/app/follow_changes.h"
#include "widgets/message_bar.h"

namespace ordavo {

namespace {

const QString kButtonCss = QStringLiteral(
    "QPushButton { background: #3f38a2; color: white; font-weight: 700; font-size: 15px; "
    "border-radius: 8px; padding: 6px 14px; }"
    "QPushButton:disabled { background: #b0b0b0; }");

// The checks run in order of weight: held comes before failed, and the stored time is shown when
// neither applies and a try was made. With 0 attempts the answer is "now"; with 3 attempts and a
// next try of "14:05" it is "14:05".
QString nextTryText(const Outbox::Item& i) {
  if (i.held) return QStringLiteral("when sent");
  if (i.failed) return QStringLiteral("when resent");
  if (i.attempts == 0 || i.nextTry.empty()) return QStringLiteral("now");
  return QString::fromStdString(i.nextTry);
}

// Uses the same order as nextTryText, so the two columns agree: a message both held and failed
// reads "Held after a restore" and "when sent".
QString stateText(const Outbox::Item& i) {
  if (i.held) return QStringLiteral("Held after a restore");
  if (i.failed) return QStringLiteral("Failed");
  return QStringLiteral("Waiting");
}

// The last error with the gateway's own reason, when it gave one.
QString errorText(const Outbox::Item& i) {
  // An error "Refused" with the reason "bad number" becomes "Refused (bad number)".
  QString text = QString::fromStdString(i.lastError);
  if (!i.reason.empty()) text += QStringLiteral(" (%1)").arg(QString::fromStdString(i.reason));
  return text;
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

QTableWidget* outboxTable(const QString& objectName, const QString& accessibleName, const QStringList& headings,
                          QWidget* parent) {
  // The table starts without rows and takes its column count from the headings.
  auto* table = new QTableWidget(0, static_cast<int>(headings.size()), parent);
  table->setObjectName(objectName);
  table->setAccessibleName(accessibleName);
  table->setHorizontalHeaderLabels(headings);
  table->horizontalHeader()->setStretchLastSection(true);
  table->verticalHeader()->hide();
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  return table;
}

// The outbox is kept by reference and must outlive the dialog.
OutboxDialog::OutboxDialog(Outbox& outbox, QWidget* parent) : QDialog(parent), outbox_(outbox) {
  setObjectName(QStringLiteral("outboxDialog"));
  setWindowTitle(QStringLiteral("Waiting Messages"));
  setAccessibleName(windowTitle());
  resize(1000, 460);
  auto* column = new QVBoxLayout(this);
  notice_ = new QLabel(this);
  notice_->setObjectName(QStringLiteral("outboxDialogNotice"));
  notice_->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 700; color: #c62828;"));
  notice_->setWordWrap(true);
  column->addWidget(notice_);
  // Each message keeps its own last answer and next try until it leaves.
  table_ = outboxTable(QStringLiteral("outboxTable"), QStringLiteral("Waiting messages"),
                       {QStringLiteral("Phone"), QStringLiteral("Kind"), QStringLiteral("Made"),
                        QStringLiteral("Last Error"), QStringLiteral("Tries"), QStringLiteral("Next Try"),
                        QStringLiteral("State")},
                       this);
  column->addWidget(table_, 1);

  auto* buttons = new QHBoxLayout;
  resend_ = outboxButton(QStringLiteral("Resend"), QStringLiteral("resendMessage"), this);
  auto* resendAll = outboxButton(QStringLiteral("Resend now"), QStringLiteral("resendNow"), this);
  discard_ = outboxButton(QStringLiteral("Discard"), QStringLiteral("discardMessage"), this);
  sendHeld_ = outboxButton(QStringLiteral("Send held"), QStringLiteral("sendHeld"), this);
  discardHeld_ = outboxButton(QStringLiteral("Discard held"), QStringLiteral("discardHeld"), this);
  auto* close = outboxButton(QStringLiteral("Close"), QStringLiteral("closeOutbox"), this);
  for (QPushButton* b : {resend_, resendAll, discard_, sendHeld_, discardHeld_}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(close);
  column->addLayout(buttons);

  // What the desk asks for may fail to be stored: told in red, nothing lost.
  auto guarded = [this](const std::function<void()>& act) {
    // The action is copied into the returned function, which runs long after the constructor has
    // ended. Exceptions are caught here because Qt does not support them passing from a slot into
    // its event loop.
    return [this, act] {
      try {
        act();
      } catch (const std::exception& e) {
        MessageBar::failureNear(this, QString::fromUtf8(e.what()));
      }
    };
  };
  connect(resend_, &QPushButton::clicked, this, guarded([this] {
            const int row = table_->currentRow();
            // currentRow is -1 when there is no current cell, and item is null for a cell never
            // filled; both mean there is nothing to resend.
            if (row < 0 || !table_->item(row, 0)) return;
            outbox_.resend(static_cast<std::uint32_t>(table_->item(row, 0)->data(Qt::UserRole).toULongLong()));
          }));
  connect(resendAll, &QPushButton::clicked, this, [this] { outbox_.resendNow(); });
  connect(discard_, &QPushButton::clicked, this, &OutboxDialog::discardChosen);
  connect(sendHeld_, &QPushButton::clicked, this, guarded([this] { outbox_.sendHeld(); }));
  // `guarded` is local to the constructor, so it is captured by copy. The count in the question is
  // read at the click, not when the dialog was built.
  connect(discardHeld_, &QPushButton::clicked, this, [this, guarded] {
    confirm(QStringLiteral("Discard the %1 messages held since the restore? They will never be sent.")
                .arg(static_cast<qulonglong>(outbox_.held())),
            guarded([this] { outbox_.discardHeld(); }));
  });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  // Resend and Discard work on one chosen message, so they follow the selection.
  connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
    const bool chosen = !table_->selectedItems().isEmpty();
    discard_->setEnabled(chosen);
    resend_->setEnabled(chosen);
  });
  followChanges(this, Change::Outbox, [this] { showMessages(); });
  showMessages();
}

void OutboxDialog::showMessages() {
  const auto items = outbox_.items();
  // The chosen message is remembered by key because its row can change. If key 7 stood in row 2
  // and the message in row 0 has left, the loop finds key 7 in row 1 and makes that current. -1
  // stands for no choice.
  const int chosen = table_->currentRow() >= 0 && table_->item(table_->currentRow(), 0)
                         ? table_->item(table_->currentRow(), 0)->data(Qt::UserRole).toInt()
                         : -1;
  // Rows are reused rather than cleared; setItem below takes ownership of the new cell and deletes
  // the one it replaces.
  table_->setRowCount(static_cast<int>(items.size()));
  for (int r = 0; r < static_cast<int>(items.size()); ++r) {
    const Outbox::Item& i = items[static_cast<std::size_t>(r)];
    const QStringList cells = {QString::fromStdString(i.phone), QString::fromStdString(i.kind),
                               QString::fromStdString(i.made),  errorText(i),
                               QString::number(i.attempts),     nextTryText(i),
                               stateText(i)};
    for (int c = 0; c < cells.size(); ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      item->setData(Qt::UserRole, static_cast<qulonglong>(i.key));
      if (i.failed) item->setForeground(QColor(0xc6, 0x28, 0x28));
      table_->setItem(r, c, item);
    }
    if (static_cast<int>(i.key) == chosen) table_->setCurrentCell(r, 0);
  }
  table_->resizeColumnsToContents();
  // Set directly as well, since the selection signal fires on a change alone: at the first fill
  // nothing is selected, no signal comes, and the buttons would stay enabled.
  const bool chosenNow = !table_->selectedItems().isEmpty();
  discard_->setEnabled(chosenNow);
  resend_->setEnabled(chosenNow);

  // Held and failed messages each add a line when their count is above zero. With neither, the
  // label is hidden and takes no room.
  QStringList notice;
  if (const std::size_t held = outbox_.held()) {
    notice << QStringLiteral("Held after a restore: %1 messages were waiting when the backup was made and may have "
                             "gone out already. None is sent until you send or discard it.")
                  .arg(static_cast<qulonglong>(held));
  }
  if (const std::size_t failed = outbox_.failed()) {
    notice << QStringLiteral("Failed: %1 messages were refused by the gateway; resend or discard them.")
                  .arg(static_cast<qulonglong>(failed));
  }
  notice_->setText(notice.join(QLatin1Char('\n')));
  notice_->setAccessibleName(notice_->text());
  notice_->setVisible(!notice.isEmpty());
  // The two buttons for held messages are hidden, not just disabled, while nothing is held.
  sendHeld_->setVisible(outbox_.held() > 0);
  discardHeld_->setVisible(outbox_.held() > 0);
}

void OutboxDialog::discardChosen() {
  const int row = table_->currentRow();
  if (row < 0 || !table_->item(row, 0)) return;
  // Key, phone and kind are copied before asking, because the table may be refilled while the
  // question is open. The key still names the same message if its row has moved.
  const auto key = static_cast<std::uint32_t>(table_->item(row, 0)->data(Qt::UserRole).toULongLong());
  const QString phone = table_->item(row, 0)->text();
  const QString kind = table_->item(row, 1)->text();
  confirm(QStringLiteral("Discard the %1 message to %2? It will never be sent.").arg(kind, phone), [this, key] {
    // The action runs from the question's button, after this method has returned, so it has to
    // catch its own errors.
    try {
      outbox_.discard(key);
    } catch (const std::exception& e) {
      MessageBar::failureNear(this, QString::fromUtf8(e.what()));
    }
  });
}

// Returns as soon as the question is shown; callers must not count on the action having run. The
// action is copied into the button's connection, so what it captures must still be valid when the
// button is pressed.
void OutboxDialog::confirm(const QString& question, const std::function<void()>& action) {
  // Asks first: a discarded message is never sent.
  auto* ask = new QDialog(this);
  ask->setObjectName(QStringLiteral("confirmDiscard"));
  ask->setWindowTitle(QStringLiteral("Discard"));
  ask->setAccessibleName(question);
  ask->setAttribute(Qt::WA_DeleteOnClose);
  auto* column = new QVBoxLayout(ask);
  auto* text = new QLabel(question, ask);
  text->setObjectName(QStringLiteral("confirmDiscardText"));
  text->setWordWrap(true);
  column->addWidget(text);
  auto* row = new QHBoxLayout;
  auto* yes = outboxButton(QStringLiteral("Discard"), QStringLiteral("confirmDiscardYes"), ask);
  auto* no = outboxButton(QStringLiteral("Keep"), QStringLiteral("confirmDiscardNo"), ask);
  row->addWidget(yes);
  row->addWidget(no);
  column->addLayout(row);
  connect(no, &QPushButton::clicked, ask, &QDialog::reject);
  // The action runs before the question closes, so an exception from it would skip accept. Both
  // callers pass actions that catch std::exception themselves.
  connect(yes, &QPushButton::clicked, ask, [ask, action] {
    action();
    ask->accept();
  });
  ask->open();
  // Focus goes to Keep, so pressing Enter or Space straight away discards nothing.
  no->setFocus();
}

}  // namespace ordavo
