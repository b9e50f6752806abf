/*
 * Sells a code by the serial typed above the tiles. Enter looks the serial up and either shows a
 * failure, opens the buyer dialog for the one batch found, or first asks which of several batches
 * is meant. The dialogs return at once and their handlers run later, so these carry batch names
 * and look the record up again instead of holding on to it. The typed serial is mirrored in
 * `state_.codes.searchCode`.
 */
#include "screens/sales/online_codes_page.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "classes/sales/sales.h"
#include "screens/app/app_window.h"
#include "screens/app/desk_state.h"
#include "screens/sales/batch_choice_dialog.h"
#include "widgets/palette.h"
#include "widgets/ui_text.h"

namespace ordavo {

OnlineCodesPage::OnlineCodesPage(AppWindow& window, DeskState& state, QWidget* parent)
    : StockPage<OnlineCode>(window, state, parent) {
  setObjectName(QStringLiteral("page Online Codes"));
  auto* row = new QHBoxLayout;
  row->setContentsMargins(16, 12, 16, 0);
  serial_ = new QLineEdit(this);
  serial_->setObjectName(QStringLiteral("serialField"));
  serial_->setAccessibleName(QStringLiteral("Serial"));
  serial_->setPlaceholderText(QStringLiteral("Serial"));
  serial_->setFixedWidth(350);
  serial_->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 2px solid %1; border-radius: 18px; "
                                        "font-size: 22px; padding: 8px 14px; }")
                             .arg(kDarkBlue.name()));
  row->addWidget(serial_);
  row->addStretch(1);
  // Position 0 puts the serial row above whatever the base page has already placed in the column.
  column_->insertLayout(0, row);

  // `textChanged` also fires for `setText` and `clear`, so the stored serial follows changes made
  // by code, not only typing.
  connect(serial_, &QLineEdit::textChanged, this, [this](const QString& t) { state_.codes.searchCode = t; });
  connect(serial_, &QLineEdit::returnPressed, this, &OnlineCodesPage::sellBySerial);
  serial_->setText(state_.codes.searchCode);
}

void OnlineCodesPage::showAgain() {
  StockPage<OnlineCode>::showAgain();
  // Set only when it differs, so an unchanged field keeps its cursor and selection.
  if (serial_ && serial_->text() != state_.codes.searchCode) serial_->setText(state_.codes.searchCode);
}

void OnlineCodesPage::sellBySerial() {
  const SerialLookup found = findCodeBySerial(u8(serial_->text()));
  switch (found.result) {
    case SerialLookup::Result::NotFound:
      window_.showFailure(QStringLiteral("Code Not Found!"));
      break;
    case SerialLookup::Result::NoneRemaining:
      window_.showFailure(QStringLiteral("No Remainig in this code!"));
      break;
    case SerialLookup::Result::Found:
      openSaleBySerial(*found.code);
      break;
    case SerialLookup::Result::Several: {
      // Batches stored before serials were unique may share one: the desk
      // says which is sold.
      std::vector<BatchChoice> choices;
      // Runs parallel to `choices`: `keys[i]` is the name of the batch on button `i`, which is how
      // the position handed back finds its batch.
      std::vector<std::string> keys;
      for (const auto& batch : found.batches) {
        choices.push_back({itemLine(*batch) + QStringLiteral(" - Remaining : ") + qs(batch->remaining),
                           isNotZero(batch->remaining)});
        keys.push_back(batch->name);
      }
      // `keys` is captured by value because the handler runs after this method has returned and
      // its locals are gone.
      openBatchChoiceDialog(window_, serial_->text(), choices, [this, keys](std::size_t i) {
        // The batch as stored now: a sale in between may have sold it out.
        for (const auto& code : storedCodes()) {
          if (code->name != keys[i]) continue;
          if (isNotZero(code->remaining)) {
            openSaleBySerial(*code);
          } else {
            window_.showFailure(QStringLiteral("No Remainig in this code!"));
          }
          return;
        }
        // Reached only when no stored batch has that name any more; a match returns above, sold
        // out or not.
        window_.showFailure(QStringLiteral("Code Not Found!"));
      });
      break;
    }
  }
  // Runs for every outcome, while a dialog just opened is still showing. The dialogs already have
  // what they need, and clearing the field empties `searchCode` too.
  serial_->clear();
}

void OnlineCodesPage::openSaleBySerial(const OnlineCode& code) {
  // The sale runs later, when `code` may no longer exist, so the handler keeps a copy of the name.
  const std::string key = code.name;
  SearchState& search = state_.search;
  // Text, results, selection and index are those of the desk's student search, so what is typed
  // here stays there too; only the buyer category is kept apart, in `codes`.
  openBuyerDialog(window_, {QStringLiteral("saleBySerialDialog"), BuyerDialogTexts::catalogue(), itemLine(code),
                            {&state_.codes.buyerCategory, &search.text, &search.searchResults,
                             &search.selectedStudent, &search.index},
                            true,
                            [this, key](const Student& buyer) { return sell(key, buyer, false); }});
}

}  // namespace ordavo
