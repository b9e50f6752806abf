// The two style helpers every screen uses: text styles and button styles.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

namespace ordavo {

struct TextStyle {
  QColor color;
  QFont font;
  // A style sheet fragment for widgets that take one.
  QString css() const;
};

class Styles {
 public:
  // Weight 700 when bold, else 400.
  TextStyle style(const QColor& color, bool bold, double size) const;
  // A style sheet for a push button: the background, the overlay colour under
  // the pointer and while pressed, rounded corners of `radius` and a border
  // line of width 3 in `bordersidecolor`.
  QString buttonStyle(const QColor& background, const QColor& overlay, double radius,
                      const QColor& bordersidecolor = Qt::white) const;
};

}  // namespace ordavo
