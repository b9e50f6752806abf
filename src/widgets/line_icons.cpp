/*
 * Draws the icons in code on a 24 pixel logical square: whiteIcon sets up the white pen and each
 * icon adds its shapes, except the bin, which comes from saleIcon.
 */
#include "widgets/line_icons.h"

#include <QPainter>
#include <QPixmap>

#include "widgets/icon_picture.h"
#include "widgets/sale_icons.h"

namespace ordavo {

namespace {

// A 24-point white pen on a transparent, sharp pixmap.
template <class Draw>
QIcon whiteIcon(Draw draw) {
  return QIcon(iconPicture(24, [&](QPainter& p) {
    p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    draw(p);
  }));
}

}  // namespace

QIcon binIcon() { return QIcon(saleIcon(SaleIcon::Bin, Qt::white, 24)); }

QIcon tableIcon() {
  return whiteIcon([](QPainter& p) {
    p.drawRoundedRect(QRectF(3.5, 4.5, 17, 15), 1.5, 1.5);
    p.drawLine(QPointF(3.5, 9), QPointF(20.5, 9));
    p.drawLine(QPointF(3.5, 14), QPointF(20.5, 14));
    // The column line starts under the header row, at y 9, and ends on the bottom edge, 4.5 + 15.
    p.drawLine(QPointF(10, 9), QPointF(10, 19.5));
  });
}

QIcon backArrowIcon(bool rightToLeft) {
  return whiteIcon([rightToLeft](QPainter& p) {
    if (rightToLeft) {
      // Together these map x to 24 - x, so the arrow tip at 4.5 lands at 19.5.
      p.translate(24, 0);
      p.scale(-1, 1);
    }
    p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(4.5, 12), QPointF(19.5, 12));
    p.drawPolyline(QPolygonF({QPointF(11, 5.5), QPointF(4.5, 12), QPointF(11, 18.5)}));
  });
}

}  // namespace ordavo
