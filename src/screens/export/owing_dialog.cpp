/*
 * Shows the students who owe in a table, with a summary line, and lets the desk queue a reminder
 * or save the list as a workbook. showList fetches the rows into rows_ and rebuilds the table from
 * them, once at opening and again on each followed change. Each cell carries its student's phone
 * as hidden data; a refresh uses it to find the chosen row again, and the reminder uses it to say
 * whose parent is meant. The download writes the rows last fetched, so it matches the table.
 */
#include "screens/export/owing_dialog.h"

#include <QDate>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>

#include "classes/common/desk_error.h"
#include "screens/app/follow_changes.h"
#include "screens/messages/outbox_dialog.h"
#include "widgets/message_bar.h"
#include "widgets/ui_text.h"

namespace ordavo {

namespace {

// Turns "2024-03-05" into "05-03-2024". Text that is empty or not a date in that form gives
// "before records".
QString shown(const std::string& iso) {
  const QDate d = QDate::fromString(qs(iso), QStringLiteral("yyyy-MM-dd"));
  return d.isValid() ? d.toString(QStringLiteral("dd-MM-yyyy")) : QStringLiteral("before records");
}

QString reasonOf(const std::exception& e) {
  if (const auto* r = dynamic_cast<const DeskError*>(&e)) return qs(r->full());
  return QString::fromUtf8(e.what());
}

}  // namespace

OwingDialog::OwingDialog(QWidget* parent, Clock clock) : QDialog(parent), clock_(std::move(clock)) {
  setObjectName(QStringLiteral("owingDialog"));
  setWindowTitle(QStringLiteral("Owing"));
  setAccessibleName(windowTitle());
  resize(1100, 520);
  auto* column = new QVBoxLayout(this);
  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("owingSummary"));
  summary_->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700; color: #3f38a2;"));
  column->addWidget(summary_);
  table_ = outboxTable(QStringLiteral("owingTable"), QStringLiteral("Students owing"),
                       {QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Parent Phone"),
                        QStringLiteral("Total"), QStringLiteral("Oldest"), QStringLiteral("Sessions"),
                        QStringLiteral("Last Reminder")},
                       this);
  column->addWidget(table_, 1);

  auto* buttons = new QHBoxLayout;
  remind_ = outboxButton(QStringLiteral("Remind"), QStringLiteral("remindParent"), this);
  auto* download = outboxButton(QStringLiteral("Download"), QStringLiteral("downloadOwing"), this);
  auto* close = outboxButton(QStringLiteral("Close"), QStringLiteral("closeOwing"), this);
  buttons->addWidget(remind_);
  buttons->addWidget(download);
  buttons->addStretch(1);
  buttons->addWidget(close);
  column->addLayout(buttons);

  connect(remind_, &QPushButton::clicked, this, &OwingDialog::remindChosen);
  connect(download, &QPushButton::clicked, this, &OwingDialog::download);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  // Remind needs a chosen row, so it is enabled only while something is selected.
  connect(table_, &QTableWidget::itemSelectionChanged, this,
          [this] { remind_->setEnabled(!table_->selectedItems().isEmpty()); });
  followChanges(this, Change::Owed | Change::Students, [this] { showList(); });
  showList();
}

void OwingDialog::showList() {
  // The choice is remembered by phone, not by row number, because a refresh can move a student to
  // another row. The item is checked for null before its data is read.
  const QString chosen = table_->currentRow() >= 0 && table_->item(table_->currentRow(), 0)
                             ? table_->item(table_->currentRow(), 0)->data(Qt::UserRole).toString()
                             : QString();
  rows_ = owingList();
  double all = 0;
  table_->setRowCount(static_cast<int>(rows_.size()));
  for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
    const OwingRow& row = rows_[static_cast<std::size_t>(r)];
    all += row.total;
    QStringList sessions;
    // Builds one text per student: lines of 20 with no session and 50 for "Algebra" become "before
    // records: 20; Algebra: 50".
    for (const OwedLine& l : row.lines)
      sessions << (l.session.empty() ? QStringLiteral("before records") : qs(l.session)) + QStringLiteral(": ") +
                      qs(l.amount);
    // An empty reminder date is left blank here, since shown() would turn it into "before
    // records", which is meant for debts.
    const QStringList cells = {qs(row.cardId), qs(row.name), qs(row.parentPhone), qs(row.totalText),
                               shown(row.oldest), sessions.join(QStringLiteral("; ")),
                               row.lastReminded.empty() ? QString() : shown(row.lastReminded)};
    for (int c = 0; c < cells.size(); ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      item->setData(Qt::UserRole, qs(row.phone));
      table_->setItem(r, c, item);
    }
    if (qs(row.phone) == chosen) table_->setCurrentCell(r, 0);
  }
  table_->resizeColumnsToContents();
  // Whole totals are shown without decimals and others with two: 150 gives "150", 150.5 gives
  // "150.50".
  const QString text = QStringLiteral("%1 students owe %2 EGP")
                           .arg(static_cast<qulonglong>(rows_.size()))
                           .arg(QString::number(all, 'f', all == static_cast<long long>(all) ? 0 : 2));
  summary_->setText(text);
  summary_->setAccessibleName(text);
  // Set again here because refilling the table need not emit a selection change.
  remind_->setEnabled(!table_->selectedItems().isEmpty());
}

// Takes the phone from the current row's hidden data and the name from column 1, so the column
// order in showList matters here. An exception from remindParent is shown near the dialog in place
// of the "queued" message.
void OwingDialog::remindChosen() {
  const int row = table_->currentRow();
  if (row < 0 || !table_->item(row, 0)) return;
  const std::string phone = u8(table_->item(row, 0)->data(Qt::UserRole).toString());
  const QString name = table_->item(row, 1)->text();
  try {
    remindParent(phone, gatewayMessages(), clock_);
    if (MessageBar* bar = MessageBar::of(this)) bar->showDone(QStringLiteral("Reminder to ") + name + QStringLiteral("'s parent queued"));
  } catch (const std::exception& e) {
    MessageBar::failureNear(this, reasonOf(e));
  }
}

void OwingDialog::download() {
  try {
    const QString path = writeOwingWorkbook(rows_, QDir::currentPath(), clock_);
    if (MessageBar* bar = MessageBar::of(this)) bar->showDone(QStringLiteral("Saved ") + path);
  } catch (const std::exception& e) {
    MessageBar::failureNear(this, reasonOf(e));
  }
}

}  // namespace ordavo
