// The tile of one batch of online codes on the Online Codes page.
#pragma once

#include "adapters/records.h"
#include "widgets/sale_card.h"

namespace ordavo {

class OnlineCodeCard : public SaleCard {
  Q_OBJECT
 public:
  explicit OnlineCodeCard(QWidget* parent = nullptr);
  // As a book's tile, with "Remaining : " and, under the date added,
  // "Serial : " and the batch's serial.
  void setCode(const OnlineCode& code);
};

}  // namespace ordavo
