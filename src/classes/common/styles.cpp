/*
 * Turns colours, weights and sizes into a Qt font with its colour, or into style sheet text for
 * widgets; nothing is kept between calls.
 */
#include "classes/common/styles.h"

namespace ordavo {

QString TextStyle::css() const {
  // A font sized in points reports a pixel size of -1, so its point size is rounded and written as
  // px instead.
  return QStringLiteral("color: %1; font-size: %2px; font-weight: %3;")
      .arg(color.name(QColor::HexArgb))
      .arg(font.pixelSize() > 0 ? font.pixelSize() : qRound(font.pointSizeF()))
      .arg(font.weight() >= QFont::Bold ? 700 : 400);
}

TextStyle Styles::style(const QColor& color, bool bold, double size) const {
  QFont font;
  font.setPixelSize(qRound(size));
  font.setWeight(bold ? QFont::Bold : QFont::Normal);
  return {color, font};
}

QString Styles::buttonStyle(const QColor& background, const QColor& overlay, double radius,
                            const QColor& bordersidecolor) const {
  // The overlay is laid over the background: blend it at a light opacity.
  const QString bg = background.name(QColor::HexArgb);
  QColor over = overlay;
  over.setAlphaF(0.25);
  // The arguments go in by marker number: two fill %1 and %2, the radius %3, the last two %4 and
  // %5. The hover colour is three parts background to one part overlay, so channels of 0 and 1.0
  // mix to 0.25.
  return QStringLiteral(
             "QPushButton { background-color: %1; border: 3px solid %2; border-radius: %3px; "
             "padding: 6px 18px; }"
             "QPushButton:hover { background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
             "stop:0 %4, stop:1 %4); border: 3px solid %2; }"
             "QPushButton:pressed { background-color: %5; }")
      .arg(bg, bordersidecolor.name(QColor::HexArgb))
      .arg(radius)
      .arg(QColor::fromRgbF(background.redF() * 0.75 + over.redF() * 0.25,
                            background.greenF() * 0.75 + over.greenF() * 0.25,
                            background.blueF() * 0.75 + over.blueF() * 0.25)
               .name(),
           overlay.darker(120).name());
}

}  // namespace ordavo
