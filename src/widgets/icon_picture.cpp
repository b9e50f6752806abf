/*
 * Prepares transparent pixmaps for drawing and strokes an open book from two mirrored curves,
 * using the pen and brush already set on the painter.
 */
#include "widgets/icon_picture.h"

#include <QPainter>
#include <QPainterPath>

namespace ordavo {

QPixmap iconPicture(int size, const std::function<void(QPainter&)>& draw, qreal dpr) {
  QPixmap pm(QSize(size, size) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  {
    // The inner block ends the painter before the finished pixmap is returned.
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
  }
  return pm;
}

void drawOpenBook(QPainter& p, qreal unit, qreal top, qreal reach) {
  const qreal spine = 12 * unit;
  const qreal bottom = 20 * unit;
  // `side` mirrors the page about the spine: with unit 2 and reach 18 the outer edges fall at 6
  // and 42.
  for (const qreal side : {-1.0, 1.0}) {
    QPainterPath page;
    page.moveTo(spine, top);
    page.cubicTo(spine + side * 3 * unit, top - 2 * unit, spine + side * 7 * unit, top - 2 * unit, spine + side * reach,
                 top - unit);
    page.lineTo(spine + side * reach, bottom - unit);
    page.cubicTo(spine + side * 7 * unit, bottom - 2 * unit, spine + side * 3 * unit, bottom - 2 * unit, spine, bottom);
    p.drawPath(page);
  }
  p.drawLine(QPointF(spine, top), QPointF(spine, bottom));
}

}  // namespace ordavo
