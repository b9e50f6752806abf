// The Online Codes page: the serial field that sells a batch's code by its
// serial, one tile per batch of the onlinecodes box, and the "Add Code"
// tile.
#pragma once

#include "screens/sales/stock_page.h"

class QLineEdit;

namespace ordavo {

class OnlineCodesPage : public StockPage<OnlineCode> {
  Q_OBJECT
 public:
  OnlineCodesPage(AppWindow& window, DeskState& state, QWidget* parent = nullptr);
  void showAgain() override;

  // Enter in the serial field: the sale-by-serial dialog for the batch of
  // that serial with codes remaining, else "Code Not Found!" or "No
  // Remainig in this code!" in red; then the field is emptied. When more
  // than one batch has the serial, the desk is first asked which. The dialog
  // works on the shared student search and sends no message.
  void sellBySerial();

 private:
  void openSaleBySerial(const OnlineCode& code);

  QLineEdit* serial_;
};

}  // namespace ordavo
