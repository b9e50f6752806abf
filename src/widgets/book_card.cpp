/*
 * Turns a book record into the text and flags of a SaleCardView, which showView then takes in a
 * single call.
 */
#include "widgets/book_card.h"

#include "classes/sales/sales.h"
#include "generated/l10n.h"
#include "widgets/ui_text.h"

namespace ordavo {

BookCard::BookCard(QWidget* parent) : SaleCard(SaleIcon::OpenBook, parent) {}

void BookCard::setBook(const Book& book) {
  SaleCardView view;
  view.key = qs(book.name);
  view.title = qs(titleOf(book.name));
  view.teacher = qs(book.teacher.name);
  view.stage = qs(book.stage);
  view.price = qs(book.price);
  view.remainingLine = qs(S::current().remaining()) + QStringLiteral(" : ") + qs(book.remaining);
  view.sold = qs(book.sold);
  view.lastLines = {qs(book.addedDate)};
  // Both flags are worked out here from the record's counts, so a changed count reaches them
  // through another setBook call.
  view.onSale = isNotZero(book.remaining);
  view.takesReturns = isNotZero(book.sold);
  showView(view);
}

}  // namespace ordavo
