// Sending printed cards to a printer queue, through the desk's one way to
// CUPS (classes/printing/printing.h).
#pragma once

#include <QString>
#include <QStringList>

namespace ordavo {

class CardPages;

// The printer queues installed on this machine (CUPS's), the default first.
QStringList cardQueues();

// Paints the pages onto the queue `queue` as one job. Throws DeskError when
// there is no such queue or the job cannot be made.
void sendCardsToQueue(const QString& queue, const CardPages& pages);

}  // namespace ordavo
