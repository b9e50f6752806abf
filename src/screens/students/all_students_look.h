// The colours, sizes and texts All Students, its table and its dialogs
// share, and the direction a text of theirs reads in.
#pragma once

#include <QColor>
#include <QString>

#include "widgets/palette.h"

namespace ordavo::all_students {

constexpr int kRadius = 18;      // the table's frame and the dialogs' cards
constexpr int kCellPixels = 15;  // the cells' text

// The buttons of a row and of the student dialog.
inline const QString kDelete = QStringLiteral("Delete");
inline const QString kEdit = QStringLiteral("Edit");
inline const QString kPrintCard = QStringLiteral("Print card");

// Arabic names read right to left, digits and all; a list of teachers reads
// the way its first name does.
inline Qt::LayoutDirection directionOf(QString text) {
  text.remove(QChar(0x2068)).remove(QChar(0x2069));
  return text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

}  // namespace ordavo::all_students
