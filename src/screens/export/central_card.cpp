#include "screens/export/central_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "classes/central/central_queue.h"
#include "widgets/busy_button.h"

namespace ordavo {

using namespace export_cards;

CentralCard::CentralCard(CentralSender& sender, QWidget* parent)
    : ExportCard(QStringLiteral("centralCard"), QStringLiteral("Central Store"), parent), sender_(&sender) {
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  waiting_ = label(QString(), QStringLiteral("font-size: 16px; font-weight: 700; color: %1;").arg(kBrand.name()),
                   this);
  waiting_->setObjectName(QStringLiteral("centralWaiting"));
  row->addWidget(waiting_, 1);
  auto* pushNow = greenButton(QStringLiteral("centralPushNow"), QStringLiteral("Push now"),
                              QStringLiteral("Central Store"), this);
  pushNow->setAccessibleName(pushNow->text());
  row->addWidget(pushNow);
  column()->addLayout(row);
  // Server messages are English: a Latin face keeps their lines close.
  error_ = label(QString(), QStringLiteral("font-family: 'DejaVu Sans'; font-size: 12px; color: #c62828;"), this);
  error_->setObjectName(QStringLiteral("centralError"));
  error_->setAlignment(Qt::AlignCenter);
  error_->setWordWrap(true);
  column()->addWidget(error_);
  connect(pushNow, &QPushButton::clicked, this, [this] {
    if (sender_) sender_->pushNow();
  });
  connect(&sender, &CentralSender::changed, this, &CentralCard::refresh);
  refresh();
}

void CentralCard::refresh() {
  if (!sender_) return;
  const QString waiting = QStringLiteral("Days waiting: %1").arg(static_cast<qulonglong>(sender_->waiting()));
  waiting_->setText(waiting);
  waiting_->setAccessibleName(waiting);
  // The failure's first line (a server's hints follow on further lines),
  // kept to what two or three lines of the card hold; the whole text is the
  // label's tooltip and description.
  const QString& error = sender_->lastError();
  QString shown = error.section(QLatin1Char('\n'), 0, 0).trimmed();
  constexpr int kMostShown = 110;
  if (shown.size() > kMostShown) shown = shown.left(kMostShown - 1).trimmed() + QChar(0x2026);
  error_->setText(shown);
  error_->setAccessibleName(shown);
  error_->setAccessibleDescription(error);
  error_->setToolTip(error == shown ? QString() : error);
  error_->setVisible(!error.isEmpty());
}

}  // namespace ordavo
