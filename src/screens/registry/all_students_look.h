// The colours, sizes and texts All Students, its table and its dialogs
// share, and the direction a text of theirs reads in.
#pragma once

#include <QColor>
#include <QString>

namespace ordavo::all_students {

inline const QColor kBrand = QColor::fromRgba(0xFF3F38A2);
inline const QColor kIndigo(0x3F, 0x51, 0xB5);
inline const QColor kIndigoTint(0xE8, 0xEA, 0xF6);
inline const QColor kRed(0xF4, 0x43, 0x36);
inline const QColor kBlue(0x21, 0x96, 0xF3);
constexpr int kRadius = 18;      // the table's frame and the dialogs' cards
constexpr int kCellPixels = 15;  // the cells' text

// The two buttons of a row and of the student dialog.
inline const QString kDelete = QStringLiteral("Delete");
inline const QString kEdit = QStringLiteral("Edit");

// Arabic names read right to left, digits and all; a list of teachers reads
// the way its first name does.
inline Qt::LayoutDirection directionOf(QString text) {
  text.remove(QChar(0x2068)).remove(QChar(0x2069));
  return text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

}  // namespace ordavo::all_students
