// One print run from start to end: the cards' record stored first (the card
// ids given out with it), then the cards printed, into a PDF in the working
// folder or onto a printer queue. Printing, like sending a message, comes
// after the commit; a run that cannot be printed is taken back, so its
// students still count as without a printed card, while the card ids it gave
// out stay theirs.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "classes/cards/card_sheet.h"
#include "classes/cards/cards.h"

namespace ordavo {

// Hands the pages to the printer queue `queue`; throws DeskError when they
// cannot be printed (sendCardsToQueue, in card_queue.h).
using CardQueueSend = std::function<void(const QString& queue, const CardPages& pages)>;

// Where a run's cards go: a PDF in `workDir`, or the queue `queue` through
// `send`.
struct CardTarget {
  CardLayout layout = CardLayout::A4Sheet;
  QString queue;    // empty: a PDF
  QString workDir;  // for the PDF
  CardQueueSend send;
};

struct PrintedCards {
  PrintRun run;
  QString where;  // the PDF's path, or the queue's name
};

// Why the students stored under `phones` cannot have their cards printed
// ("" when they can): none given, or a card id no barcode can hold.
std::string printRefusal(const std::vector<std::string>& phones);

// Issues the run (Cards::issue) and prints it to `target`. Throws DeskError:
// before anything is stored when printRefusal refuses or the run cannot be
// stored; after, when the cards cannot be printed, once the run is taken
// back.
PrintedCards printCards(const Cards& cards, const std::vector<std::string>& phones, const CardTarget& target);

}  // namespace ordavo
