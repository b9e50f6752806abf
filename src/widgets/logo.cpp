/*
 * Paints the logo resource through an elliptical clip, so the corners outside the disc stay
 * transparent.
 */
#include "widgets/logo.h"

#include <QPainter>
#include <QPainterPath>

#include "widgets/palette.h"

namespace ordavo {

QPixmap logoPicture() { return QPixmap(QStringLiteral(":/assets/velmora.jpg")); }

QPixmap circularLogo(int size) {
  const QPixmap source = logoPicture();
  QPixmap out(size, size);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addEllipse(0, 0, size, size);
  p.setClipPath(clip);
  if (source.isNull()) {
    p.fillRect(0, 0, size, size, kBrand);
  } else {
    // Expanding fills the disc without distortion: at size 50 a 200 by 100 picture becomes 100 by
    // 50, and its left half shows.
    p.drawPixmap(0, 0, source.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
  }
  return out;
}

}  // namespace ordavo
