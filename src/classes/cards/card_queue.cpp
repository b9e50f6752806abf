/*
 * Wraps laid-out card pages in a print job for a named queue, turning a missing queue or a
 * reported failure into a DeskError.
 */
#include "classes/cards/card_queue.h"

#include <QPageLayout>
#include <QPaintDevice>
#include <QPainter>

#include "classes/cards/card_sheet.h"
#include "classes/common/desk_error.h"
#include "classes/printing/printing.h"

namespace ordavo {

QStringList cardQueues() { return printQueues(); }

void sendCardsToQueue(const QString& queue, const CardPages& pages) {
  if (!printQueues().contains(queue)) throw DeskError("No printer named " + queue.toStdString());
  PrintJob job;
  job.queue = queue;
  job.title = QStringLiteral("Student cards");
  job.pageMm = pages.pageLayout().fullRect(QPageLayout::Millimeter).size();
  job.pages = pages.pageCount();
  // The pages are laid out from the paper's corner, at the device's own
  // resolution.
  job.paint = [&pages](QPainter& painter, int page, const QRectF&) {
    // Dots per millimetre: 600 dpi gives about 23.6, so the 210 mm of A4 span about 4961 dots.
    pages.paintPage(painter, page, painter.device()->logicalDpiX() / 25.4);
  };
  // The job's painter refers to pages, so the job must not outlive this call.
  if (const QString failure = printNow(job); !failure.isEmpty())
    throw DeskError("The cards were not printed on " + queue.toStdString(), failure.toStdString());
}

}  // namespace ordavo
