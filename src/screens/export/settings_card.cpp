/*
 * Builds the settings card from three parts: the admin password, the stage move and the receipt
 * printer. The password and stage fields write each change into the ExportState given to the
 * constructor, and the Save buttons call the given callbacks without passing any values.
 * showChoices goes the other way and copies the state into the fields. The printer row leaves that
 * state alone: it reads and stores its choice through ReceiptDesk, and its list is filled again
 * with the current queues just before it opens.
 */
#include "screens/export/settings_card.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>
#include <utility>

#include "classes/printing/printing.h"
#include "classes/receipts/receipts.h"
#include "generated/l10n.h"
#include "generated/stages.h"
#include "screens/app/desk_state.h"
#include "screens/export/receipts_dialog.h"
#include "widgets/busy_button.h"
#include "widgets/palette.h"
#include "widgets/ui_text.h"

namespace ordavo {

using namespace export_cards;

namespace {

// The receipt printer's list asks CUPS for its queues when it opens (by the
// pointer, the keys or a screen reader), not while the desk starts, and so
// also offers a printer installed since.
class QueueList : public QComboBox {
 public:
  // The callback is called without a check at each opening, so it must not be an empty
  // std::function.
  QueueList(std::function<void()> beforeOpening, QWidget* parent)
      : QComboBox(parent), beforeOpening_(std::move(beforeOpening)) {}
  // The entries are replaced before the base class shows the popup, so the list opens with the new
  // ones. The popup waits until the callback returns.
  void showPopup() override {
    beforeOpening_();
    QComboBox::showPopup();
  }

 private:
  std::function<void()> beforeOpening_;
};

}  // namespace

// The state is kept by reference and must outlive the card. The two callbacks are copied into the
// button connections, so the caller need not keep them.
SettingsCard::SettingsCard(ExportState& state, std::function<void()> savePassword, std::function<void()> saveMove,
                           QWidget* parent)
    : ExportCard(QStringLiteral("settingsCard"), qs(S::current().settings()), parent), state_(state) {
  const S s = S::current();
  QVBoxLayout* column = this->column();

  password_ = new QLineEdit(this);
  password_->setObjectName(QStringLiteral("newAdminPassword"));
  password_->setAccessibleName(QStringLiteral("Admin Password"));
  password_->setPlaceholderText(QStringLiteral("Admin Password"));
  password_->setEchoMode(QLineEdit::Password);
  password_->setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid %1; border-radius: %2px; "
                                          "font-size: 17px; padding: 1px 12px; }")
                               .arg(kNavy.name())
                               .arg(kRadius));
  column->addWidget(password_);
  // textChanged also fires when showChoices sets the text; the state then gets back the value it
  // already holds.
  connect(password_, &QLineEdit::textChanged, this, [this](const QString& t) { state_.adminPassword = t; });
  // Enter in the field does the same as the Save button below it.
  connect(password_, &QLineEdit::returnPressed, this, [savePassword] { savePassword(); });
  auto* savePasswordButton = greenButton(QStringLiteral("saveAdminPassword"), qs(s.save()),
                                         QStringLiteral("Admin Password"), this);
  column->addWidget(savePasswordButton);
  connect(savePasswordButton, &QPushButton::clicked, this, [savePassword] { savePassword(); });

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setStyleSheet(QStringLiteral("color: %1;").arg(kBrand.name()));
  column->addWidget(divider);

  auto* fromRow = new QHBoxLayout;
  auto* from = label(QStringLiteral("From :"),
                     QStringLiteral("color: %1; font-weight: 700; font-size: 18px;").arg(kBrand.name()), this);
  moveFrom_ = list(QStringLiteral("moveFromStage"), QStringLiteral("From stage"), this);
  moveFrom_->setPlaceholderText(QStringLiteral("Select Stage"));
  from->setBuddy(moveFrom_);
  fromRow->addWidget(from);
  fromRow->addWidget(moveFrom_, 1);
  column->addLayout(fromRow);
  // The target stage beside its Save, so the receipt printer's row fits below.
  auto* toRow = new QHBoxLayout;
  moveTo_ = list(QStringLiteral("moveToStage"), QStringLiteral("To stage"), this);
  moveTo_->setPlaceholderText(QStringLiteral("Select Stage"));
  toRow->addWidget(moveTo_, 3);
  column->addLayout(toRow);
  std::vector<std::pair<QString, QString>> stages;
  // The display text serves both as the visible entry and as its data, so the state holds display
  // texts and showChoices can find them again with findData.
  for (const Stage& st : kStages) stages.emplace_back(qs(st.displayText), qs(st.displayText));
  fill(moveFrom_, stages, state_.moveFromStage);
  fill(moveTo_, stages, state_.moveToStage);
  // activated fires when the user picks an entry, not when code sets the index, so filling the
  // lists or calling showChoices does not write to the state.
  connect(moveFrom_, &QComboBox::activated, this,
          [this] { state_.moveFromStage = moveFrom_->currentData().toString(); });
  connect(moveTo_, &QComboBox::activated, this, [this] { state_.moveToStage = moveTo_->currentData().toString(); });
  auto* saveMoveButton = greenButton(QStringLiteral("saveStageMove"), qs(s.save()), QStringLiteral("Move stage"), this);
  toRow->addWidget(saveMoveButton, 2);
  connect(saveMoveButton, &QPushButton::clicked, this, [saveMove] { saveMove(); });
  addReceiptPrinter(column);
  column->addStretch(1);
}

// The receipt printer: any queue CUPS offers, or none; the paper's width;
// and today's receipts, to print one again.
void SettingsCard::addReceiptPrinter(QVBoxLayout* column) {
  auto* row = new QHBoxLayout;
  row->setSpacing(4);
  // The callback uses printer_ when the list opens, by which time this assignment is done.
  printer_ = list(QStringLiteral("receiptPrinter"), QStringLiteral("Receipt printer"), this,
                  new QueueList([this] { showQueues(printQueues()); }, this));
  paper_ = list(QStringLiteral("receiptPaper"), QStringLiteral("Receipt paper"), this);
  for (QComboBox* box : {printer_, paper_}) box->setFixedHeight(28);
  auto* receipts = new QPushButton(QStringLiteral("Receipts"), this);
  receipts->setObjectName(QStringLiteral("todaysReceiptsButton"));
  receipts->setAccessibleName(QStringLiteral("Receipts"));
  receipts->setAccessibleDescription(QStringLiteral("Today's receipts, to print again"));
  receipts->setFixedHeight(28);
  receipts->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border-radius: 8px; "
                                         "font-weight: 700; padding: 0 8px; }")
                              .arg(kBrand.name()));
  row->addWidget(printer_, 3);
  row->addWidget(paper_, 2);
  row->addWidget(receipts, 2);
  column->addLayout(row);
  showPrinter();
  // Both lists share this handler, and it stores queue and width together, so changing one keeps
  // the other as shown. "No printer" carries an empty queue name, which the receipts dialog takes
  // as no printer chosen.
  const auto chosen = [this] {
    ReceiptDesk::choose({printer_->currentData().toString(), paper_->currentData().toInt()});
  };
  connect(printer_, &QComboBox::activated, this, chosen);
  connect(paper_, &QComboBox::activated, this, chosen);
  connect(receipts, &QPushButton::clicked, this, [this] {
    // A new dialog is made for each click, so it reads the day's receipts afresh. open() returns
    // at once; the dialog deletes itself when closed, which is why no pointer is kept.
    auto* dialog = new ReceiptsDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
  });
}

void SettingsCard::showQueues(QStringList queues) {
  const QString chosen = ReceiptDesk::choice().queue;
  // A chosen queue that is not among those given is put in front, so the saved choice stays
  // visible. With "Till" chosen and only "Office" given, the list reads No printer, Till, Office;
  // with "Office" chosen nothing is added.
  if (!chosen.isEmpty() && !queues.contains(chosen)) queues.prepend(chosen);
  std::vector<std::pair<QString, QString>> printers = {{QStringLiteral("No printer"), QString()}};
  for (const QString& queue : queues) printers.emplace_back(queue, queue);
  fill(printer_, printers, chosen);
}

void SettingsCard::showPrinter() {
  const ReceiptPrinterChoice chosen = ReceiptDesk::choice();
  // An empty list avoids asking for the queues here: the box then holds "No printer" and the saved
  // queue, if there is one.
  showQueues({});
  paper_->clear();
  // U+200E is the left-to-right mark; it keeps the number before "mm" when the text is laid out
  // from right to left. The bare width is stored as data for the handler that saves the choice.
  for (const int width : kReceiptWidths) paper_->addItem(QStringLiteral("\u200E%1 mm").arg(width), width);
  paper_->setCurrentIndex(paper_->findData(chosen.paperMm));
}

void SettingsCard::showChoices() {
  // Setting the same text again would move the cursor to the end and clear the undo history, which
  // would disturb someone typing.
  if (password_->text() != state_.adminPassword) password_->setText(state_.adminPassword);
  // A stage that is not in the list gives index -1, and the box then shows its "Select Stage"
  // placeholder.
  moveFrom_->setCurrentIndex(moveFrom_->findData(state_.moveFromStage));
  moveTo_->setCurrentIndex(moveTo_->findData(state_.moveToStage));
}

}  // namespace ordavo
