#include "classes/cards/card_queue.h"

#include <QPrinter>
#include <QPrinterInfo>

#include "classes/cards/card_sheet.h"
#include "classes/common/desk_error.h"

namespace ordavo {

QStringList cardQueues() {
  QStringList names = QPrinterInfo::availablePrinterNames();
  const QString standard = QPrinterInfo::defaultPrinterName();
  if (names.removeAll(standard) > 0) names.prepend(standard);
  return names;
}

void sendCardsToQueue(const QString& queue, const CardPages& pages) {
  const QPrinterInfo info = QPrinterInfo::printerInfo(queue);
  if (info.isNull()) throw DeskError("No printer named " + queue.toStdString());
  QPrinter printer(info, QPrinter::HighResolution);
  printer.setDocName(QStringLiteral("Student cards"));
  printer.setFullPage(true);  // the pages are laid out from the paper's corner
  printer.setColorMode(QPrinter::Color);
  pages.paintOnto(printer);
  if (printer.printerState() == QPrinter::Error) throw DeskError("The cards were not printed on " + queue.toStdString());
}

}  // namespace ordavo
