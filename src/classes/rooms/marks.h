// The marks of a session's test: the rows of the marks screen, its search,
// and storing one student's mark with the parent's "mark" message.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "adapters/records.h"
#include "classes/rooms/attendance.h"
#include "classes/students/registration.h"

namespace ordavo {

// One attending student: name, card id and the mark stored in the entry
// ("" when it has none).
struct MarkRow {
  std::string name;
  std::string cardId;
  std::string mark;
  Student student;
};

// One row per attendance entry, in the map's order.
std::vector<MarkRow> markRows(const Room& room);

// The marks screen's search, over the students attending the room: visiting
// the entries in order, a card id equal to `q` once its spaces are removed
// adds the student and ends the search, so does such a phone, and a name
// holding `q` adds the student and the search goes on. Only attending
// students are found: anyone else has no mark to store.
std::vector<MarkRow> searchMarkRows(const Room& room, std::string_view q);

class Marks {
 public:
  explicit Marks(MessageSend send = gatewayMessages());

  // Stores mark + "/" + fullMark ("17/20"; "17/" without a full mark) as the
  // entry's mark and the room in `rooms`; returns the parent's "mark"
  // message, its extra the stored text, stored with the mark in one action
  // (the outbox sends it). DeskError when `cardId` has no entry in the
  // room. `room` changes only once stored.
  ParentMessage changeMark(Room& room, const std::string& cardId, const std::string& mark,
                           const std::string& fullMark) const;

  void send(const ParentMessage& message) const;

 private:
  MessageSend send_;
};

}  // namespace ordavo
