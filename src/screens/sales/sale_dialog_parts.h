// What the dialogs of the Books and Online Codes pages share: their card's
// look (a black title and a round close icon on the indigo card), their
// texts, lists and buttons.
#pragma once

#include <QColor>
#include <QString>
#include <utility>
#include <vector>

#include "widgets/card_dialog.h"
#include "widgets/palette.h"

class QComboBox;
class QLabel;
class QWidget;

namespace ordavo {

// A list's items: the text shown and the value held.
using Choices = std::vector<std::pair<QString, QString>>;

// The card of a sales dialog: `titleSize` pixels of bold black title, a
// border `border` pixels wide and `padding` inside it.
CardLook saleCardLook(int titleSize, int border, int padding);

QLabel* saleText(const QString& text, double size, bool bold, const QColor& color, QWidget* parent);

// A list holding `*value`; choosing an item sets it. A value that is none
// of the items shows no choice, the value greyed in its place.
QComboBox* choiceList(const QString& objectName, const QString& accessibleName, const Choices& items,
                      QString* value, QWidget* parent);

// A white, rounded button with its text and border in `color`, `size`
// pixels high letters.
QString saleButtonCss(const QColor& color, int size);

}  // namespace ordavo
