// The blank picture every drawn icon starts from: transparent, square, at a
// given density, with an antialiased painter handed to the drawing; and the
// open book both the navigation rail and the sales pages draw.
#pragma once

#include <QPixmap>
#include <functional>

class QPainter;

namespace ordavo {

// A transparent picture `size` logical pixels square, held at `dpr` device
// pixels per logical pixel (twice by default, so it stays sharp on dense
// screens); `draw` paints it with an antialiased painter in logical pixels.
QPixmap iconPicture(int size, const std::function<void(QPainter&)>& draw, qreal dpr = 2.0);

// An open book in the painter's pen: its two pages, each a path, and the
// spine between them. Drawn on a grid of 24 `unit`s: the spine runs down the
// middle from `top` to the bottom (20 units), the pages reach `reach` to
// either side of it, their top edges rising two units towards their outer
// corners and their bottom edges curving up two.
void drawOpenBook(QPainter& p, qreal unit, qreal top, qreal reach);

}  // namespace ordavo
