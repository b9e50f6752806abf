// The tile of one book on the Books page.
#pragma once

#include "adapters/records.h"
#include "widgets/sale_card.h"

namespace ordavo {

class BookCard : public SaleCard {
  Q_OBJECT
 public:
  explicit BookCard(QWidget* parent = nullptr);
  // The book's price, title, teacher, stage, "المتبقي : " and its remaining
  // count, the copies sold, and the date it was added.
  void setBook(const Book& book);
};

}  // namespace ordavo
