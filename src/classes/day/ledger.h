// Today's ledger: the entry every desk operation leaves in `todayhistory`,
// the running total of the center's earnings in `total`, and the session
// records in `report` and `statement`.
//
// Every entry is a HistoryPack holding its kind's fields, the operation's
// date "dd-MM-yyyy" and time "h-m-s", and the settings key "user" (absent
// when nobody is signed in). Fields a kind does not use hold "". The entry's
// teacher is a copy of the whole record without its `sessions` list: that
// list grows all year, and copying it into every entry would make saved
// history grow with the square of the sessions.
//
// Keys are never reused: when the time key (or session stamp) is already
// taken, " (2)", " (3)", ... is appended, so the original key stays a prefix
// and a session stamp keeps its date before "/". This covers two operations
// in one second and the 12-hour clock repeating its readings in the
// afternoon.
//
// Amounts that move the total are checked before anything is written: an
// amount (or today's stored total) that is not a number throws DecimalError
// and leaves every box as it was. Each operation is one desk action (see
// DeskAction): a store failure throws store::StoreError and leaves every box
// as it was; called inside a larger action, its writes join that one.
#pragma once

#include <string>

#include "adapters/records.h"
#include "classes/common/clock.h"
#include "classes/common/decimal_text.h"

namespace ordavo {

// roomName of a private lesson's entry.
inline constexpr const char* kPrivateRoomName = "Private/American";

class Ledger {
 public:
  explicit Ledger(Clock clock = Clock());

  // "Attend To Room": the student's cardId and stage, the room's teacher and
  // name, `price` as the attendance takes it (the room's centerPercentage or
  // the share typed). Total unchanged. Returns the todayhistory key ("h-m-s").
  std::string attendToRoom(const Student& student, const Room& room, const std::string& price);

  // "Return Attend From Room": as attendToRoom, `price` being the attendance
  // entry's "centerPrice" or "price" as the calling screen takes it.
  std::string returnAttendFromRoom(const Student& student, const Room& room,
                                   const std::string& price);

  // Private lesson: adds `money` to today's total ("" counts as 0), then
  // writes "Attend To Room" with `teacher`, `money` as typed, stage "" and
  // roomName "Private/American". The lesson is a group's (a count and a
  // total), so the entry names no student (studentId ""): it belongs in no
  // student's history. Returns the entry key.
  std::string attendPrivateLesson(const Teacher& teacher, const std::string& money);

  // The private lesson's `report` record under a fresh session stamp:
  // {"Teacher Name": teacherName, "Stage": "", "Students Count": countText,
  //  "Total": moneyText}, texts as typed. Refuses (DecimalError, nothing
  // written) a moneyText that is neither "" nor a number, so that calling it
  // before or after attendPrivateLesson leaves nothing half-recorded.
  // Returns the stamp.
  std::string recordPrivateLessonReport(const std::string& teacherName,
                                        const std::string& countText, const std::string& moneyText);

  // "Sell Book": adds the book's centerPercentage to today's total, then
  // writes the entry (price: centerPercentage; bookTitle: name up to the
  // first "/"; bookStage: the book's stage; stage: the buyer's). Its key is
  // the time "h:m:s"; its `time` field stays "h-m-s".
  std::string sellBook(const Student& buyer, const Book& book);

  // "Return Book": takes the book's centerPercentage off today's total (which
  // may go below zero), then writes the entry with the book's full price.
  // Key "h-m-s".
  std::string returnBook(const Student& student, const Book& book);

  // "Sell Code" / "Return Code": price the code's price, codeTitle its name up
  // to the first "/", codeStage its stage. Total unchanged. Key "h-m-s".
  std::string sellCode(const Student& buyer, const OnlineCode& code);
  std::string returnCode(const Student& student, const OnlineCode& code);

  // Books an ended session, in this order: the `report` record
  // {"Teacher Name": the room's teacher's name, "Stage": the room's stage,
  //  "Students Count": the number of attendance entries (an integer),
  //  "Total": the room's centerTotal}; today's total plus centerTotal; the
  // `statement` record, the attendance's card ids in the map's order. Both
  // records share one session stamp "dd-MM-yyyy/h:m:s", returned so the
  // caller appends it to the teacher's sessions. The caller works out
  // centerTotal first; one that is not a number writes nothing.
  std::string recordSessionEnd(const Room& room);
  // The same with the session's teacher: `teacher` (the stored record) gets
  // the stamp appended to its sessions (a list made when it has none) and is
  // stored in `teachers` under its name, after the total and before the
  // statement, all in one write that is stored whole or not at all.
  std::string recordSessionEnd(const Room& room, Teacher teacher);

  // The text in `total` under today's date, or "0" when there is none.
  std::string todaysEarnings() const;

 private:
  std::string sessionEnd(const Room& room, Teacher* teacher);
  Clock clock_;
};

}  // namespace ordavo
