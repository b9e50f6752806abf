/*
 * Fills a SaleCardView from a batch of codes and passes it to showView, with the serial as a
 * second closing line under the date.
 */
#include "widgets/online_code_card.h"

#include "classes/sales/sales.h"
#include "widgets/ui_text.h"

namespace ordavo {

OnlineCodeCard::OnlineCodeCard(QWidget* parent) : SaleCard(SaleIcon::CodeSymbol, parent) {}

void OnlineCodeCard::setCode(const OnlineCode& code) {
  SaleCardView view;
  view.key = qs(code.name);
  view.title = qs(titleOf(code.name));
  view.teacher = qs(code.teacher.name);
  view.stage = qs(code.stage);
  view.price = qs(code.price);
  view.remainingLine = QStringLiteral("Remaining : ") + qs(code.remaining);
  view.sold = qs(code.sold);
  view.lastLines = {qs(code.addedDate), QStringLiteral("Serial : ") + qs(code.serial)};
  // Zero remaining clears onSale; zero sold clears takesReturns.
  view.onSale = isNotZero(code.remaining);
  view.takesReturns = isNotZero(code.sold);
  showView(view);
}

}  // namespace ordavo
