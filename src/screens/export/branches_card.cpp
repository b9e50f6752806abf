#include "screens/export/branches_card.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "classes/branches/queue.h"
#include "screens/app/follow_changes.h"
#include "widgets/busy_button.h"

namespace ordavo {

using namespace export_cards;

namespace {

// Server messages are English: a Latin face keeps their lines close.
const QString kRedCss = QStringLiteral("font-family: 'DejaVu Sans'; font-size: 12px; color: #c62828;");

QLabel* redLabel(const QString& name, QWidget* parent) {
  QLabel* l = label(QString(), kRedCss, parent);
  l->setObjectName(name);
  l->setAlignment(Qt::AlignCenter);
  l->setWordWrap(true);
  return l;
}

// Shows `full` as its first line (a server's hints follow on further
// lines), kept to `most` characters, what two or three lines of its place
// hold; the whole text is the label's tooltip and description.
void showShort(QLabel* l, const QString& full, int most) {
  QString shown = full.section(QLatin1Char('\n'), 0, 0).trimmed();
  if (shown.size() > most) shown = shown.left(most - 1).trimmed() + QChar(0x2026);
  l->setText(shown);
  l->setAccessibleName(shown);
  l->setAccessibleDescription(full);
  l->setToolTip(full == shown ? QString() : full);
  l->setVisible(!full.isEmpty());
}

// What the server said, without the step it stopped at.
QString serverWords(const QString& reason) {
  const QString line = reason.section(QLatin1Char('\n'), 0, 0);
  const int at = line.indexOf(QStringLiteral("ERROR:"));
  return (at < 0 ? line : line.mid(at + 6)).trimmed();
}

QString dayName(const RefusedDay& r) {
  return QStringLiteral("%1 (%2)").arg(QString::fromStdString(r.day.date), QString::fromStdString(r.day.branch));
}

}  // namespace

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
  // The refused days beside the button that sends them again, then the
  // last failure.
  auto* refusedRow = new QHBoxLayout;
  refusedRow->setSpacing(8);
  refused_ = redLabel(QStringLiteral("centralRefused"), this);
  refusedRow->addWidget(refused_, 1);
  resend_ = greenButton(QStringLiteral("centralResend"), QStringLiteral("Resend"),
                        QStringLiteral("Sends the refused days again under the branch in settings.txt"), this);
  resend_->setAccessibleName(QStringLiteral("Send the refused days again"));
  refusedRow->addWidget(resend_);
  column()->addLayout(refusedRow);
  error_ = redLabel(QStringLiteral("centralError"), this);
  column()->addWidget(error_);

  connect(pushNow, &QPushButton::clicked, this, [this] {
    if (sender_) sender_->pushNow();
  });
  // The branch is read at the press: the desk may have set settings.txt
  // right since the day was refused.
  connect(resend_, &QPushButton::clicked, this, [this] {
    if (sender_) sender_->resendRefused(deskBranch(QDir::currentPath()));
  });
  followChanges(this, Change::Central, [this] { showSender(); });
  showSender();
}

void CentralCard::showSender() {
  if (!sender_) return;
  const QString waiting = QStringLiteral("Days waiting: %1").arg(static_cast<qulonglong>(sender_->waiting()));
  waiting_->setText(waiting);
  waiting_->setAccessibleName(waiting);
  showShort(error_, sender_->lastError(), 110);

  // The oldest refused day and its reason on the card, every one of them in
  // the description.
  const std::vector<RefusedDay> refused = sender_->refused();
  QString summary;
  QStringList all;
  for (const RefusedDay& r : refused) all << dayName(r) + QStringLiteral(": ") + r.reason;
  if (!refused.empty()) {
    summary = QStringLiteral("Refused ") + dayName(refused.front());
    if (refused.size() > 1) summary += QStringLiteral(" and %1 more").arg(refused.size() - 1);
    summary += QStringLiteral(": ") + serverWords(refused.front().reason);
  }
  showShort(refused_, summary, 66);
  if (!all.isEmpty()) {
    refused_->setAccessibleDescription(all.join(QLatin1Char('\n')));
    refused_->setToolTip(all.join(QLatin1Char('\n')));
  }
  resend_->setVisible(!refused.empty());
}

}  // namespace ordavo
