/*
 * Shows how many messages wait in the outbox and opens their list on request. The count is read
 * once at construction and again on each Outbox::changed signal, so it needs no polling.
 */
#include "screens/messages/outbox_panel.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "classes/messages/outbox.h"
#include "screens/messages/outbox_dialog.h"

namespace ordavo {

namespace {

// Zero gets a sentence of its own; 3 gives "Messages waiting: 3".
QString countText(std::size_t n) {
  return n == 0 ? QStringLiteral("No messages waiting")
                : QStringLiteral("Messages waiting: %1").arg(static_cast<qulonglong>(n));
}

}  // namespace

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
  show_ = outboxButton(QStringLiteral("Waiting Messages"), QStringLiteral("showOutbox"), this);
  row->addWidget(show_);
  connect(show_, &QPushButton::clicked, this, [this] {
    // Each click makes a new dialog that deletes itself on closing, so no pointer to it is kept.
    auto* dialog = new OutboxDialog(outbox_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
  });
  connect(&outbox_, &Outbox::changed, this, &OutboxPanel::refresh);
  refresh();
}

void OutboxPanel::refresh() {
  const QString text = countText(outbox_.waiting());
  count_->setText(text);
  count_->setAccessibleName(text);
}

}  // namespace ordavo
