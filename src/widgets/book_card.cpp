#include "widgets/book_card.h"

#include "classes/sales.h"
#include "generated/l10n.h"

namespace ordavo {

namespace {
QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
}  // namespace

BookCard::BookCard(QWidget* parent) : SaleCard(SaleIcon::OpenBook, parent) {}

void BookCard::setBook(const Book& book) {
  SaleCardView view;
  view.key = text(book.name);
  view.title = text(titleOf(book.name));
  view.teacher = text(book.teacher.name);
  view.stage = text(book.stage);
  view.price = text(book.price);
  view.remainingLine = text(S::current().remaining()) + QStringLiteral(" : ") + text(book.remaining);
  view.sold = text(book.sold);
  view.lastLines = {text(book.addedDate)};
  view.onSale = isNotZero(book.remaining);
  view.takesReturns = isNotZero(book.sold);
  showView(view);
}

}  // namespace ordavo
