#include "classes/cards/card_sheet.h"

#include <zint.h>

#include <QBuffer>
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QMutex>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextLayout>
#include <algorithm>
#include <memory>
#include <optional>

#include "classes/files/report_files.h"
#include "generated/stages.h"

namespace ordavo {

namespace {

// The card's colours: the brand's indigo band, its blue line, and ink.
const QColor kBand = QColor::fromRgb(0x3F, 0x38, 0xA2);
const QColor kLine = QColor::fromRgb(0x12, 0xB4, 0xFF);
const QColor kInk = QColor::fromRgb(0x1A, 0x1A, 0x2E);
const QColor kSoftInk = QColor::fromRgb(0x4A, 0x46, 0x80);
const QColor kCutLine = QColor::fromRgb(0xC8, 0xC8, 0xC8);

// The A4 sheet: two cards across, five down, with the gaps between them.
constexpr double kA4WidthMm = 210.0;
constexpr double kA4HeightMm = 297.0;
constexpr int kAcross = 2;
constexpr int kDown = 5;
constexpr double kGapAcrossMm = 4.0;
constexpr double kGapDownMm = 2.0;
constexpr double kCornerMm = 3.2;

QString q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The bundled Arabic font's family, loaded once; "" when it cannot be.
QString arabicFamily() {
  static QMutex mutex;
  static std::optional<QString> family;
  QMutexLocker lock(&mutex);
  if (!family) {
    const int id = QFontDatabase::addApplicationFont(
        QStringLiteral(":/assets/fonts/Noto_Sans_Arabic/static/NotoSansArabic-Regular.ttf"));
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    family = families.isEmpty() ? QString() : families.first();
  }
  return *family;
}

QFont cardFont(double px, bool bold) {
  QFont f;
  QStringList families{QStringLiteral("DejaVu Sans")};
  if (const QString arabic = arabicFamily(); !arabic.isEmpty()) families.prepend(arabic);
  f.setFamilies(families);
  f.setPixelSize(std::max(1, static_cast<int>(px + 0.5)));
  f.setBold(bold);
  return f;
}

const QImage& logoImage() {
  static const QImage logo(QStringLiteral(":/assets/velmora.jpg"));
  return logo;
}

// A text laid out by Qt's text layout in a box: as large as `maxPx`, on one
// line while that fits down to `minPx`, else wrapped onto the lines the box
// holds. Never cut short: an Arabic text reads whole, right to left, set
// against the box's right edge, others against its left, unless `align`
// says otherwise.
struct FittedText {
  QString text;
  double maxPx;
  double minPx;
  bool bold;
  QColor color;
  Qt::Alignment align = {};
};

bool layOut(QTextLayout& layout, double width, int maxLines, double& height) {
  layout.beginLayout();
  height = 0;
  int lines = 0;
  bool fits = true;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    line.setPosition(QPointF(0, height));
    height += line.height();
    if (line.naturalTextWidth() > width + 0.5) fits = false;
    ++lines;
  }
  layout.endLayout();
  return fits && lines <= maxLines;
}

void drawFitted(QPainter& p, const QRectF& box, const FittedText& t) {
  const bool rtl = t.text.isRightToLeft();
  QTextOption option;
  option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
  option.setAlignment((t.align ? t.align : rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
  option.setWrapMode(QTextOption::WordWrap);
  std::unique_ptr<QTextLayout> chosen;
  double height = 0;
  // One line as large as fits, then two, then as many as it takes.
  for (int maxLines : {1, 2, 1000}) {
    for (double px = t.maxPx; px >= t.minPx * 0.999; px *= 0.94) {
      auto layout = std::make_unique<QTextLayout>(t.text, cardFont(px, t.bold), p.device());
      layout->setTextOption(option);
      const bool fits = layOut(*layout, box.width(), maxLines, height);
      if ((fits && height <= box.height() + 0.5) || (maxLines == 1000 && px * 0.94 < t.minPx)) {
        chosen = std::move(layout);
        break;
      }
    }
    if (chosen) break;
  }
  if (!chosen) return;
  p.save();
  p.setPen(t.color);
  chosen->draw(&p, QPointF(box.left(), box.top() + std::max(0.0, (box.height() - height) / 2)));
  p.restore();
}

// A symbol as libzint lays it out: its dark modules, in its own units.
struct Symbol {
  std::vector<QRectF> dark;
  QSizeF size;
  int modules = 0;  // across
  std::string error;
};

Symbol encode(int symbology, const std::string& data) {
  std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)> s(ZBarcode_Create(), ZBarcode_Delete);
  Symbol out;
  if (!s) {
    out.error = "the barcode library is out of memory";
    return out;
  }
  s->symbology = symbology;
  s->input_mode = UNICODE_MODE;
  s->show_hrt = 0;
  s->output_options |= BARCODE_NO_QUIET_ZONES;  // the card's white margins are the quiet zones
  if (symbology == BARCODE_QRCODE) s->option_1 = 2;  // error correction M
  const int result = ZBarcode_Encode_and_Buffer_Vector(s.get(), reinterpret_cast<const unsigned char*>(data.data()),
                                                       static_cast<int>(data.size()), 0);
  if (result >= ZINT_ERROR || !s->vector) {
    out.error = s->errtxt;
    return out;
  }
  for (const zint_vector_rect* r = s->vector->rectangles; r; r = r->next) {
    out.dark.emplace_back(r->x, r->y, r->width, r->height);
  }
  out.size = QSizeF(s->vector->width, s->vector->height);
  out.modules = s->width;
  return out;
}

// Paints `symbol` stretched into `target`.
void paintSymbol(QPainter& p, const Symbol& symbol, const QRectF& target) {
  if (symbol.size.isEmpty()) return;
  const double sx = target.width() / symbol.size.width();
  const double sy = target.height() / symbol.size.height();
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  for (const QRectF& r : symbol.dark) {
    p.drawRect(QRectF(target.left() + r.x() * sx, target.top() + r.y() * sy, r.width() * sx, r.height() * sy));
  }
  p.restore();
}

// The stage as the card shows it: a known stage in the desk's language.
QString stageShown(const std::string& stage) {
  if (S::maybeCurrent()) {
    if (const auto known = stageByDisplayText(stage)) return q(std::string(known->text()));
  }
  return q(stage);
}

}  // namespace

std::string cardIdRefusal(const std::string& cardId) {
  if (cardId.empty()) return "A card needs a card id";
  for (int symbology : {BARCODE_CODE128, BARCODE_QRCODE}) {
    const Symbol s = encode(symbology, cardId);
    if (!s.error.empty()) return "The card id " + cardId + " cannot be printed as a barcode (" + s.error + ")";
  }
  return {};
}

void paintCard(QPainter& p, const QRectF& rect, double dotsPerMm, const CardFace& card) {
  auto mm = [&](double x, double y, double w, double h) {
    return QRectF(rect.left() + x * dotsPerMm, rect.top() + y * dotsPerMm, w * dotsPerMm, h * dotsPerMm);
  };
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath outline;
  outline.addRoundedRect(rect, kCornerMm * dotsPerMm, kCornerMm * dotsPerMm);
  p.setClipPath(outline);
  p.fillRect(rect, Qt::white);

  // The band: the logo in a white disc, "Student Card" in both languages.
  const double band = 12.0;
  p.fillRect(mm(0, 0, kCardWidthMm, band), kBand);
  p.fillRect(mm(0, band, kCardWidthMm, 0.7), kLine);
  const QRectF disc = mm(2.5, 1.5, 9, 9);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(disc);
  if (!logoImage().isNull()) {
    p.save();
    QPainterPath round;
    const QRectF inner = disc.adjusted(0.5 * dotsPerMm, 0.5 * dotsPerMm, -0.5 * dotsPerMm, -0.5 * dotsPerMm);
    round.addEllipse(inner);
    p.setClipPath(round, Qt::IntersectClip);
    const QImage& logo = logoImage();
    const QSizeF cover = QSizeF(logo.size()).scaled(inner.size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(inner.center().x() - cover.width() / 2, inner.center().y() - cover.height() / 2,
                       cover.width(), cover.height()),
                logo);
    p.restore();
  }
  drawFitted(p, mm(13.5, 2, 30, 8), {QStringLiteral("Student Card"), 3.6 * dotsPerMm, 2.4 * dotsPerMm, true, Qt::white});
  drawFitted(p, mm(45, 2, 37.6, 8),
             {QString::fromUtf8("\u0628\u0637\u0627\u0642\u0629 \u0637\u0627\u0644\u0628"), 4.2 * dotsPerMm,
              2.6 * dotsPerMm, true, Qt::white});

  // The name, whole, and under it the stage, set to the side the name reads
  // from, beside the QR code.
  const QString name = q(card.name);
  const Qt::Alignment side = name.isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft;
  drawFitted(p, mm(4, 13.5, 57, 11.5), {name, 5.6 * dotsPerMm, 2.8 * dotsPerMm, true, kInk, side});
  drawFitted(p, mm(4, 24.6, 57, 7.4), {stageShown(card.stage), 3.6 * dotsPerMm, 2.4 * dotsPerMm, false, kSoftInk, side});

  // The QR code, with white all round it for its quiet zone.
  const Symbol qr = encode(BARCODE_QRCODE, card.cardId);
  paintSymbol(p, qr, mm(63.6, 15, 19, 19));

  // The Code 128 barcode, as wide as a scanner likes it and no wider than
  // its room, its quiet zones inside the card's white; the card id under it.
  const Symbol bars = encode(BARCODE_CODE128, card.cardId);
  if (bars.modules > 0) {
    const double room = 57.0;
    const double module = std::min(0.42, room / (bars.modules + 20));
    const double width = module * bars.modules;
    paintSymbol(p, bars, mm(4 + (room - width) / 2, 33, width, 12.8));
  }
  drawFitted(p, mm(4, 46.1, 57, 5.6), {q(card.cardId), 3.8 * dotsPerMm, 2.4 * dotsPerMm, true, kInk, Qt::AlignHCenter});
  p.fillRect(mm(0, kCardHeightMm - 1.2, kCardWidthMm, 1.2), kBand);
  p.restore();
}

CardPages::CardPages(std::vector<CardFace> cards, CardLayout layout) : cards_(std::move(cards)), layout_(layout) {}

QPageLayout CardPages::pageLayout() const {
  const QPageSize size = layout_ == CardLayout::A4Sheet
                             ? QPageSize(QPageSize::A4)
                             : QPageSize(QSizeF(kCardWidthMm, kCardHeightMm), QPageSize::Millimeter,
                                         QStringLiteral("CR80"), QPageSize::ExactMatch);
  // The card's page is given as wide as it is, so it stands upright.
  return QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

int CardPages::pageCount() const {
  const int n = static_cast<int>(cards_.size());
  return std::max(1, (n + cardsPerPage() - 1) / cardsPerPage());
}

QRectF CardPages::cardRect(int indexOnPage) const {
  if (layout_ == CardLayout::CardPrinter) return {0, 0, kCardWidthMm, kCardHeightMm};
  const double left = (kA4WidthMm - kAcross * kCardWidthMm - (kAcross - 1) * kGapAcrossMm) / 2;
  const double top = (kA4HeightMm - kDown * kCardHeightMm - (kDown - 1) * kGapDownMm) / 2;
  const int column = indexOnPage % kAcross;
  const int row = indexOnPage / kAcross;
  return {left + column * (kCardWidthMm + kGapAcrossMm), top + row * (kCardHeightMm + kGapDownMm), kCardWidthMm,
          kCardHeightMm};
}

void CardPages::paintPage(QPainter& p, int page, double dotsPerMm) const {
  const int first = page * cardsPerPage();
  const int last = std::min<int>(static_cast<int>(cards_.size()), first + cardsPerPage());
  for (int i = first; i < last; ++i) {
    const QRectF at = cardRect(i - first);
    const QRectF rect(at.left() * dotsPerMm, at.top() * dotsPerMm, at.width() * dotsPerMm, at.height() * dotsPerMm);
    paintCard(p, rect, dotsPerMm, cards_[static_cast<std::size_t>(i)]);
    if (layout_ == CardLayout::A4Sheet) {
      // Where the sheet is cut.
      p.save();
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(kCutLine, 0.2 * dotsPerMm));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(rect, kCornerMm * dotsPerMm, kCornerMm * dotsPerMm);
      p.restore();
    }
  }
}

void CardPages::paintOnto(QPagedPaintDevice& device) const {
  device.setPageLayout(pageLayout());
  QPainter p;
  if (!p.begin(&device)) throw DeskError("The cards cannot be printed", "the page cannot be painted on");
  const double dotsPerMm = device.logicalDpiX() / 25.4;
  for (int page = 0; page < pageCount(); ++page) {
    if (page > 0 && !device.newPage()) {
      p.end();
      throw DeskError("The cards cannot be printed", "no new page");
    }
    paintPage(p, page, dotsPerMm);
  }
  if (!p.end()) throw DeskError("The cards cannot be printed", "the pages were not finished");
}

QByteArray cardsPdf(const CardPages& pages) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter pdf(&buffer);
    pdf.setResolution(1200);
    pdf.setTitle(QStringLiteral("Student cards"));
    pdf.setCreator(QStringLiteral("Ordavo"));
    pages.paintOnto(pdf);
  }
  return bytes;
}

QString writeCardsPdf(const QString& workDir, const std::string& fileName, const CardPages& pages) {
  const QByteArray bytes = cardsPdf(pages);
  return writeIntoFolder(workDir, fileName, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

std::string cardsPdfName(const PrintRun& run) {
  const std::string date = run.at.substr(0, run.at.find(' '));
  return "cards " + std::to_string(run.number) + " " + date + ".pdf";
}

}  // namespace ordavo
