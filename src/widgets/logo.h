#pragma once

#include <QPixmap>

namespace ordavo {

// The center's logo as drawn; a null picture when it cannot be read.
QPixmap logoPicture();

// The center's logo cut to a circle of `size` pixels; a brand-coloured disc
// when the picture cannot be read.
QPixmap circularLogo(int size);

}  // namespace ordavo
