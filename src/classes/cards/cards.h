// Student cards: the card ids the desk gives out, and which students have a
// printed card. The cards box holds the counter the next card id is taken
// from and one record per print run (the students printed, with the card ids
// they got); a run and the ids it gives out are stored in one desk action.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "classes/common/clock.h"
#include "classes/common/desk_error.h"

namespace ordavo {

// The box of the card counter and the print runs; opened with the others.
inline constexpr const char* kCardsBox = "cards";
// The number the counter starts from on a data folder that has none.
inline constexpr std::int64_t kFirstCardNumber = 1001;

// What one printed card shows of a student.
struct CardFace {
  std::string phone;   // the student's key
  std::string name;
  std::string stage;   // as the student's record holds it
  std::string cardId;  // without spaces
  bool operator==(const CardFace&) const = default;
};

// One print run as stored.
struct PrintRun {
  std::uint32_t number = 0;
  std::string at;      // "dd-MM-yyyy h:m:s"
  std::string target;  // "PDF", or the printer queue's name
  std::vector<CardFace> cards;
};

class Cards {
 public:
  explicit Cards(Clock clock = Clock());

  // The card id the counter gives next: the first number, from the counter
  // on, that no student holds (spaces aside), the rule Activate checks.
  std::string nextFreeCardId() const;

  // The students of `stage` (as their records hold it), and every student
  // without a printed card for the card id it holds now, each in card id
  // order (a student without one last, in the box's order).
  std::vector<std::string> studentsOfStage(const std::string& stage) const;
  std::vector<std::string> studentsWithoutPrintedCard() const;
  // Whether a run has printed the card the student holds now.
  bool hasPrintedCard(const std::string& phone) const;

  // One print run for the students stored under `phones`, in that order, to
  // `target`: each student without a card id gets the next free one (the
  // counter moves past it), and the run is recorded; one desk action, all
  // of it stored or none. Returns the run with its cards. Throws DeskError,
  // storing nothing, when no phone is given or a student is not stored.
  PrintRun issue(const std::vector<std::string>& phones, const std::string& target) const;

  // Takes back the record of run `number` (its cards could not be printed),
  // so its students count as without a printed card again; the card ids it
  // gave out stay theirs.
  void takeBack(std::uint32_t number) const;

  // The stored runs, oldest first.
  std::vector<PrintRun> runs() const;

 private:
  Clock clock_;
};

}  // namespace ordavo
