/*
 * Turns a table of numbers into a painted chart. setTable stores the table and schedules a
 * repaint; paintEvent then draws the title, the summary and either the bars or the table's `empty`
 * text. The scale, tick width and plot area are worked out afresh from the stored table and not
 * cached, so a resize needs no extra step. rowRect repeats the geometry of paintEvent for outside
 * callers, so the two must change together. Positions are computed left to right and mirrored
 * last.
 */
#include "widgets/bar_chart.h"

#include <QPainter>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "widgets/palette.h"

namespace ordavo {

namespace {

constexpr int kPad = 8;

QFont sized(const QFont& base, int pixels, bool bold) {
  QFont f = base;
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

// A step of 1, 2 or 5 times a power of ten, near `rough`.
double niceStep(double rough) {
  if (rough <= 0) return 1;
  // The power of ten at or below `rough`: 30 gives 10, the candidates 10, 20 and 50, and the
  // answer 50; 70 passes them all and gives 100. Rounding up rather than down keeps the number of
  // ticks small.
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (double m : {1.0, 2.0, 5.0}) {
    if (rough <= m * power) return m * power;
  }
  return 10 * power;
}

QString tickText(double v) {
  return std::fabs(v) >= 1000 && std::fmod(v, 1000) == 0 ? QString::number(v / 1000) + QStringLiteral("k")
                                                         : QString::number(v);
}

// The scale of the bars: from the lowest tick to the highest, zero among them.
struct Scale {
  double lo = 0, hi = 1, step = 1;
  double at(double v) const { return (v - lo) / (hi - lo); }
};

// Starting both ends at zero keeps zero on the scale whatever the signs of the bars. Bars of -30
// and 90 span 120, so the step is niceStep(30) = 50 and the scale runs from -50 to 100.
Scale scaleOf(const QList<ChartTable::Row>& rows) {
  double lo = 0, hi = 0;
  for (const auto& r : rows) {
    lo = std::min(lo, r.bar);
    hi = std::max(hi, r.bar);
  }
  // With no rows, or all bars zero, the span would be zero and Scale::at would divide by it.
  if (hi == lo) hi = lo + 1;
  Scale s;
  s.step = niceStep((hi - lo) / 4);
  s.lo = std::floor(lo / s.step) * s.step;
  s.hi = std::ceil(hi / s.step) * s.step;
  if (s.hi == s.lo) s.hi = s.lo + s.step;
  return s;
}

// The width of the tick texts beside upright bars.
int axisWidthOf(const Scale& scale, const QFontMetrics& fm) {
  int width = 0;
  // The half step of slack keeps the top tick when repeated addition lands slightly above `hi`.
  // The tick loop in paintEvent uses the same bound, so the width covers the texts drawn there.
  for (double t = scale.lo; t <= scale.hi + scale.step / 2; t += scale.step) {
    width = std::max(width, fm.horizontalAdvance(tickText(t)));
  }
  return width + 6;
}

QString noteOf(const ChartTable::Row& r) {
  if (!r.note.isEmpty()) return r.note;
  return r.values.isEmpty() ? QString() : r.values.first();
}

QString shortOf(const ChartTable::Row& r) { return r.shortLabel.isEmpty() ? r.label : r.shortLabel; }

}  // namespace

BarChart::BarChart(Bars bars, QWidget* parent) : QWidget(parent), bars_(bars) {
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void BarChart::setTable(ChartTable table) {
  table_ = std::move(table);
  setAccessibleName(table_.title);
  setAccessibleDescription(table_.summary);
  // Sent after table_ is replaced, so a slot that reads table() or rowRect() gets the new rows.
  emit tableChanged();
  update();
}

bool BarChart::hasBars() const {
  return std::any_of(table_.rows.begin(), table_.rows.end(), [](const ChartTable::Row& r) { return r.bar != 0; });
}

// Measures the same two fonts and gaps that paintEvent uses for the title and summary; a change to
// one alone would let the text run into the bars.
QRect BarChart::plotArea() const {
  const QFontMetrics title(sized(font(), 17, true));
  const QFontMetrics summary(sized(font(), 14, true));
  int top = kPad + title.height() + 2;
  if (!table_.summary.isEmpty()) top += summary.height() + 2;
  return QRect(kPad, top + 4, width() - 2 * kPad, height() - top - 4 - kPad);
}

QRect BarChart::rowRect(int row) const {
  const int n = int(table_.rows.size());
  // This also rejects any row of an empty table, so `n` is not zero in the divisions below.
  if (row < 0 || row >= n) return {};
  const QRect plot = plotArea();
  QRect r;
  if (bars_ == Bars::Upright) {
    const int axis = axisWidthOf(scaleOf(table_.rows), QFontMetrics(sized(font(), 12, false)));
    // Kept fractional, since whole slots would leave a gap at the end: 200 pixels for 30 bars
    // would lose 20.
    const double slot = double(plot.width() - axis) / n;
    r = QRect(int(plot.left() + axis + row * slot), plot.top(), std::max(1, int(slot)), plot.height());
  } else {
    const int rowHeight = std::min(28, plot.height() / n);
    r = QRect(plot.left(), plot.top() + row * rowHeight, plot.width(), rowHeight);
  }
  return QStyle::visualRect(layoutDirection(), rect(), r);
}

void BarChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Qt::LayoutDirection dir = layoutDirection();
  auto place = [&](const QRect& r) { return QStyle::visualRect(dir, rect(), r); };
  auto align = [&](Qt::Alignment a) { return QStyle::visualAlignment(dir, a); };

  // The keys on a chart (for a reader to walk its table) show as a frame.
  if (hasFocus()) {
    p.setPen(QPen(kAccent, 2));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
  }
  const QFont titleFont = sized(font(), 17, true);
  const QFont summaryFont = sized(font(), 14, true);
  const QFont small = sized(font(), 12, false);
  int y = kPad;
  p.setFont(titleFont);
  p.setPen(kBrand);
  const int titleHeight = QFontMetrics(titleFont).height();
  p.drawText(QRect(kPad, y, width() - 2 * kPad, titleHeight), Qt::AlignHCenter | Qt::AlignVCenter,
             table_.title);
  y += titleHeight + 2;
  if (!table_.summary.isEmpty()) {
    p.setFont(summaryFont);
    p.setPen(kDeepGreen);
    const int h = QFontMetrics(summaryFont).height();
    p.drawText(QRect(kPad, y, width() - 2 * kPad, h), Qt::AlignHCenter | Qt::AlignVCenter, table_.summary);
  }

  const QRect plot = plotArea();
  p.setFont(small);
  const QFontMetrics fm(small);
  // Returning here also covers an empty table, so `n` is above zero in the divisions that follow.
  if (!hasBars()) {
    p.setPen(kGrey);
    p.drawText(plot, Qt::AlignCenter | Qt::TextWordWrap, table_.empty);
    return;
  }
  const Scale scale = scaleOf(table_.rows);
  const int n = int(table_.rows.size());
  const QColor gridColour(0xE0, 0xE0, 0xE0);

  if (bars_ == Bars::Upright) {
    const int axisWidth = axisWidthOf(scale, fm);
    const int labelHeight = fm.height() + 2;
    // One text line is kept free above the bars for the note of the tallest one, and a label line
    // below them.
    const QRect bars(plot.left() + axisWidth, plot.top() + fm.height(), plot.width() - axisWidth,
                     plot.height() - labelHeight - fm.height());
    // Pixel rows grow downwards, so the share is taken off the bottom: on a scale from -50 to 100,
    // zero lies a third of the way up.
    auto yOf = [&](double v) { return bars.bottom() - scale.at(v) * bars.height(); };
    for (double t = scale.lo; t <= scale.hi + scale.step / 2; t += scale.step) {
      const int ty = int(std::round(yOf(t)));
      p.setPen(QPen(t == 0 ? kGrey : gridColour, 1));
      p.drawLine(place(QRect(bars.left(), ty, bars.width(), 1)).topLeft(),
                 place(QRect(bars.left(), ty, bars.width(), 1)).topRight());
      p.setPen(kGrey);
      p.drawText(place(QRect(plot.left(), ty - fm.height() / 2, axisWidth - 4, fm.height())),
                 align(Qt::AlignRight | Qt::AlignVCenter), tickText(t));
    }
    const double slot = double(bars.width()) / n;
    int widest = 0;
    for (const auto& r : table_.rows) widest = std::max(widest, fm.horizontalAdvance(shortOf(r)));
    // Labels wider than a slot are thinned out: a widest text of 40 in slots of 20 gives ceil(46 /
    // 20) = 3, so every third bar is labelled.
    const int every = std::max(1, int(std::ceil((widest + 6) / slot)));
    for (int i = 0; i < n; ++i) {
      const auto& r = table_.rows[i];
      const double x = bars.left() + i * slot;
      const double top = yOf(std::max(0.0, r.bar)), bottom = yOf(std::min(0.0, r.bar));
      const QRect bar(int(x + slot * 0.15), int(top), std::max(1, int(slot * 0.7)), std::max(1, int(bottom - top)));
      if (r.bar != 0) p.fillRect(place(bar), r.bar < 0 ? kRed : kBrand);
      const QString note = noteOf(r);
      if (r.bar != 0 && fm.horizontalAdvance(note) <= slot) {
        p.setPen(kDarkBlue);
        const int ny = r.bar < 0 ? bar.bottom() + 1 : bar.top() - fm.height();
        p.drawText(place(QRect(int(x), ny, int(slot), fm.height())), Qt::AlignCenter, note);
      }
      // Labelled from the last bar back, so the latest (today) always is.
      if ((n - 1 - i) % every == 0) {
        p.setPen(Qt::black);
        p.drawText(place(QRect(int(x + slot / 2) - widest, bars.bottom() + 2, 2 * widest, labelHeight)),
                   Qt::AlignHCenter | Qt::AlignTop, shortOf(r));
      }
    }
    return;
  }

  // Across: the label, the bar, what it stands for.
  int labelWidth = 0, noteWidth = 0;
  for (const auto& r : table_.rows) {
    labelWidth = std::max(labelWidth, fm.horizontalAdvance(shortOf(r)));
    noteWidth = std::max(noteWidth, fm.horizontalAdvance(noteOf(r)));
  }
  // The caps leave the bars about 4/15 of the plot or more: at 300 pixels, labels take up to 120
  // and notes up to 100, and 80 remain. Longer labels are elided below.
  labelWidth = std::min(labelWidth + 8, plot.width() * 2 / 5);
  noteWidth = std::min(noteWidth + 8, plot.width() / 3);
  const int barsLeft = plot.left() + labelWidth, barsWidth = std::max(10, plot.width() - labelWidth - noteWidth);
  auto xOf = [&](double v) { return barsLeft + scale.at(v) * barsWidth; };
  const int zero = int(std::round(xOf(0)));
  p.setPen(QPen(kGrey, 1));
  const QRect zeroLine = place(QRect(zero, plot.top(), 1, std::min(plot.height(), n * std::min(28, plot.height() / n))));
  p.drawLine(zeroLine.topLeft(), zeroLine.bottomLeft());
  for (int i = 0; i < n; ++i) {
    const auto& r = table_.rows[i];
    const int rowHeight = std::min(28, plot.height() / n);
    const int ry = plot.top() + i * rowHeight;
    p.setPen(Qt::black);
    p.drawText(place(QRect(plot.left(), ry, labelWidth - 6, rowHeight)), align(Qt::AlignRight | Qt::AlignVCenter),
               fm.elidedText(shortOf(r), Qt::ElideRight, labelWidth - 6));
    const int from = int(std::round(xOf(std::min(0.0, r.bar)))), to = int(std::round(xOf(std::max(0.0, r.bar))));
    const QRect bar(from, ry + rowHeight / 5, std::max(1, to - from), rowHeight * 3 / 5);
    if (r.bar != 0) p.fillRect(place(bar), r.bar < 0 ? kRed : kBrand);
    p.setPen(kDarkBlue);
    // A negative bar lies before the zero line, so its note goes on the free side, just after
    // zero.
    const int noteX = r.bar < 0 ? zero + 4 : to + 4;
    p.drawText(place(QRect(noteX, ry, plot.right() - noteX, rowHeight)), align(Qt::AlignLeft | Qt::AlignVCenter),
               fm.elidedText(noteOf(r), Qt::ElideRight, plot.right() - noteX));
  }
}

}  // namespace ordavo
