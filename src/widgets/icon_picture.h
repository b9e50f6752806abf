// The blank picture every drawn icon starts from: transparent, square, at a
// given density, with an antialiased painter handed to the drawing.
#pragma once

#include <QPixmap>
#include <functional>

class QPainter;

namespace ordavo {

// A transparent picture `size` logical pixels square, held at `dpr` device
// pixels per logical pixel (twice by default, so it stays sharp on dense
// screens); `draw` paints it with an antialiased painter in logical pixels.
QPixmap iconPicture(int size, const std::function<void(QPainter&)>& draw, qreal dpr = 2.0);

}  // namespace ordavo
