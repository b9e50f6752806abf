// The Books page: one tile per book of the books box and the "Add Book"
// tile.
#pragma once

#include "screens/sales/stock_page.h"

namespace ordavo {

class BooksPage : public StockPage<Book> {
  Q_OBJECT
 public:
  BooksPage(AppWindow& window, DeskState& state, QWidget* parent = nullptr);
};

}  // namespace ordavo
