/*
 * Turns a painting callback into a PDF and submits it to a print queue. printLater passes the job
 * to printNow in the background, and printNow has composeInto write the pages into a scratch
 * folder before CUPS gets the file. Failures travel back as a text, and an empty one means
 * success.
 */
#include "classes/printing/printing.h"

#include <cups/cups.h>

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <utility>

#include "classes/common/background.h"

namespace ordavo {

QStringList printQueues() {
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  QStringList names;
  for (int i = 0; i < count; ++i) {
    const QString name = QString::fromUtf8(dests[i].name);
    // A destination with an instance is a saved option set of a queue, so keeping it would list
    // the same queue name twice.
    if (dests[i].instance) continue;
    if (dests[i].is_default) {
      names.prepend(name);
    } else {
      names.append(name);
    }
  }
  cupsFreeDests(count, dests);
  return names;
}

QString composeInto(const PrintJob& job, const QString& path) {
  if (!job.paint || job.pages < 1 || job.pageMm.isEmpty()) return QStringLiteral("nothing to print");
  // The page is made as a PDF, which every CUPS queue takes; Qt's PDF
  // writer keeps printing among the services, away from Qt Widgets.
  QPdfWriter pdf(path);
  // Sets the units of the callback's area: a page 80 mm wide is 80 / 25.4 * 1200, about 3780
  // units.
  pdf.setResolution(1200);
  pdf.setTitle(job.title);
  pdf.setPageLayout(QPageLayout(QPageSize(job.pageMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                                QPageLayout::Portrait, QMarginsF()));
  QPainter painter;
  if (!painter.begin(&pdf)) return QStringLiteral("the page cannot be composed");
  const QRectF area(QPointF(0, 0), pdf.pageLayout().fullRectPixels(pdf.resolution()).size());
  for (int page = 0; page < job.pages; ++page) {
    // The first page is open once the painter has begun, so three pages need two newPage calls.
    if (page > 0 && !pdf.newPage()) return QStringLiteral("the page cannot be composed");
    job.paint(painter, page, area);
  }
  if (!painter.end()) return QStringLiteral("the page cannot be composed");
  return {};
}

QString printNow(const PrintJob& job) {
  if (job.queue.isEmpty()) return QStringLiteral("no printer chosen");
  QTemporaryDir scratch;
  if (!scratch.isValid()) return QStringLiteral("no scratch folder: ") + scratch.errorString();
  const QString file = scratch.filePath(QStringLiteral("page.pdf"));
  if (QString failure = composeInto(job, file); !failure.isEmpty()) return failure;
  const QByteArray queue = job.queue.toUtf8();
  const QByteArray path = file.toLocal8Bit();
  const QByteArray title = job.title.toUtf8();
  // CUPS takes the file's content during this call, so the scratch folder may vanish on return. A
  // job id of 0 means failure.
  const int id = cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.constData(), path.constData(), title.constData(), 0,
                                nullptr);
  if (id == 0) {
    const char* why = cupsLastErrorString();
    return QString::fromUtf8(why && *why ? why : "the print server refused the job");
  }
  return {};
}

void printLater(PrintJob job, QObject* context, std::function<void(const QString& failure)> done) {
  runInBackground(
      context, [job = std::move(job)] { return printNow(job); },
      [done = std::move(done)](const QString& failure, const QString& error) {
        if (done) done(error.isEmpty() ? failure : error);
      });
}

}  // namespace ordavo
