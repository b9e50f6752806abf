/*
 * Gives the sale dialogs one look and a choice list that writes straight into its caller's state.
 * Styling is done with style sheets, so callers can append rules of their own.
 */
#include "screens/sales/sale_dialog_parts.h"

#include <QComboBox>
#include <QLabel>

#include "classes/common/styles.h"
#include "widgets/palette.h"
#include "widgets/sale_icons.h"

namespace ordavo {

namespace {

const QString kListCss = QStringLiteral(
    "QComboBox { background: white; border: 1px solid #9e9e9e; border-radius: 5px; padding: 6px 10px; "
    "font-size: 18px; min-width: 240px; }"
    "QComboBox::drop-down { border: none; width: 28px; }");

}  // namespace

CardLook saleCardLook(int titleSize, int border, int padding) {
  CardLook look;
  look.borderWidth = border;
  // A padding of 8 gives 18 at the sides and 14 above and below.
  look.padding = QMargins(padding + 10, padding + 6, padding + 10, padding + 6);
  look.spacing = 12;
  look.bodyMargins = QMargins();
  look.titleCss = Styles().style(Qt::black, true, titleSize).css();
  look.titleAtRowStart = true;
  look.closeIcon = saleIcon(SaleIcon::Clear, kIndigo, 26);
  look.closeAlignment = {};
  look.frameName = QStringLiteral("saleDialogFrame");
  look.titleName = QStringLiteral("dialogTitle");
  look.closeName = QStringLiteral("closeDialog");
  return look;
}

QLabel* saleText(const QString& text, double size, bool bold, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setStyleSheet(Styles().style(color, bold, size).css());
  return label;
}

// Keeps the value pointer for as long as the list lives, so the string must outlive it.
QComboBox* choiceList(const QString& objectName, const QString& accessibleName, const Choices& items,
                      QString* value, QWidget* parent) {
  auto* list = new QComboBox(parent);
  list->setObjectName(objectName);
  list->setAccessibleName(accessibleName);
  list->setStyleSheet(kListCss);
  for (const auto& [shown, held] : items) list->addItem(shown, held);
  const int index = list->findData(*value);
  // A value not among the items is shown as placeholder text and stays unchanged until the user
  // picks an item.
  if (index < 0) list->setPlaceholderText(*value);
  // Needed for -1 too: adding the first item had made it current.
  list->setCurrentIndex(index);
  QObject::connect(list, &QComboBox::activated, list,
                   [list, value](int i) { *value = list->itemData(i).toString(); });
  return list;
}

// The rules added here come after the base style and win where both set the same property. The arg
// calls fill only the literal, not the base style.
QString saleButtonCss(const QColor& color, int size) {
  return Styles().buttonStyle(Qt::white, kLightBlue, 10, color) +
         QStringLiteral("QPushButton { color: %1; font-weight: 700; font-size: %2px; }"
                        "QPushButton:focus { background: #e8eaf6; }")
             .arg(color.name())
             .arg(size);
}

}  // namespace ordavo
