/*
 * Draws the registration form's icons as vector shapes on a 24-unit grid and builds the style
 * sheet of its filled buttons. formIcon() sets up scale, pen and an empty brush once, and each
 * icon then changes only what it needs.
 */
#include "screens/students/registration_look.h"

#include <QPainter>
#include <QPainterPath>

#include "classes/common/styles.h"
#include "widgets/icon_picture.h"

namespace ordavo {

QPixmap formIcon(FormIcon icon, const QColor& color, int size) {
  return iconPicture(size, [&](QPainter& p) {
    // Scales shapes and pen width together: at size 48 the factor is 2, so the 2-unit pen becomes
    // 4 pixels wide. Dividing by 24.0 matters, since whole-number division would give 0 for sizes
    // below 24.
    p.scale(size / 24.0, size / 24.0);
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (icon) {
      case FormIcon::Person:
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 7.5), 4, 4);
        p.drawRoundedRect(QRectF(5, 14, 14, 7), 3.5, 3.5);
        break;
      case FormIcon::Phone:
        p.drawRoundedRect(QRectF(7, 2, 10, 20), 2, 2);
        p.drawLine(QPointF(10.5, 18.5), QPointF(13.5, 18.5));
        break;
      case FormIcon::Briefcase:
        p.drawRoundedRect(QRectF(3, 7.5, 18, 13), 2, 2);
        p.drawRoundedRect(QRectF(9, 4, 6, 3.5), 1, 1);
        p.drawLine(QPointF(3, 13), QPointF(21, 13));
        break;
      case FormIcon::School: {
        QPainterPath roof;
        roof.moveTo(2, 10);
        roof.lineTo(12, 4);
        roof.lineTo(22, 10);
        p.drawPath(roof);
        p.drawRect(QRectF(4, 10, 16, 10));
        p.drawRect(QRectF(10, 14, 4, 6));
        break;
      }
      case FormIcon::Eye:
        // The outline is drawn before the brush is set; the other way round the whole eye would be
        // filled and the pupil lost in it.
        p.drawEllipse(QPointF(12, 12), 10, 6);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        break;
      case FormIcon::Clear:
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        // The cross is always white, so it shows only on top of the disc drawn just before it.
        p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
        p.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
        break;
    }
  });
}

QString formButtonCss(const QColor& background, double size) {
  // The text rule is appended last so that it wins over an equally specific one from
  // buttonStyle(). The size is rounded to whole pixels: 17.6 gives 18px.
  return Styles().buttonStyle(background, Qt::white, 10, background) +
         QStringLiteral("QPushButton { color: white; font-weight: 700; font-size: %1px; }")
             .arg(qRound(size));
}

}  // namespace ordavo
