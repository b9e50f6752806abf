// The one way the desk prints: pages painted by a callback, made into a PDF
// with Qt's PDF writer and handed to a CUPS queue. Printing never holds up the
// desk: printLater composes and sends on a thread of its own and reports
// back on the caller's thread.
#pragma once

#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>

class QPainter;

namespace ordavo {

struct PrintJob {
  QString queue;   // a CUPS queue's name
  QString title;   // the job's name in the queue
  QSizeF pageMm;   // every page's size in millimetres
  int pages = 1;
  // Paints page `page` (from 0) into `area` (the whole page, in the
  // painter's units); called on the printing thread, so it reads only what
  // it was given.
  std::function<void(QPainter& painter, int page, const QRectF& area)> paint;
};

// The queues CUPS offers, default first; empty when none (or no server).
QStringList printQueues();

// Composes the job and hands it to CUPS; "" once the queue took it, or why
// it did not. Runs on any thread.
QString printNow(const PrintJob& job);

// Composes the job into the PDF file `path` only; "" or why not.
QString composeInto(const PrintJob& job, const QString& path);

// printNow on a thread of its own; `done` then runs on `context`'s thread
// with "" or the reason (not when `context` is gone).
void printLater(PrintJob job, QObject* context, std::function<void(const QString& failure)> done);

}  // namespace ordavo
