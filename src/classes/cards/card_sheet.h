// Printed student cards: a CR80 card (85.6 x 54 mm) with the center's logo,
// the student's name, stage and card id, the card id as a Code 128 barcode
// and as a QR code (libzint). The cards are laid out as pages, ten to an A4
// sheet or one to a page for a card printer, and painted onto any paged
// device: a QPdfWriter for a PDF, a printer for a queue.
#pragma once

#include <QByteArray>
#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <string>
#include <vector>

#include "classes/cards/cards.h"

class QPagedPaintDevice;
class QPainter;

namespace ordavo {

// The card's size, in millimetres.
inline constexpr double kCardWidthMm = 85.6;
inline constexpr double kCardHeightMm = 54.0;

enum class CardLayout {
  A4Sheet,     // ten cards to an A4 sheet, two across and five down, with cut lines
  CardPrinter  // one card to a page of the card's size
};

// The pages `cards` take in `layout`, ready to be painted.
class CardPages {
 public:
  CardPages(std::vector<CardFace> cards, CardLayout layout);

  // The page every page has: A4 portrait, or the card's size; no margins.
  QPageLayout pageLayout() const;
  int pageCount() const;
  const std::vector<CardFace>& cards() const { return cards_; }
  CardLayout layout() const { return layout_; }

  // Where card `i` of a page lies on it, in millimetres from its corner.
  QRectF cardRect(int indexOnPage) const;
  int cardsPerPage() const { return layout_ == CardLayout::A4Sheet ? 10 : 1; }

  // Paints page `page` (from 0) with `painter`, whose device is set to the
  // page layout and whose origin is the paper's corner. `dotsPerMm` is the
  // device's resolution.
  void paintPage(QPainter& painter, int page, double dotsPerMm) const;

  // Paints every page onto `device`, set to pageLayout() first. Throws
  // DeskError when the device cannot be painted on.
  void paintOnto(QPagedPaintDevice& device) const;

 private:
  std::vector<CardFace> cards_;
  CardLayout layout_;
};

// Paints one card into `rect` (device units), `dotsPerMm` of them to a
// millimetre.
void paintCard(QPainter& painter, const QRectF& rect, double dotsPerMm, const CardFace& card);

// Why the card id cannot be drawn as a Code 128 barcode and a QR code
// (characters the barcode cannot hold, too long), or "" when it can.
std::string cardIdRefusal(const std::string& cardId);

// The cards as a PDF, in memory.
QByteArray cardsPdf(const CardPages& pages);

// Writes the cards as the PDF `fileName` into `workDir` (replacing a file of
// that name) and returns its path. Throws DeskError, leaving nothing
// behind, when it cannot be written.
QString writeCardsPdf(const QString& workDir, const std::string& fileName, const CardPages& pages);

// The PDF's file name for a print run: "cards <run> <dd-MM-yyyy>.pdf".
std::string cardsPdfName(const PrintRun& run);

}  // namespace ordavo
