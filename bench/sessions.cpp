// One attendance on the real screens and one session end, measured on a copy
// of a generated data folder with the desk program's own start-up, offscreen.

#include "sessions.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QKeyEvent>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>

#include "adapters/box_names.h"
#include "classes/backups/backups.h"
#include "classes/backups/scrub.h"
#include "classes/common/variables.h"
#include "classes/printing/printing.h"
#include "classes/receipts/receipt_page.h"
#include "classes/receipts/receipts.h"
#include "classes/rooms/attendance.h"
#include "classes/rooms/rooms.h"
#include "quiet_gateway.h"
#include "screens/app/app.h"
#include "screens/app/app_window.h"
#include "screens/app/data_screen.h"
#include "screens/rooms/attend_dialog.h"
#include "screens/rooms/rooms_page.h"
#include "store/backup/backup.h"
#include "store/journal.h"
#include "store/store.h"
#include "print_server.h"
#include "util.h"

namespace ordavo::bench {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kAttendRuns = 31;
constexpr std::size_t kSyncRuns = 5;  // attendances whose syncs are counted
// Attendances taken without and with a scrub walking at full pace.
constexpr std::size_t kScrubRuns = 2 * 61;
// The scrub's slice, as the desk's; no pause between slices.
constexpr std::uint64_t kScrubSlice = std::uint64_t{256} << 10;
constexpr int kEndRuns = 5;
constexpr int kReceiptRuns = 11;
constexpr std::size_t kRoomAttendances = 200;
const char* const kRoomName = "Room 99";

// Every twentieth attendance of the room is deferred ("مؤجل"): ending the
// session marks its student as owing the room's fee.
constexpr std::size_t kDeferredEvery = 20;
const char* const kNoteDeferred = "مؤجل";

store::Value deskEntry(const Student& s, const Room& room, bool deferred) {
  using store::Value;
  if (deferred) {
    return Value(store::Map{{Value("student"), Value::of(s)}, {Value("price"), Value("0")},
                            {Value("mark"), Value("0")}, {Value("Note"), Value(kNoteDeferred)},
                            {Value("centerPrice"), Value("0")}, {Value("mrPrice"), Value("0")}});
  }
  return Value(store::Map{{Value("student"), Value::of(s)}, {Value("price"), Value(room.price)},
                          {Value("mark"), Value("0")}, {Value("Note"), Value("")},
                          {Value("centerPrice"), Value(room.centerPercentage)}, {Value("mrPrice"), Value("30.0")}});
}

// A running room of the first teacher with the first 200 students (fewer
// in a small folder, leaving students to attend), every twentieth deferred.
Room benchRoom() {
  Variables v;
  Room room;
  room.name = kRoomName;
  room.teacher = *v.teachers.entries().begin()->second.value.record<Teacher>();
  room.stage = "Third Prep";
  room.price = "50";
  room.centerPercentage = "20";
  room.attendCount = "200";
  room.mrTotal = "0";
  room.centerTotal = "0";
  room.started = true;
  const std::size_t size = std::min(kRoomAttendances, v.students.length() - std::min(v.students.length(), kAttendRuns + kSyncRuns + kScrubRuns));
  for (const auto& [key, entry] : v.students.entries()) {
    if (room.attendance.size() == size) break;
    const Student* s = entry.value.record<Student>();
    if (s) room.attendance.emplace_back(store::Value(s->cardId), deskEntry(*s, room, room.attendance.size() % kDeferredEvery == 0));
  }
  return room;
}

// The room's deferred students as owing nothing and without their owed
// lines, as before their session ended, so that each end marks them again.
void clearOwing(const Room& room) {
  Variables v;
  DeskAction action;
  v.owed.deleteAll(v.owed.keys());
  for (const auto& [key, entry] : room.attendance) {
    const store::Value* note = entry.find("Note");
    const store::Value* attended = entry.find("student");
    if (!note || !attended || !note->isText() || note->asText() != kNoteDeferred) continue;
    const Student* s = v.students.get(store::Key(attended->record<Student>()->phone)).record<Student>();
    if (!s) continue;
    Student cleared = *s;
    cleared.delayed = false;
    cleared.delayedAmount = "0";
    v.students.put(store::Key(cleared.phone), store::Value::of(cleared));
  }
  action.commit();
}

void press(QWidget* w, int key) {
  QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &down);
  QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(w, &up);
}

template <class Pred>
void spinUntil(Pred ready, const char* what) {
  const auto t0 = Clock::now();
  while (!ready()) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (msSince(t0) > 10000) throw std::runtime_error(std::string("timed out waiting for ") + what);
  }
}

template <class T>
T* shown(QWidget& window) {
  for (T* w : window.findChildren<T*>()) {
    if (w->isVisible()) return w;
  }
  return nullptr;
}

// The morning backup runs on a thread of its own and syncs every file it
// copies; the syncs of one action are counted once it is over: its marker
// written, and the store's count of syncs still for a moment.
void waitForTheMorningBackup(const fs::path& backups) {
  auto marked = [&backups] {
    std::error_code ec;
    for (const auto& day : fs::directory_iterator(backups, ec))
      if (fs::exists(day.path() / store::kBackupMarker, ec)) return true;
    return false;
  };
  const auto t0 = Clock::now();
  while (!marked()) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (msSince(t0) > 60000) throw std::runtime_error("the morning backup did not finish within a minute");
  }
  std::uint64_t seen = store::Journal::syncCount();
  for (auto still = Clock::now(); msSince(still) < 300;) {
    QThread::msleep(20);
    if (store::Journal::syncCount() != seen) {
      seen = store::Journal::syncCount();
      still = Clock::now();
    }
  }
}

}  // namespace

SessionFigures sessionFiguresFrom(const std::vector<double>& printed) {
  SessionFigures f;
  std::size_t at = 0;
  auto next = [&] {
    if (at >= printed.size()) throw std::runtime_error("the sessions probe printed too little");
    return printed[at++];
  };
  f.students = static_cast<std::size_t>(next());
  f.attendances = static_cast<std::size_t>(next());
  for (int n = static_cast<int>(next()); n > 0; --n) f.attendMs.push_back(next());
  for (int n = static_cast<int>(next()); n > 0; --n) f.endSessionMs.push_back(next());
  for (int n = static_cast<int>(next()); n > 0; --n) f.attendSyncs.push_back(next());
  for (int n = static_cast<int>(next()); n > 0; --n) f.endSessionSyncs.push_back(next());
  for (int n = static_cast<int>(next()); n > 0; --n) f.receiptMs.push_back(next());
  for (int n = static_cast<int>(next()); n > 0; --n) f.attendIdleMs.push_back(next());
  for (int n = static_cast<int>(next()); n > 0; --n) f.attendScrubMs.push_back(next());
  f.scrubRounds = static_cast<std::size_t>(next());
  return f;
}

int probeSessions(const std::string& dir, const std::string& scratch) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "ordavo-bench";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  App::useBundledFont();

  // The data folder's boxes, less the saved history the desk never reads
  // while attending, copied into the documents folder of the copy.
  const fs::path docs = fs::path(scratch) / "docs";
  const fs::path data = docs / "velmora";
  const fs::path work = fs::path(scratch) / "work";
  fs::create_directories(data);
  fs::create_directories(work);
  for (auto box : kBoxNames) {
    if (box == "allhistory") continue;
    const fs::path from = boxFilePath(dir, box);
    if (fs::exists(from)) fs::copy_file(from, data / from.filename());
  }

  QuietGateway gateway;
  {
    QFile settings(QString::fromStdString((work / "settings.txt").string()));
    if (!settings.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write settings.txt");
    settings.write(QByteArray::fromStdString(gateway.settingsText()));
  }
  QDir::setCurrent(QString::fromStdString(work.string()));
  // The morning backup goes into the scratch folder, where its end can be seen.
  const fs::path backups = fs::path(scratch) / "backups";
  qputenv(kBackupDirEnv, QByteArray::fromStdString(backups.string()));

  // A print server whose queue takes every receipt, as a working printer does.
  std::unique_ptr<testing::PrintServer> cups;
  if (testing::PrintServer::available()) {
    cups = std::make_unique<testing::PrintServer>((fs::path(scratch) / "cups").string());
    if (!cups->started()) throw std::runtime_error("the print server did not start; see " + cups->errorLog());
  }

  SessionFigures f;
  std::vector<std::string> cardIds;
  std::vector<std::string> syncPhones;  // students who attend while syncs are counted
  std::vector<std::string> scrubCardIds;  // students who attend with and without a scrub
  {
    auto store = openDataStore(data.string());
    Variables::attach(store.get());
    Variables v;
    v.settings.put(store::Key(kSignedIn), store::Value(true));
    if (cups) {
      v.settings.put(store::Key(kReceiptPrinter), store::Value("receipts"));
      v.settings.put(store::Key(kReceiptPaper), store::Value(std::int64_t{80}));
    }
    const Room room = benchRoom();
    updateRoom(room);
    f.students = v.students.length();
    f.attendances = room.attendance.size();
    std::size_t i = 0;
    for (const auto& [key, entry] : v.students.entries()) {
      const Student* s = entry.value.record<Student>();
      if (i++ < room.attendance.size() || !s) continue;
      if (cardIds.size() < kAttendRuns) {
        cardIds.push_back(s->cardId);
      } else if (syncPhones.size() < kSyncRuns) {
        syncPhones.push_back(s->phone);
      } else if (scrubCardIds.size() < kScrubRuns) {
        scrubCardIds.push_back(s->cardId);
      }
    }
    Variables::attach(nullptr);
  }

  QString error;
  auto desk = App::start(QString::fromStdString(docs.string()), &error);
  if (!desk) throw std::runtime_error("start-up failed: " + error.toStdString());
  AppWindow& window = desk->window();
  window.resize(1366, 768);
  window.show();
  window.activateWindow();
  auto* main = qobject_cast<DataScreen*>(window.currentScreen());
  main->selectPage(3);
  auto* field = window.findChild<QLineEdit*>(QStringLiteral("studentSearch"));
  std::size_t position = 0;
  for (const auto& [key, entry] : Variables().rooms.entries()) {
    if (key.asText() == kRoomName) break;
    ++position;
  }
  const QString line = QStringLiteral("roomLine %1").arg(position);

  const auto attendOnce = [&](const std::string& cardId) {
    // Search and picker, as the desk's scanner and Enter leave them.
    field->setFocus();
    field->setText(QString::fromStdString(cardId));
    press(field, Qt::Key_Return);
    spinUntil([&] { return shown<RoomPicker>(window) != nullptr; }, "the room picker");
    shown<RoomPicker>(window)->findChild<QPushButton*>(line)->click();
    spinUntil([&] { return shown<AttendDialog>(window) != nullptr; }, "the attend dialog");
    auto* fee = shown<AttendDialog>(window)->findChild<QLineEdit*>(QStringLiteral("attendFee"));
    QApplication::processEvents();

    // Enter on the fee, until the search is empty and has the keys again and
    // the page has drawn its rooms.
    const auto t0 = Clock::now();
    press(fee, Qt::Key_Return);
    spinUntil([&] { return !shown<AttendDialog>(window) && field->text().isEmpty() && field->hasFocus(); },
              "the search field");
    QApplication::processEvents();
    return msSince(t0);
  };
  for (const std::string& cardId : cardIds) f.attendMs.push_back(attendOnce(cardId));
  const std::optional<Room> attended = storedRoom(kRoomName);
  if (cardIds.empty()) throw std::runtime_error("no students left to attend");
  if (cups) {
    // Every attendance's receipt reached the queue, off the desk's path.
    spinUntil([] { return ReceiptDesk::attached()->printing() == 0; }, "the receipts' prints");
    if (!ReceiptDesk::attached()->lastFailure().isEmpty())
      throw std::runtime_error("a receipt was not printed: " + ReceiptDesk::attached()->lastFailure().toStdString());
    // One receipt: laid out, composed and handed to CUPS, as the printing
    // thread does it.
    const std::optional<Receipt> receipt = storedReceipt(static_cast<std::uint32_t>(Variables().receipts.length()));
    if (!receipt) throw std::runtime_error("no receipt was issued");
    for (int r = 0; r < kReceiptRuns; ++r) {
      const auto t0 = Clock::now();
      const QString failure = printNow(receiptJob(*receipt, false, QStringLiteral("receipts"), 80,
                                                  ReceiptDesk::attached()->fontFamily()));
      f.receiptMs.push_back(msSince(t0));
      if (!failure.isEmpty()) throw std::runtime_error("the receipt was not printed: " + failure.toStdString());
    }
  }
  if (!attended || attended->attendance.size() != f.attendances + cardIds.size())
    throw std::runtime_error("the attendances were not all stored");

  // Attendances without, with, then without the desk's scrub walking at full pace
  // (its slices, no pause; every box whole, over and over), once the
  // morning backup and the day's own scrub have ended. The scrub's whole
  // walks are counted.
  waitForTheMorningBackup(backups);
  spinUntil([&] { return !desk->scrubbing(); }, "the day's scrub");
  // Idle before and after, so the room's growth weighs on both alike.
  const std::size_t quarter = scrubCardIds.size() / 4, scrubbed = scrubCardIds.size() / 2;
  std::size_t next = 0;
  for (; next < quarter; ++next) f.attendIdleMs.push_back(attendOnce(scrubCardIds[next]));
  {
    BackgroundScrub scrub(desk->folder(), BackgroundScrub::kParts, kScrubSlice, std::chrono::milliseconds(0),
                          std::string(), 0);
    spinUntil([&] { return scrub.roundsWalked() > 0; }, "the scrub's first walk");
    for (; next < quarter + scrubbed; ++next) f.attendScrubMs.push_back(attendOnce(scrubCardIds[next]));
    if (scrub.done()) throw std::runtime_error("the scrub ended before the attendances did");
    f.scrubRounds = scrub.roundsWalked();
  }
  for (; next < scrubCardIds.size(); ++next) f.attendIdleMs.push_back(attendOnce(scrubCardIds[next]));

  // What one attendance costs in syncs: the same action through the service
  // the Rooms page calls (its message stored in the desk's outbox with it),
  // counted without running the event loop so that the outbox's own sending
  // (and its removal of a message once answered) is left out.
  waitForTheMorningBackup(backups);
  {
    const Attendance attendance;
    for (const std::string& phone : syncPhones) {
      std::optional<Room> room = storedRoom(kRoomName);
      const Student* stored = Variables().students.get(store::Key(phone)).record<Student>();
      if (!room || !stored) throw std::runtime_error("no room or student to count the syncs of an attendance");
      Student s = *stored;
      const std::uint64_t before = store::Journal::syncCount();
      attendance.attendAtRoomFee(*room, s, room->price, AttendPlace::RoomsPage);
      f.attendSyncs.push_back(static_cast<double>(store::Journal::syncCount() - before));
    }
  }
  if (f.attendSyncs.empty()) throw std::runtime_error("no students left to count the syncs of an attendance");

  // Ending a session of 200 attendances, ten of them deferred, both
  // workbooks written.
  for (int r = 0; r < kEndRuns; ++r) {
    Room room = benchRoom();
    updateRoom(room);
    clearOwing(room);
    const std::uint64_t syncsBefore = store::Journal::syncCount();
    const auto t0 = Clock::now();
    const SessionEnd end = Sessions().endSession(room);
    f.endSessionMs.push_back(msSince(t0));
    f.endSessionSyncs.push_back(static_cast<double>(store::Journal::syncCount() - syncsBefore));
    if (end.kind != SessionEnd::Kind::Saved) throw std::runtime_error("the session did not end: " + end.message);
  }
  QApplication::processEvents();

  std::vector<double> out = {static_cast<double>(f.students), static_cast<double>(f.attendances),
                             static_cast<double>(f.attendMs.size())};
  out.insert(out.end(), f.attendMs.begin(), f.attendMs.end());
  out.push_back(static_cast<double>(f.endSessionMs.size()));
  out.insert(out.end(), f.endSessionMs.begin(), f.endSessionMs.end());
  for (const std::vector<double>* syncs :
       {&f.attendSyncs, &f.endSessionSyncs, &f.receiptMs, &f.attendIdleMs, &f.attendScrubMs}) {
    out.push_back(static_cast<double>(syncs->size()));
    out.insert(out.end(), syncs->begin(), syncs->end());
  }
  out.push_back(static_cast<double>(f.scrubRounds));
  for (std::size_t i = 0; i < out.size(); ++i) std::printf(i ? " %.6f" : "%.6f", out[i]);
  std::printf("\n");
  std::fflush(stdout);
  desk.reset();
  return 0;
}

}  // namespace ordavo::bench
