/*
 * Draws into a pixmap of size times dpr device pixels; the inner block ends the painter before the
 * pixmap is returned.
 */
#include "widgets/icon_picture.h"

#include <QPainter>

namespace ordavo {

QPixmap iconPicture(int size, const std::function<void(QPainter&)>& draw, qreal dpr) {
  QPixmap pm(QSize(size, size) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  {
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
  }
  return pm;
}

}  // namespace ordavo
