/*
 * Turns stored students into printed cards: every phone is checked first, then the run is
 * recorded, and only then are pages drawn to a PDF or a queue. If drawing or sending throws, the
 * record is withdrawn and the error goes on to the caller.
 */
#include "classes/cards/card_print.h"

#include <iostream>

#include "classes/registry/management.h"
#include "classes/students/student_rows.h"

namespace ordavo {

std::string printRefusal(const std::vector<std::string>& phones) {
  if (phones.empty()) return "No student to print a card for";
  for (const std::string& phone : phones) {
    const std::optional<Student> s = storedStudent(phone);
    if (!s) return "The student " + phone + " is no longer stored";
    const std::string id = idWithoutSpaces(s->cardId);
    if (id.empty()) continue;  // the counter gives one that can be printed
    if (std::string why = cardIdRefusal(id); !why.empty()) return why;
  }
  return {};
}

PrintedCards printCards(const Cards& cards, const std::vector<std::string>& phones, const CardTarget& target) {
  if (std::string why = printRefusal(phones); !why.empty()) throw DeskError(why);
  const bool toPdf = target.queue.isEmpty();
  PrintedCards printed{cards.issue(phones, toPdf ? "PDF" : target.queue.toStdString()), {}};
  // Built from the issued run rather than from phones, so the pages show what was recorded.
  const CardPages pages(printed.run.cards, target.layout);
  try {
    if (toPdf) {
      printed.where = writeCardsPdf(target.workDir, cardsPdfName(printed.run), pages);
    } else {
      if (!target.send) throw DeskError("No printer to send the cards to");
      target.send(target.queue, pages);
      printed.where = target.queue;
    }
  } catch (...) {
    // A std::exception from takeBack is only logged, so the throw below still passes on the
    // printing error.
    try {
      cards.takeBack(printed.run.number);
    } catch (const std::exception& e) {
      std::cerr << "The unprinted run of cards " << printed.run.number << " stays recorded: " << e.what() << '\n';
    }
    throw;
  }
  return printed;
}

}  // namespace ordavo
