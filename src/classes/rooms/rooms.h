// Rooms and their lesson sessions: creating, storing and deleting rooms, the
// start dialog's choices, starting a session, ending it (booking it in the
// ledger, writing its two workbooks and freeing the room), and taking
// attendance rows from a dropped workbook.
//
// A room is stored in `rooms` under its name. The screens hold copies; every
// operation here stores the room it was given, updates the copy once it is
// stored and then tells the screens (DeskChanges: Change::Rooms), which draw
// the room as stored.
#pragma once

#include <QDir>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapters/records.h"
#include "classes/common/clock.h"
#include "classes/common/desk_error.h"
#include "classes/files/workbook_reader.h"
#include "classes/registry/management.h"
#include "store/box.h"

namespace ordavo {

// The stage a room gets when its session ends.
inline constexpr const char* kResetStage = "First Secondry";

// "Room " and the number of stored rooms plus one; when a room of that name
// exists (one was deleted before), the next number that names none.
std::string newRoomName(const store::Box& rooms);

// Makes a free room under newRoomName, stores it and returns it.
Room createRoom();

// Stores the room under its name, replacing what is there.
void updateRoom(const Room& room);
void deleteRoom(const std::string& name);

// The room stored under `name`, or nothing.
std::optional<Room> storedRoom(const std::string& name);

// The rooms stored, sharing what the box holds, in the natural order of
// their names (naturalLess), as the desk shows them; their keys stay as
// stored.
std::vector<std::shared_ptr<const Room>> roomsInOrder();

// The start dialog's choices, each stored with the room at once.
// The teacher is the record stored under `name`, or the empty teacher.
void chooseTeacher(Room& room, const std::string& name);
void chooseStage(Room& room, const std::string& stage);
void setRoomPrice(Room& room, const std::string& price);
void setRoomShare(Room& room, const std::string& centerPercentage);

enum class StartOutcome {
  Started,       // the session runs
  CheckDetails,  // a teacher, a stage, the fee or the share is missing
  NotANumber,    // the fee or the share is not a number: the room stays free
};

// "Start": with a teacher name, a stage and both amounts typed, and both
// amounts numbers, the room takes the teacher (as stored now), the stage and
// the amounts, runs and is stored. Otherwise nothing changes; a teacher no
// longer stored counts as missing.
StartOutcome startSession(Room& room, const std::string& teacherName, const std::string& stage,
                          const std::string& price, const std::string& centerPercentage);

struct SessionEnd {
  enum class Kind {
    Saved,  // booked, both workbooks written, the room is free again
    Empty,  // no attendances: an empty session booked, the room runs on
  };
  Kind kind;
  std::string message;  // for the message bar: "... .xlsx Saved" or "Room 2 is empty"
  // Saved, but the center's workbook could not be written: why, for a red
  // message bar; "" when both workbooks were written.
  std::string centerMissing;
};

class Sessions {
 public:
  explicit Sessions(Clock clock = Clock(), QString workDir = QDir::currentPath());

  // Books the session: the table walk works out the center's total (and
  // marks the owing students), then the ledger records the `report` line,
  // today's total, the teacher's session stamp and the `statement`; the
  // marks and the booking are one desk action, stored whole or not at all
  // (a student the walk could not mark throws StoreError). Returns the
  // session stamp.
  std::string submitRoom(Room& room) const;

  // "End Session". A room whose session is not running is refused
  // (DeskError) with nothing booked: a second press that reaches a card
  // already replaced. With attendances: writes the teacher's workbook first,
  // so that one that cannot be written leaves the session unbooked and
  // running (DeskError) and ending it again books it once; a center's
  // workbook that cannot be written is reported in `centerMissing` and
  // stops nothing. Then books it, frees the room and stores it. Without
  // attendances: books an empty session and leaves the room running. The
  // students the walk marks owing (or clears), the booking and the freed
  // room are one desk action, stored by one commit (one sync): a teacher's
  // workbook that cannot be written marks nobody either. Store failures
  // throw StoreError.
  SessionEnd endSession(Room& room) const;

 private:
  Clock clock_;
  QString workDir_;
};

// What a dropped workbook added to a room.
struct ImportCount {
  int attended = 0;  // rows whose third cell named a stored student
  int absent = 0;    // rows of students who did not come ("false" in the twelfth cell)
  int skipped = 0;   // rows that named none
};

// Puts an attendance entry into the room for every row whose third cell is
// the phone of a stored student: "student" the student, "price" the text of
// the eleventh cell and "mark" that of the twelfth (each left out when the
// cell is empty), replacing an entry there; then stores the room. A row
// whose twelfth cell is "false" is a student who did not come (the center's
// session workbook lists them so): it is left out. No ledger entry, no
// message; attendCount stays. A fee cell that is not a number refuses the
// whole workbook (DeskError) and changes nothing.
ImportCount importRows(Room& room, const std::vector<WorkbookRow>& rows);

}  // namespace ordavo
