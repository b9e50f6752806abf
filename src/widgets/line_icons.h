// Small white line icons drawn on coloured buttons of tiles and screens.
#pragma once

#include <QIcon>

namespace ordavo {

// A dustbin: delete.
QIcon binIcon();
// A table with a header row: open a session's table.
QIcon tableIcon();
// An arrow pointing back, the way a screen reading `rightToLeft` reads from.
QIcon backArrowIcon(bool rightToLeft);

}  // namespace ordavo
