// Line icons of the sales pages: the tiles' symbols and buttons and the
// leading icons of the add and edit dialogs' fields, drawn in one colour.
#pragma once

#include <QColor>
#include <QPixmap>

namespace ordavo {

enum class SaleIcon {
  OpenBook,     // a book's tile and its title field
  CodeSymbol,   // a batch of codes' tile: a ring of dots in a circle
  BlurredDots,  // a code's title field
  Money,        // price fields
  Numbers,      // quantity and share fields
  Bin,          // delete
  Pencil,       // edit
  Clear,        // a field's clear button: a cross in a disc
};

// The icon `size` logical pixels square, sharp on screens of twice the
// density.
QPixmap saleIcon(SaleIcon icon, const QColor& color, int size);

}  // namespace ordavo
