/*
 * Draws the rail icons as outlines on a 48 by 48 grid, with no image files. railIcon renders the
 * icon once in the normal colour and twice in the selected one and files the pixmaps under QIcon's
 * modes and states, so the change of colour on selection is left to QIcon.
 */
#include "widgets/rail_icons.h"

#include <QPainter>
#include <QPixmap>

#include "widgets/icon_picture.h"

namespace ordavo {

namespace {

constexpr int kSize = 48;

void draw(QPainter& p, RailIcon icon) {
  switch (icon) {
    case RailIcon::Book:  // on a 48 grid: two units to the sales' one
      drawOpenBook(p, 2, 14, 18);
      break;
    case RailIcon::Briefcase:
      p.drawRoundedRect(QRectF(6, 16, 36, 24), 4, 4);
      p.drawRoundedRect(QRectF(17, 9, 14, 7), 2, 2);
      p.drawLine(6, 26, 42, 26);
      break;
    case RailIcon::SubjectLines:
      for (int y : {12, 20, 28}) p.drawLine(8, y, 40, y);
      p.drawLine(8, 36, 28, 36);
      break;
    case RailIcon::MeetingRoom:  // a door ajar in its frame
      p.drawLine(8, 40, 40, 40);
      p.drawRect(QRectF(12, 8, 24, 32));
      p.drawPolygon(QPolygonF({QPointF(12, 8), QPointF(28, 12), QPointF(28, 40), QPointF(12, 40)}));
      // A single point: the round cap set in render makes it a dot as wide as the pen.
      p.drawPoint(QPointF(24, 26));
      break;
    case RailIcon::PersonAdd:
      p.drawEllipse(QPointF(20, 16), 7, 7);
      // Angles are in sixteenths of a degree, so this is only the upper half of the ellipse, and
      // the shoulders end at y = 39.
      p.drawArc(QRectF(6, 28, 28, 22), 0, 180 * 16);
      p.drawLine(36, 14, 36, 26);
      p.drawLine(30, 20, 42, 20);
      break;
    case RailIcon::Dashboard:
      p.drawRect(QRectF(8, 8, 14, 18));
      p.drawRect(QRectF(26, 8, 14, 10));
      p.drawRect(QRectF(8, 30, 14, 10));
      p.drawRect(QRectF(26, 22, 14, 18));
      break;
    case RailIcon::Download:
      p.drawLine(24, 8, 24, 32);
      p.drawLine(14, 22, 24, 32);
      p.drawLine(34, 22, 24, 32);
      p.drawLine(10, 40, 38, 40);
      break;
    case RailIcon::BarChart:
      p.drawLine(8, 40, 40, 40);
      p.drawRect(QRectF(11, 26, 6, 14));
      p.drawRect(QRectF(21, 12, 6, 28));
      p.drawRect(QRectF(31, 20, 6, 20));
      break;
  }
}

QPixmap render(RailIcon icon, const QColor& color) {
  return iconPicture(
      kSize,
      [&](QPainter& p) {
        p.setPen(QPen(color, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        draw(p, icon);
      },
      1.0);
}

}  // namespace

QIcon railIcon(RailIcon icon, const QColor& normal, const QColor& selected) {
  QIcon out;
  out.addPixmap(render(icon, normal), QIcon::Normal, QIcon::Off);
  out.addPixmap(render(icon, selected), QIcon::Normal, QIcon::On);
  // Active with On is given too, so a selected entry keeps its selected colour under the pointer.
  out.addPixmap(render(icon, selected), QIcon::Active, QIcon::On);
  return out;
}

}  // namespace ordavo
