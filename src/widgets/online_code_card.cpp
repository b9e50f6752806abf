#include "widgets/online_code_card.h"

#include "classes/sales.h"

namespace ordavo {

namespace {
QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
}  // namespace

OnlineCodeCard::OnlineCodeCard(QWidget* parent) : SaleCard(SaleIcon::CodeSymbol, parent) {}

void OnlineCodeCard::setCode(const OnlineCode& code) {
  SaleCardView view;
  view.key = text(code.name);
  view.title = text(titleOf(code.name));
  view.teacher = text(code.teacher.name);
  view.stage = text(code.stage);
  view.price = text(code.price);
  view.remainingLine = QStringLiteral("Remaining : ") + text(code.remaining);
  view.sold = text(code.sold);
  view.lastLines = {text(code.addedDate), QStringLiteral("Serial : ") + text(code.serial)};
  view.onSale = isNotZero(code.remaining);
  view.takesReturns = isNotZero(code.sold);
  showView(view);
}

}  // namespace ordavo
