/*
 * Binds the shared stock page to Book records under its own object name.
 */
#include "screens/sales/books_page.h"

namespace ordavo {

BooksPage::BooksPage(AppWindow& window, DeskState& state, QWidget* parent) : StockPage<Book>(window, state, parent) {
  setObjectName(QStringLiteral("page Books"));
}

}  // namespace ordavo
