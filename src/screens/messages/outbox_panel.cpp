/*
 * Shows how many messages wait in the outbox, a red notice for held and failed ones, and a button
 * that opens the full list. showCounts reads the numbers from the Outbox each time, once at
 * construction and again when a change of the outbox is announced, so the panel stores no counts
 * of its own.
 */
#include "screens/messages/outbox_panel.h"

#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "classes/messages/outbox.h"
#include "screens/app/follow_changes.h"
#include "screens/messages/outbox_dialog.h"

namespace ordavo {

namespace {

QString countText(std::size_t n) {
  return n == 0 ? QStringLiteral("No messages waiting")
                : QStringLiteral("Messages waiting: %1").arg(static_cast<qulonglong>(n));
}

}  // namespace

// With 2 held and 1 failed the text is "Held after a restore: 2" and, on a second line, "Failed:
// 1". With neither it is empty, which showCounts uses to hide the label.
QString outboxNotice(const Outbox& outbox) {
  QStringList lines;
  if (const std::size_t held = outbox.held()) {
    lines << QStringLiteral("Held after a restore: %1").arg(static_cast<qulonglong>(held));
  }
  if (const std::size_t failed = outbox.failed()) {
    lines << QStringLiteral("Failed: %1").arg(static_cast<qulonglong>(failed));
  }
  return lines.join(QLatin1Char('\n'));
}

// The outbox is kept by reference and handed on to each dialog, so it must outlive the panel.
OutboxPanel::OutboxPanel(Outbox& outbox, QWidget* parent) : QFrame(parent), outbox_(outbox) {
  setObjectName(QStringLiteral("outboxPanel"));
  // The count above its button, so the panel fits a narrow card.
  auto* row = new QVBoxLayout(this);
  row->setContentsMargins(8, 4, 8, 4);
  count_ = new QLabel(this);
  count_->setObjectName(QStringLiteral("outboxCount"));
  count_->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700; color: #3f38a2;"));
  count_->setAlignment(Qt::AlignCenter);
  row->addWidget(count_);
  notice_ = new QLabel(this);
  notice_->setObjectName(QStringLiteral("outboxNotice"));
  notice_->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 700; color: #c62828;"));
  notice_->setAlignment(Qt::AlignCenter);
  notice_->setWordWrap(true);
  row->addWidget(notice_);
  show_ = outboxButton(QStringLiteral("Waiting Messages"), QStringLiteral("showOutbox"), this);
  row->addWidget(show_);
  connect(show_, &QPushButton::clicked, this, [this] {
    // Each click makes a new dialog that deletes itself when closed; open() does not wait for it.
    auto* dialog = new OutboxDialog(outbox_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
  });
  followChanges(this, Change::Outbox, [this] { showCounts(); });
  showCounts();
}

void OutboxPanel::showCounts() {
  const QString text = countText(outbox_.waiting());
  count_->setText(text);
  count_->setAccessibleName(text);
  const QString notice = outboxNotice(outbox_);
  notice_->setText(notice);
  notice_->setAccessibleName(notice);
  notice_->setVisible(!notice.isEmpty());
}

}  // namespace ordavo
