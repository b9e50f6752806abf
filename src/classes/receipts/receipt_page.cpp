/*
 * Lays a receipt out as one column of right-to-left lines and wraps it in a single-page print job.
 * linesOf decides which texts appear, layOut measures them and gives them rectangles in points,
 * and receiptJob derives the page's height from the result. The paint callback draws those same
 * rectangles later, scaled to the printer, and takes its fonts from fontFor again so that drawing
 * matches measuring.
 */
#include "classes/receipts/receipt_page.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>
#include <memory>
#include <optional>
#include <vector>

#include "generated/l10n.h"

namespace ordavo {

namespace {

// The page is laid out in points (1/72 inch) and scaled to the printer.
constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kMarginMm = 3.0;
// The least space, in points, between a label and a value sharing a line.
constexpr double kGap = 6.0;

QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

enum class Look { Heading, Title, Mark, Row, Strong, Rule, Small };

// An empty value marks a lone text across the full width; both layOut and the paint callback
// branch on that.
struct Line {
  Look look;
  QString label;
  QString value;  // a row's value; a heading's text is its label
};

// Sizes are in pixels because one layout unit is one point and the painter is scaled afterwards. A
// size in points would be enlarged by the printer's resolution a second time.
QFont fontFor(const QString& family, Look look) {
  QFont f(family);
  f.setStyleStrategy(QFont::PreferAntialias);
  switch (look) {
    case Look::Heading: f.setPixelSize(13); f.setBold(true); break;
    case Look::Title: f.setPixelSize(11); f.setBold(true); break;
    case Look::Mark: f.setPixelSize(16); f.setBold(true); break;
    case Look::Strong: f.setPixelSize(11); f.setBold(true); break;
    case Look::Small: f.setPixelSize(8); break;
    default: f.setPixelSize(9); break;
  }
  return f;
}

// Gives the receipt's texts from top to bottom, with rules between the blocks. A private lesson
// shows no student, card or owed amount.
std::vector<Line> linesOf(const Receipt& r, bool copy) {
  const std::optional<S> loaded = S::maybeCurrent();
  const S s = loaded ? *loaded : S::load(kAppLocale);
  const QString money = QStringLiteral(" ") + q(s.receiptCurrency());
  std::vector<Line> lines;
  if (!r.branch.empty()) lines.push_back({Look::Heading, q(r.branch), {}});
  lines.push_back({Look::Title, q(isRefund(r.kind) ? s.receiptRefund() : s.receipt()), {}});
  if (copy) lines.push_back({Look::Mark, q(s.receiptCopy()), {}});
  lines.push_back({Look::Rule, {}, {}});
  // Drops a row whose value is empty, since layOut would otherwise take its label for a lone text.
  // Lines meant to have no value are pushed directly instead.
  auto row = [&](std::string_view label, const std::string& value, Look look = Look::Row) {
    if (!value.empty()) lines.push_back({look, q(label), q(value)});
  };
  row(s.receiptNumber(), std::to_string(r.number), Look::Strong);
  row(s.receiptDate(), r.date);
  row(s.receiptTime(), r.time);
  row(s.receiptDesk(), r.user);
  if (r.kind != ReceiptKind::PrivateLesson) {
    row(s.receiptStudent(), r.studentName);
    row(s.receiptCard(), r.cardId);
  }
  lines.push_back({Look::Rule, {}, {}});
  switch (r.kind) {
    case ReceiptKind::Attendance:
    case ReceiptKind::GiveBack: row(s.receiptRoom(), r.item); break;
    case ReceiptKind::PrivateLesson:
      lines.push_back({Look::Row, q(s.receiptPrivate()), {}});
      row(s.receiptCount(), r.count);
      break;
    case ReceiptKind::BookSale:
    case ReceiptKind::BookReturn: row(s.receiptBook(), r.title); break;
    case ReceiptKind::CodeSale:
    case ReceiptKind::CodeReturn: row(s.receiptCode(), r.title); break;
  }
  row(s.receiptTeacher(), r.teacher);
  row(s.receiptStage(), r.stage);
  row(s.receiptNote(), r.note);
  lines.push_back({Look::Rule, {}, {}});
  // An empty amount prints as 0, so this row appears on each receipt.
  row(isRefund(r.kind) ? s.receiptRefunded() : s.receiptAmount(), (r.amount.empty() ? "0" : r.amount) + money.toStdString(),
      Look::Strong);
  // Emptiness is tested before the currency is added, because with it the value is never empty and
  // row would not drop it.
  if (!r.deferred.empty()) row(s.receiptDeferred(), r.deferred + money.toStdString());
  if (r.refunds != 0) row(s.receiptRefunds(), std::to_string(r.refunds));
  if (r.kind != ReceiptKind::PrivateLesson && !r.owed.empty())
    row(s.receiptOwed(), r.owed + money.toStdString(), Look::Strong);
  lines.push_back({Look::Rule, {}, {}});
  lines.push_back({Look::Small, q(s.receiptThanks()), {}});
  return lines;
}

// Alignments are on the page as it lies (a right-to-left paragraph would
// mirror them otherwise).
QTextOption rightToLeft(Qt::Alignment align, bool wrap) {
  QTextOption o(align | Qt::AlignAbsolute);
  o.setTextDirection(Qt::RightToLeft);
  o.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  return o;
}

// Where each line goes, in points from the page's top; the layout's height.
struct Placed {
  // For a lone text or a rule, valueAt stays an empty rectangle.
  Line line;
  QRectF labelAt;
  QRectF valueAt;
};

struct Layout {
  std::vector<Placed> placed;
  double width = 0;
  double height = 0;
};

// The rectangle is far taller than any receipt text, so the width alone decides where the text
// wraps and the result is its natural height.
double heightOf(const QFont& font, const QString& text, double width) {
  const QFontMetricsF m(font);
  return m.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text).height();
}

// Walks down the page with y as the top of the next line. Paper 80 mm wide gives a width of about
// 226.8 points, a margin of 8.5 and an inner width of 209.8.
Layout layOut(const std::vector<Line>& lines, const QString& family, int paperMm) {
  Layout l;
  l.width = paperMm * kPointsPerMm;
  const double margin = kMarginMm * kPointsPerMm;
  const double inner = l.width - 2 * margin;
  double y = margin;
  for (const Line& line : lines) {
    const QFont font = fontFor(family, line.look);
    Placed p{line, {}, {}};
    if (line.look == Look::Rule) {
      // The rule is a thin filled bar, 0.6 points high, set 3 points down in a band of 7.
      p.labelAt = QRectF(margin, y + 3, inner, 0.6);
      y += 7;
    } else if (line.value.isEmpty()) {
      const double h = heightOf(font, line.label, inner);
      p.labelAt = QRectF(margin, y, inner, h);
      y += h + 2;
    } else {
      // The label at the right, its value at the left; a value too long for
      // the rest of the line goes below it.
      const QFontMetricsF m(font);
      // With room to spare: the printer's glyphs are not hinted as the
      // measuring ones are.
      const double labelWidth = m.horizontalAdvance(line.label) * 1.05 + 2;
      const double valueWidth = m.horizontalAdvance(line.value) * 1.05 + 2;
      const double h = m.height();
      p.labelAt = QRectF(margin + inner - labelWidth, y, labelWidth, h);
      // With an inner width of 209.8, a label of 40 and a value of 100 need 146 and share the
      // line; a value of 170 needs 216 and goes below.
      if (labelWidth + kGap + valueWidth <= inner) {
        p.valueAt = QRectF(margin, y, inner - labelWidth - kGap, h);
        y += h + 1.5;
      } else {
        const double below = heightOf(font, line.value, inner);
        p.valueAt = QRectF(margin, y + h, inner, below);
        y += h + below + 1.5;
      }
    }
    l.placed.push_back(std::move(p));
  }
  l.height = y + margin;
  return l;
}

}  // namespace

// The layout is made here, on the calling thread, because the page's height must be known before
// the job exists. The callback shares ownership of it, so it outlives this call and any copy of
// the job.
PrintJob receiptJob(const Receipt& receipt, bool copy, const QString& queue, int paperMm, const QString& family) {
  auto layout = std::make_shared<const Layout>(layOut(linesOf(receipt, copy), family, paperMm));
  PrintJob job;
  job.queue = queue;
  job.title = QStringLiteral("Receipt %1").arg(receipt.number);
  job.pageMm = QSizeF(paperMm, layout->height / kPointsPerMm);
  job.pages = 1;
  job.paint = [layout, family](QPainter& painter, int, const QRectF& area) {
    painter.save();
    // Both axes use the width's ratio, which keeps the letters' proportions even if the height was
    // rounded. At 1200 units per inch the factor is about 1200 / 72, or 16.7.
    painter.scale(area.width() / layout->width, area.width() / layout->width);
    painter.setPen(Qt::black);
    for (const Placed& p : layout->placed) {
      const QFont font = fontFor(family, p.line.look);
      painter.setFont(font);
      if (p.line.look == Look::Rule) {
        painter.fillRect(p.labelAt, Qt::black);
      } else if (p.line.value.isEmpty()) {
        const bool centred = p.line.look == Look::Heading || p.line.look == Look::Title ||
                             p.line.look == Look::Mark || p.line.look == Look::Small;
        // Frames the middle third of the line: a third of the width is taken off at either side.
        if (p.line.look == Look::Mark) painter.drawRect(p.labelAt.adjusted(p.labelAt.width() / 3, 0, -p.labelAt.width() / 3, 0));
        painter.drawText(p.labelAt, p.line.label, rightToLeft(centred ? Qt::AlignHCenter : Qt::AlignRight, true));
      } else {
        // Recovers layOut's choice from the rectangles: a value on its own line is wrapped and set
        // right under its label, one beside the label is set left and unwrapped.
        const bool below = p.valueAt.top() > p.labelAt.top();
        painter.drawText(p.labelAt, p.line.label, rightToLeft(Qt::AlignRight, false));
        painter.drawText(p.valueAt, p.line.value, rightToLeft(below ? Qt::AlignRight : Qt::AlignLeft, below));
      }
    }
    painter.restore();
  };
  return job;
}

}  // namespace ordavo
