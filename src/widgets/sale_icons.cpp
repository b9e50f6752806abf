/*
 * Draws the requested icon with vector strokes, through a painter that iconPicture supplies for a
 * picture of the given size. The shared pen and empty brush are set first, and each case changes
 * them only where it needs filled shapes or another outline.
 */
#include "widgets/sale_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "widgets/icon_picture.h"

namespace ordavo {

QPixmap saleIcon(SaleIcon icon, const QColor& color, int size) {
  return iconPicture(size, [&](QPainter& p) {
    // At size 48 the factor is 2, so the 1.8 wide pen set next comes out 3.6 wide; strokes keep
    // their proportion at every size.
    p.scale(size / 24.0, size / 24.0);  // drawn on a 24 by 24 grid
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (icon) {
      case SaleIcon::OpenBook:
        drawOpenBook(p, 1, 6, 9.5);
        break;
      case SaleIcon::CodeSymbol:
        p.drawEllipse(QPointF(12, 12), 10, 10);
        // Set after the outer circle is drawn, so the circle stays hollow while the dots are
        // filled.
        p.setBrush(color);
        for (int i = 0; i < 8; ++i) {
          // Eight steps of 45 degrees. For i = 2 the dot lies at (12, 17.5), below the centre,
          // because y grows downwards.
          const double a = i * M_PI / 4;
          p.drawEllipse(QPointF(12 + 5.5 * std::cos(a), 12 + 5.5 * std::sin(a)), 1.2, 1.2);
        }
        p.drawEllipse(QPointF(12, 12), 1.6, 1.6);
        break;
      case SaleIcon::BlurredDots:
        p.setPen(Qt::NoPen);
        for (int row = 0; row < 3; ++row) {
          for (int column = 0; column < 3; ++column) {
            QColor c = color;
            // Odd sums are faint, so the corners and the centre are solid and the four dots
            // between them are pale.
            c.setAlphaF((row + column) % 2 ? 0.45 : 1.0);
            p.setBrush(c);
            p.drawEllipse(QPointF(6 + 6 * column, 6 + 6 * row), 2.2, 2.2);
          }
        }
        break;
      case SaleIcon::Money:
        p.drawRoundedRect(QRectF(2, 6, 20, 12), 2, 2);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        // A line of no length still shows as a dot, because the pen has round caps.
        p.drawLine(QPointF(5, 9), QPointF(5, 9));
        p.drawLine(QPointF(19, 15), QPointF(19, 15));
        break;
      case SaleIcon::Numbers: {
        QFont f;
        // In grid units, so the digits scale with the rest of the icon.
        f.setPixelSize(11);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, QStringLiteral("123"));
        p.drawLine(QPointF(3, 19), QPointF(21, 19));
        break;
      }
      case SaleIcon::Bin:
        p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        p.drawLine(QPointF(9.5, 3.5), QPointF(14.5, 3.5));
        p.drawRoundedRect(QRectF(6.5, 6.5, 11, 14), 1.5, 1.5);
        p.drawLine(QPointF(10.5, 10), QPointF(10.5, 17));
        p.drawLine(QPointF(13.5, 10), QPointF(13.5, 17));
        break;
      case SaleIcon::Pencil: {
        QPainterPath pencil;
        pencil.moveTo(4, 20);
        pencil.lineTo(5, 15.5);
        pencil.lineTo(16, 4.5);
        pencil.lineTo(19.5, 8);
        pencil.lineTo(8.5, 19);
        pencil.closeSubpath();
        p.drawPath(pencil);
        p.drawLine(QPointF(13.5, 7), QPointF(17, 10.5));
        break;
      }
      case SaleIcon::Clear:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        // The cross is white whatever colour was asked for, so it needs a disc colour that
        // contrasts with white.
        p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
        p.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
        break;
    }
  });
}

}  // namespace ordavo
