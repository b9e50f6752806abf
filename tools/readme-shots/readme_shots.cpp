// Draws the README's screenshots: starts the desk program offscreen on a demo
// data folder in a temporary documents folder and saves each screen as PNG.
//   readme-shots OUTPUT_DIR            the pictures the README shows
//   readme-shots --review OUTPUT_DIR   every page and dialog at 1366x768 and
//                                      1920x1080, for looking over the screens
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QPainter>
#include <QTimer>
#include <functional>
#include <iostream>

#include "classes/common/decimal_text.h"
#include "classes/cards/card_sheet.h"
#include "classes/cards/cards.h"
#include "classes/common/variables.h"
#include "classes/day/ledger.h"
#include "classes/day_close/admin_report.h"
#include "classes/day_close/cash_count.h"
#include "classes/printing/printing.h"
#include "classes/receipts/receipt_page.h"
#include "classes/receipts/receipts.h"
#include "classes/registry/management.h"
#include "classes/rooms/attendance.h"
#include "classes/rooms/marks.h"
#include "classes/rooms/rooms.h"
#include "classes/sales/sales.h"
#include "generated/l10n.h"
#include "generated/stages.h"
#include "screens/app/app.h"
#include "screens/app/app_window.h"
#include "screens/app/data_screen.h"
#include "screens/rooms/marks_screen.h"
#include "screens/rooms/room_screen.h"
#include "screens/students/all_students.h"

using namespace ordavo;

namespace {

// Three running rooms, one with forty students and some marks, and a free
// one; messages go nowhere.
void fillDemoRooms() {
  // Drops each message and never calls its Done callback.
  const MessageSend quiet = [](const std::string&, const std::string&, const std::string&, const std::string&,
                               const std::string&, const std::string&, Gateway::Done) {};
  const Attendance attendance(quiet);
  const char* first[] = {"Omar", "Mariam", "Youssef", "Salma", "Ali", "Nour", "Karim", "Hana", "Ziad", "Laila"};
  const char* last[] = {"Khaled", "Ahmed", "Adel", "Mahmoud"};
  struct Session {
    const char* teacher;
    const char* stage;
    const char* price;
    const char* share;
    int students;
  };
  const Session sessions[] = {{"Mr. Hany Salem", "Third Secondry", "100", "30", 40},
                              {"أ. منى عادل", "First Primary", "60", "20", 12},
                              {"Mr. Karim Nabil", "Third Secondry", "120", "40", 7},
                              {nullptr, nullptr, nullptr, nullptr, 0}};
  // Card numbers run on across the rooms, so no two students share one: 2000 to 2039 in the first,
  // 2040 to 2051 in the second, 2052 to 2058 in the third. The private lesson picture searches for
  // 2000.
  int card = 2000;
  for (const Session& session : sessions) {
    Room room = createRoom();
    // The entry without a teacher is the free room: it is created, but no session starts in it.
    if (!session.teacher) continue;
    chooseTeacher(room, session.teacher);
    startSession(room, session.teacher, session.stage, session.price, session.share);
    for (int i = 0; i < session.students; ++i, ++card) {
      Student s;
      // The card's last digit picks the first name and its tens the surname: 2013 gives index 3
      // and 201 % 4 = 1, Salma Ahmed. The pairs repeat after 40 cards, so the forty students of
      // the first room all have different names.
      s.name = std::string(first[card % 10]) + " " + last[(card / 10) % 4];
      s.phone = "010" + std::to_string(20000000 + card);
      s.parrentPhone = "011" + std::to_string(30000000 + card);
      s.stage = session.stage;
      s.branch = "2dby";
      s.assignDate = "01-09-2026";
      s.cardId = std::to_string(card);
      s.school = store::Value("Al Nasr");
      s.delayed = false;
      s.delayedAmount = "0";
      Management().addStudent(s);
      // Picks i = 4, 13, 22 and 31 in the first room and i = 4 in the other two. Odd and even i
      // take different reasons, so the first room shows both.
      if (i % 9 == 4) {
        attendance.attendSpecial(room, s, "50", i % 2 ? "مخفض" : "ادارة", "35", "15", AttendPlace::RoomScreen);
      } else {
        attendance.attendAtRoomFee(room, s, session.price, AttendPlace::RoomScreen);
      }
      // Only the room of forty gets marks: cards 2000 to 2005 receive 12 to 17.
      if (session.students == 40 && i < 6) Marks(quiet).changeMark(room, s.cardId, std::to_string(12 + i), "20");
    }
  }
}

// A day at the desk beside the sales: ended sessions and a book taken back,
// for the earnings line and the day's report.
void fillDemoDay() {
  Variables v;
  v.settings.put(store::Key(kUser),
                 store::Value(store::Map{{store::Value("username"), store::Value("mona")},
                                         {store::Value("password"), store::Value("")}}));
  v.settings.put(store::Key(kSigninTime), store::Value("الثلاثاء، 15 ديسمبر 2026 08:30"));
  QDateTime at = QDateTime::currentDateTime();
  // Today's date with a fixed hour, so the recorded times don't depend on when the tool runs.
  at.setTime(QTime(14, 0));
  // The clock reads `at` by reference, so moving it on after each record spaces the sessions:
  // 14:00, 14:10 and so on to 14:40. The book comes back at 14:50.
  Ledger ledger(Clock::from([&at] { return at; }));
  const char* teachers[] = {"Mr. Hany Salem", "أ. منى عادل", "Mr. Karim Nabil"};
  const char* stages[] = {"Third Secondry", "First Primary", "Third Secondry"};
  for (int i = 0; i < 5; ++i) {
    Room room;
    room.name = "Room " + std::to_string(i + 1);
    room.stage = stages[i % 3];
    // The teacher must already be stored under this very name, as the result is dereferenced
    // directly; fillDemoFolder adds all three before it calls this.
    room.teacher = *v.teachers.get(store::Key(teachers[i % 3])).record<Teacher>();
    // The five sessions bring 60, 80, 100, 120 and 140, with 8, 11, 14, 17 and 20 students
    // attending.
    room.centerTotal = std::to_string(60 + 20 * i);
    for (int a = 0; a < 8 + 3 * i; ++a) room.attendance.emplace_back(store::Value(std::to_string(1000 + a)), store::Value(store::Map{}));
    ledger.recordSessionEnd(room);
    at = at.addSecs(600);
  }
  // The first book's first buyer brings a copy back.
  for (const store::Value& value : v.books.values()) {
    const Book* book = value.record<Book>();
    // Books nobody bought are passed over, so this needs fillSalesDemo to have run. The break
    // below ends the search after one return.
    if (!book || book->buyers.empty()) continue;
    const Student buyer = book->buyers.front().second;
    Sales({}, Clock::from([&at] { return at; })).returnBook(book->name, buyer);
    break;
  }
}

// The weeks before today for the Charts page: each day's earnings (the
// center closed on Fridays), this month's sessions, two sessions this
// morning (written before the afternoon's, as the desk writes them) and a
// few students owing.
void fillDemoCharts() {
  Variables v;
  const QDate today = QDate::currentDate();
  // Starts at yesterday: today's figures come from the sessions recorded through the ledger.
  for (int back = 1; back < 30; ++back) {
    const QDate day = today.addDays(-back);
    if (day.dayOfWeek() == Qt::Friday) continue;
    const std::string date = day.toString(QStringLiteral("dd-MM-yyyy")).toStdString();
    // The remainder scatters the amounts between 280.0 and 539.0 without random numbers: 1 day
    // back gives 317.0, 8 days back 280 + 296 % 260 = 316.0. The same day back gets the same
    // amount on each run.
    v.total.put(store::Key(date), store::Value(std::to_string(280 + (back * 37) % 260) + ".0"));
    // The totals reach back over the month's start, the sessions below do not; on the first of a
    // month this loop writes none.
    if (day.month() != today.month() || day.year() != today.year()) continue;
    const char* teachers[] = {"Mr. Hany Salem", "أ. منى عادل", "Mr. Karim Nabil"};
    const char* times[] = {"10:0:0", "12:30:0", "4:0:0"};
    for (int i = 0; i < 3; ++i) {
      // The time in the key keeps a day's three sessions apart. Adding `back` to the index shifts
      // the teachers from day to day, so each of them gets 60, 80 and 100 in turn.
      v.report.put(store::Key(date + "/" + times[i]),
                   store::Value(store::Map{{store::Value("Teacher Name"), store::Value(teachers[(back + i) % 3])},
                                           {store::Value("Stage"), store::Value("Third Secondry")},
                                           {store::Value("Students Count"), store::Value(std::int64_t{12})},
                                           {store::Value("Total"), store::Value(std::to_string(60 + 20 * i) + ".0")}}));
    }
  }
  QDateTime at(today, QTime(9, 40));
  // Reads `at` as it stands when a session is recorded: 9:40 for the first, 11:40 for the second,
  // both ahead of the 14:00 at which fillDemoDay starts.
  Ledger ledger(Clock::from([&at] { return at; }));
  for (const char* name : {"Mr. Hany Salem", "Mr. Karim Nabil"}) {
    Room room;
    room.name = "Room 9";
    room.stage = "Third Secondry";
    room.teacher = *v.teachers.get(store::Key(name)).record<Teacher>();
    room.centerTotal = "90";
    ledger.recordSessionEnd(room);
    at = at.addSecs(2 * 3600);
  }
  int n = 0;
  for (const store::Key& key : v.students.keys()) {
    Student s = *v.students.get(key).record<Student>();
    // Every sixth student in key order owes. The 6th, 12th and 18th get 50.0, 60.0 and 70.0, as n
    // % 5 is 1, 2 and 3. `s` is a copy, so the debt reaches the store only through the put below.
    if (++n % 6 != 0) continue;
    s.delayed = true;
    s.delayedAmount = std::to_string(40 + 10 * (n % 5)) + ".0";
    v.students.put(key, store::Value::of(s));
  }
}

// Books and batches of codes, some sold, one of each sold out.
void fillSalesDemo() {
  // Each added a few minutes after the last, so each has a serial of its own.
  int minutes = 0;
  // Builds a new Sales on each call, its clock standing at 10:20:05 plus the minutes counted so
  // far. The loops below raise the count before each add, so the first book is added at 10:21:05
  // and its sales carry that same time.
  auto sales = [&minutes] {
    return Sales({}, Clock::fixedAt(QDateTime(QDate(2026, 12, 15), QTime(10, 20, 5)).addSecs(60 * minutes)));
  };
  const auto bookStages = newBookStages();
  const auto codeStages = newCodeStages();
  // An item is sold out where `sold` equals `quantity`: "Physics Revision" with 2 of 2 and "Math
  // Platform" with 1 of 1.
  struct Demo {
    const char* title;
    const char* teacher;
    int stage;  // in the new-item stage lists, "Select Stage" first
    const char* price;
    const char* quantity;
    int sold;
  };
  const Demo books[] = {
      {"Algebra and Trigonometry", "Mr. Hany Salem", 10, "120", "40", 3},
      {"كتاب اللغة العربية - الترم الأول", "أ. منى عادل", 1, "85", "25", 2},
      {"Physics Revision", "Mr. Karim Nabil", 12, "150", "2", 2},
      {"Mechanics Workbook", "Mr. Karim Nabil", 12, "95", "30", 0},
      {"Grammar Practice", "أ. منى عادل", 7, "60", "15", 1},
  };
  const Demo codes[] = {
      {"Physics Online", "Mr. Karim Nabil", 12, "200", "50", 4},
      {"Math Platform", "Mr. Hany Salem", 10, "180", "1", 1},
      {"Arabic Videos", "أ. منى عادل", 7, "90", "20", 0},
  };
  // The students must be in the store by now: the sales take their index modulo this list's size,
  // which may not be 0.
  const std::vector<Student> buyers = [] {
    std::vector<Student> out;
    for (const store::Value& v : Variables().students.values()) out.push_back(*v.record<Student>());
    return out;
  }();
  for (const Demo& d : books) {
    // The stage's stored value, not its place in the list, goes into both the new item and the
    // compositeKey of its sales. The two must agree for a sale to find its item.
    const std::string stage = bookStages[static_cast<std::size_t>(d.stage)].value;
    ++minutes;
    sales().addBook({d.title, d.price, d.quantity, "20", d.teacher, stage});
    // Counts from the first buyer again for each item, so the same few students appear on several
    // of them; the remainder wraps round should an item sell more than there are students.
    for (int i = 0; i < d.sold; ++i)
      sales().sellBook(compositeKey(d.title, d.teacher, stage), buyers[static_cast<std::size_t>(i) % buyers.size()]);
  }
  for (const Demo& d : codes) {
    const std::string stage = codeStages[static_cast<std::size_t>(d.stage)].value;
    ++minutes;
    sales().addCode({d.title, d.price, d.quantity, "", d.teacher, stage});
    for (int i = 0; i < d.sold; ++i)
      sales().sellCode(compositeKey(d.title, d.teacher, stage), buyers[static_cast<std::size_t>(i) % buyers.size()]);
  }
}

// Fills the store step by step in an order the steps rely on: teachers, then students, then rooms,
// sales, the weeks before and the day itself. The store is a local, closed on return, so main can
// hand the same folder to App::start afterwards.
void fillDemoFolder(const QString& docs) {
  auto store = openDataStore((docs + "/velmora").toStdString(), [](const std::string&) {});
  // Must come before the first Variables is used, since those objects reach the data through the
  // attached store.
  Variables::attach(store.get());
  S::load(kAppLocale);
  Variables v;
  v.settings.put(store::Key(kSignedIn), store::Value(true));
  // Entries 0, 6, 9 and 11 of kStages become arabic[0] to arabic[3], the indexes the teachers
  // below are given.
  const std::string arabic[] = {std::string(kStages[0].text()), std::string(kStages[6].text()),
                                std::string(kStages[9].text()), std::string(kStages[11].text())};
  Management m;
  for (const char* subject : {"Math", "Physics", "Arabic", "English"}) v.mainSubjects.add(store::Value(subject));
  m.addTeacher("Mr. Hany Salem", {arabic[2], arabic[3]}, {"Math"});
  m.addTeacher("أ. منى عادل", {arabic[0], arabic[1]}, {"Arabic"});
  m.addTeacher("Mr. Karim Nabil", {arabic[3]}, {"Physics", "Math"});
  struct Demo {
    const char* name;
    const char* phone;
    const char* stage;
    const char* teacher;
    const char* card;
  };
  // Six of the ten are called Omar, which gives the main-frame picture's search several matches.
  // Two even share the full name Omar Khaled and differ by phone, stage and card; Omar Said has no
  // card number.
  const Demo students[] = {
      {"Omar Khaled", "01012345678", "Third Secondry", "Mr. Hany Salem", "1007"},
      {"مريم أحمد", "01098765432", "Third Secondry", "Mr. Karim Nabil", "1010"},
      {"Youssef Adel", "01122334455", "First Secondry", "Mr. Hany Salem", "1009"},
      {"سارة محمود", "01233445566", "First Primary", "أ. منى عادل", "1012"},
      {"Ali Hassan", "01544556677", "First Prep", "أ. منى عادل", "1008"},
      {"Omar Khaled", "01066778899", "First Secondry", "Mr. Hany Salem", "1014"},
      {"Omar Farouk", "01277889900", "Third Secondry", "Mr. Karim Nabil", "1015"},
      {"Omar Said", "01188990011", "First Prep", "أ. منى عادل", ""},
      {"Omar Tarek", "01099001122", "Third Secondry", "Mr. Hany Salem", "1017"},
      {"Omar Nabil", "01500112233", "First Primary", "أ. منى عادل", "1018"},
  };
  for (const Demo& d : students) {
    Student s;
    s.name = d.name;
    s.phone = d.phone;
    // Keeps the last four digits of the student's own number: 01012345678 gives 01000005678. A
    // phone shorter than seven characters would make substr throw.
    s.parrentPhone = "0100000" + std::string(d.phone).substr(7);
    s.stage = d.stage;
    s.parrentJob = "Engineer";
    s.branch = "2dby";
    s.teachers = {d.teacher};
    s.assignDate = "15-12-2026";
    s.cardId = d.card;
    s.school = store::Value("Al Nasr");
    s.delayed = false;
    s.delayedAmount = "0";
    m.addStudent(s);
  }
  // The day's receipts name the branch and the desk's user.
  QFile settings(docs + "/settings.txt");
  // Four items joined by the word TessarEncoding, the branch name last. The file is written before
  // the ReceiptDesk is built on this folder.
  if (settings.open(QIODevice::WriteOnly))
    settings.write(QStringLiteral("127.0.0.1TessarEncoding8080TessarEncodingsendTessarEncodingفرع المعادي").toUtf8());
  settings.close();
  v.settings.put(store::Key(kUser),
                 store::Value(store::Map{{store::Value("username"), store::Value("mona")},
                                         {store::Value("password"), store::Value("")}}));
  ReceiptDesk receipts(docs);
  // Attached before the rooms and sales are filled, so that receipts can be made as they go.
  ReceiptDesk::attach(&receipts);
  // The order matters: the sales and the debts draw on the students added here, and the return in
  // fillDemoDay needs a book that fillSalesDemo has sold.
  fillDemoRooms();
  fillSalesDemo();
  fillDemoCharts();
  fillDemoDay();
  // Both attached pointers lead to locals of this function, so they are cleared before those go
  // out of scope.
  ReceiptDesk::attach(nullptr);
  Variables::attach(nullptr);
}

// Lets queued events, layouts and animations run for `ms`.
void settle(int ms = 50) {
  // A nested loop keeps serving timers and paint events until the timer ends it; a plain sleep
  // would leave them waiting.
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// The window and every dialog open over it, as the screen shows them.
void save(AppWindow& w, const QString& file) {
  settle();
  // Grabbing the window leaves out its dialogs, which are windows of their own. Each visible one
  // is therefore painted on top, its corner taken to screen coordinates and back into the
  // window's.
  QPixmap shot = w.grab();
  QPainter p(&shot);
  for (QDialog* d : w.findChildren<QDialog*>()) {
    if (d->isVisible()) {
      const QPoint at = w.mapFromGlobal(d->mapToGlobal(QPoint(0, 0)));
      p.drawPixmap(at, d->grab());
    }
  }
  // The painter must let go of the pixmap before it is saved.
  p.end();
  if (!shot.save(file)) std::cerr << "could not write " << file.toStdString() << "\n";
}

void closeDialogs(AppWindow& w) {
  for (QDialog* d : w.findChildren<QDialog*>()) {
    // Rejected rather than accepted, so nothing a picture has typed into a dialog is confirmed.
    if (d->isVisible()) d->reject();
  }
  settle();
}

DataScreen& mainScreen(AppWindow& w) {
  // The cast gives null while another screen, such as the login, is showing; then the main screen
  // is opened first. When it is already there it is used as it stands.
  if (!qobject_cast<DataScreen*>(w.currentScreen())) w.openMain();
  return *qobject_cast<DataScreen*>(w.currentScreen());
}

// The Rooms page with a name typed, as the desk sees it while searching.
void roomsSearching(AppWindow& w, const QString& typed) {
  mainScreen(w).selectPage(3);
  auto* field = w.findChild<QLineEdit*>(QStringLiteral("studentSearch"));
  // Drops what an earlier picture typed. With an empty `typed` the field simply stays empty, which
  // is how the plain rooms picture is made.
  field->clear();
  field->setFocus();
  field->insert(typed);  // as typed: the search runs on the edit
}

void allStudents(AppWindow& w) {
  w.openAllStudents();
  settle(600);
}

void leaveAllStudents(AppWindow& w) {
  // Does nothing but settle when the overlay is already gone. The click is invoked by name, so the
  // back button may be any widget with a click slot.
  if (QWidget* overlay = w.overlay()) {
    if (auto* back = overlay->findChild<QWidget*>(QStringLiteral("allStudentsBack"))) {
      QMetaObject::invokeMethod(back, "click");
    }
  }
  settle();
}

// Today's earnings less 20, as a drawer short by 20 holds.
std::string shortBy20() {
  // Earnings of 500 give 480; text that doesn't parse counts as 0 and gives -20. The dialog and
  // the report's cash page both use this, so they show the same shortage.
  return formatDecimal(parseDecimal(Ledger().todaysEarnings()).value_or(0) - 20);
}

// Save & Clear's cash count typed 20 short, its difference showing.
void countShortBy20(AppWindow& w) {
  mainScreen(w).selectPage(6);
  w.findChild<QPushButton*>(QStringLiteral("saveAndClear"))->click();
  // Lets the click take effect before the count's field is looked up.
  settle(100);
  auto* field = w.findChild<QLineEdit*>(QStringLiteral("cashCounted"));
  field->setText(QString::fromStdString(shortBy20()));
  QTest::keyClick(field, Qt::Key_Return);
  settle(100);
}

// `show` brings the window to the state to be drawn. `leave` undoes what closing the dialogs
// doesn't, such as an overlay or a room screen, and by default does nothing.
struct Shot {
  QString file;
  std::function<void(AppWindow&)> show;
  std::function<void(AppWindow&)> leave = [](AppWindow&) {};
};

// Takes the pictures in list order in one window, so each starts from what the one before left
// behind. The suffix keeps two sizes apart: page-0-1366.png and page-0-1920.png.
void draw(AppWindow& w, const QList<Shot>& shots, const QString& out, QSize size, const QString& suffix) {
  w.resize(size);
  settle();
  for (const Shot& s : shots) {
    s.show(w);
    save(w, out + "/" + s.file + suffix + ".png");
    // Dialogs go before `leave`, which then works on a window with none over it.
    closeDialogs(w);
    s.leave(w);
  }
}

// A room screen opened from the Rooms page, as a click on a running room's
// table opens it.
RoomScreen* roomScreen(AppWindow& w, DeskState& state) {
  mainScreen(w).selectPage(3);
  RoomScreen* room = openRoomScreen(w, state, "Room 1");
  settle(600);
  return room;
}

// Back on the main screen, with the room and marks screens closed.
void leaveRoomScreens(AppWindow& w) {
  // Deleted at once, so the screens are gone before the main one opens. The second search runs
  // after the marks screens are destroyed and can't return one of their pointers.
  for (QWidget* s : w.findChildren<MarksScreen*>()) delete s;
  for (QWidget* s : w.findChildren<RoomScreen*>()) delete s;
  w.openMain();
  settle();
}

// The entries keep `state` by reference, so the list must not outlive the desk it comes from. The
// login entry goes back to the main screen for those after it.
QList<Shot> readmeShots(DeskState& state) {
  return {
      {"login", [](AppWindow& w) { w.openLogin(); }, [](AppWindow& w) { w.openMain(); }},
      {"main-frame", [](AppWindow& w) { roomsSearching(w, QStringLiteral("Omar")); }},
      {"add-student", [](AppWindow& w) { mainScreen(w).selectPage(4); }},
      {"teachers", [](AppWindow& w) { mainScreen(w).selectPage(1); }},
      {"books", [](AppWindow& w) { mainScreen(w).selectPage(0); }},
      {"online-codes", [](AppWindow& w) { mainScreen(w).selectPage(5); }},
      {"export-data", [](AppWindow& w) { mainScreen(w).selectPage(6); }},
      {"close-count", [](AppWindow& w) { countShortBy20(w); }},
      {"charts", [](AppWindow& w) { mainScreen(w).selectPage(7); }},
      {"all-students", allStudents, leaveAllStudents},
      {"rooms", [](AppWindow& w) { roomsSearching(w, QString()); }},
      {"room-screen", [&state](AppWindow& w) { roomScreen(w, state); }, leaveRoomScreens},
      {"marks",
       [&state](AppWindow& w) {
         // Without a room screen the marks are not opened, and the picture shows whatever is in
         // view.
         if (RoomScreen* room = roomScreen(w, state)) {
           room->findChild<QPushButton*>(QStringLiteral("openMarks"))->click();
           settle(600);
         }
       },
       leaveRoomScreens},
  };
}

// Every page of the main screen and the dialogs built so far.
QList<Shot> reviewShots(DeskState& state) {
  QList<Shot> shots = readmeShots(state);
  // The count comes from pageLabels, so a page added there is drawn too. `i` is captured by value
  // because the entries run after this loop has ended.
  for (int i = 0; i < DataScreen::pageLabels().size(); ++i) {
    shots.append({QStringLiteral("page-%1").arg(i), [i](AppWindow& w) { mainScreen(w).selectPage(i); }});
  }
  shots.append({"rooms-arabic", [](AppWindow& w) { roomsSearching(w, QStringLiteral("م")); }});
  // Makes a step that presses the first visible button of that name. Several pages have an
  // "addTile", so the page must be selected first and the hidden ones are skipped. Only the
  // pointer to the name is kept, which suits string literals.
  auto click = [](const char* name) {
    return [name](AppWindow& w) {
      for (QPushButton* b : w.findChildren<QPushButton*>(QString::fromLatin1(name))) {
        if (b->isVisible()) {
          b->click();
          break;
        }
      }
      settle(100);
    };
  };
  shots.append({"dialog-select-teacher", [click](AppWindow& w) {
                  mainScreen(w).selectPage(4);
                  click("selectTeacher")(w);
                }});
  shots.append({"dialog-add-teacher", [click](AppWindow& w) {
                  mainScreen(w).selectPage(1);
                  click("addTile")(w);
                }});
  shots.append({"dialog-add-book", [](AppWindow& w) {
                  mainScreen(w).selectPage(0);
                  // The add tile may lie below the books in view: pressed all the same.
                  for (QPushButton* b : w.findChildren<QPushButton*>(QStringLiteral("addTile"))) {
                    // Several pages use the name "addTile", so the right one is told by the widget
                    // two levels up: it must be the stockGrid, and visible.
                    QWidget* grid = b->parentWidget() ? b->parentWidget()->parentWidget() : nullptr;
                    if (grid && grid->objectName() == QLatin1String("stockGrid") && grid->isVisible()) {
                      b->click();
                      break;
                    }
                  }
                  settle(100);
                }});
  shots.append({"dialog-add-subject", [click](AppWindow& w) {
                  mainScreen(w).selectPage(2);
                  click("addTile")(w);
                }});
  shots.append({"dialog-start-session", [click](AppWindow& w) {
                  roomsSearching(w, QString());
                  click("startSession")(w);
                }});
  shots.append({"dialog-private-lesson", [click](AppWindow& w) {
                  roomsSearching(w, QStringLiteral("2000"));
                  click("privateAmerican")(w);
                }});
  shots.append({"dialog-outbox", [click](AppWindow& w) {
                  mainScreen(w).selectPage(6);
                  click("showOutbox")(w);
                }});
  shots.append({"dialog-owing", [click](AppWindow& w) {
                  mainScreen(w).selectPage(6);
                  click("showOwing")(w);
                }});
  shots.append({"add-student-print-card", [](AppWindow& w) {
                  mainScreen(w).selectPage(4);
                  for (auto [name, text] : {std::pair{"studentName", "ليلى حسن"}, {"studentPhone", "01009990001"},
                                            {"parentPhone", "01009990002"}})
                    w.findChild<QLineEdit*>(QString::fromLatin1(name))->setText(QString::fromUtf8(text));
                  auto* stage = w.findChild<QComboBox*>(QStringLiteral("stage"));
                  stage->setCurrentIndex(stage->findData(QStringLiteral("Third Prep")));
                  // setCurrentIndex doesn't emit activated, which Qt keeps for a choice made by
                  // the user, so it is sent by hand for whatever listens to it.
                  emit stage->activated(stage->currentIndex());
                  w.findChild<QPushButton*>(QStringLiteral("activate"))->click();
                  settle(100);
                }});
  shots.append({"dialog-print-cards",
                [](AppWindow& w) {
                  allStudents(w);
                  if (auto* print = w.overlay()->findChild<QToolButton*>(QStringLiteral("printCards"))) print->click();
                  settle(100);
                },
                leaveAllStudents});
  shots.append({"add-student-correcting", [](AppWindow& w) {
                  allStudents(w);
                  auto* view = w.overlay()->findChild<QTableView*>(QStringLiteral("allStudentsTable"));
                  const QRect cell = view->visualRect(view->model()->index(0, AllStudents::ActionsColumn));
                  // The click is aimed at a place in the first row: editButtonRect works out the
                  // button's area from the cell's rectangle. Both are in the viewport's
                  // coordinates, so the viewport gets the event.
                  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, AllStudents::editButtonRect(cell).center());
                  settle(100);
                }});
  shots.append({"dialog-student",
                [](AppWindow& w) {
                  allStudents(w);
                  auto* view = w.overlay()->findChild<QTableView*>(QStringLiteral("allStudentsTable"));
                  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                                    view->visualRect(view->model()->index(0, 0)).center());
                  settle(100);
                },
                leaveAllStudents});
  return shots;
}

// The day's report, first pages as pictures (needs pdftoppm).
void writeReportShots(const QString& docs, const QString& out) {
  const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
  // A missing pdftoppm costs only these pictures; the run goes on and still ends with 0.
  if (pdftoppm.isEmpty()) {
    std::cerr << "pdftoppm not found: no report pictures\n";
    return;
  }
  try {
    const QString pdf = AdminReport::write(AdminReport().gather(), docs);
    for (int page : {1, 2, 3}) {
      // One run per page: the same number for -f and -l picks it, and -singlefile keeps pdftoppm
      // from adding a number to the file name. execute waits for each run to end, so the pictures
      // are finished before the next report is written.
      QProcess::execute(pdftoppm, {"-png", "-r", "72", "-singlefile", "-f", QString::number(page), "-l",
                                   QString::number(page), pdf, out + "/report-page-" + QString::number(page)});
    }
    // The close's last page: the cash count, 20 short.
    DayReport closing = AdminReport().gather();
    // A second gathering with a count added; the first report was written without one.
    closing.cash = countCash(shortBy20());
    const QString closed = AdminReport::write(closing, docs);
    QProcess info;
    info.start(QStandardPaths::findExecutable(QStringLiteral("pdfinfo")), {closed});
    info.waitForFinished();
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    // The 6 skips the word "Pages:" itself, and the rest of that line is trimmed: "Pages:   4"
    // gives "4". The last page's number is then used for both -f and -l.
    const QString pages = text.mid(text.indexOf(QStringLiteral("Pages:")) + 6).section(QLatin1Char('\n'), 0, 0).trimmed();
    QProcess::execute(pdftoppm, {"-png", "-r", "72", "-singlefile", "-f", pages, "-l", pages, closed,
                                 out + "/report-cash-count"});
  } catch (const std::exception& e) {
    std::cerr << "the report could not be made: " << e.what() << "\n";
  }
}

// A sheet of student cards: every demo student's card, as "Print cards"
// prints them for every student without one (needs pdftoppm).
void writeCardShots(const QString& docs, const QString& out) {
  const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
  if (pdftoppm.isEmpty()) {
    std::cerr << "pdftoppm not found: no picture of the cards\n";
    return;
  }
  try {
    const Cards cards;
    // The run that issue returns supplies both the file's name and the cards on its pages.
    const PrintRun run = cards.issue(cards.studentsWithoutPrintedCard(), "PDF");
    const QString pdf = writeCardsPdf(docs, cardsPdfName(run), CardPages(run.cards, CardLayout::A4Sheet));
    // With -singlefile and no page given, pdftoppm draws the first sheet alone.
    QProcess::execute(pdftoppm, {"-png", "-r", "96", "-singlefile", pdf, out + "/cards-sheet"});
  } catch (const std::exception& e) {
    std::cerr << "the cards could not be made: " << e.what() << "\n";
  }
}

// Two receipts of the demo day as pictures, on 58 and 80 mm paper (needs pdftoppm).
void writeReceiptShots(const QString& docs, const QString& out) {
  const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
  // Silent, since main calls the report and card functions first and they have already told of a
  // missing pdftoppm.
  if (pdftoppm.isEmpty()) return;
  const ReceiptDesk desk(docs);
  // Receipts are numbered from 1, and fillDemoRooms is the first step to run with the receipt desk
  // attached.
  const std::optional<Receipt> attendance = storedReceipt(1);
  std::optional<Receipt> sale;
  // Goes up from 1 to the number of receipts, both included, and stops at the first book sale. If
  // there is none, `sale` stays empty and its picture is skipped below.
  for (std::uint32_t n = 1; !sale && n <= Variables().receipts.length(); ++n)
    if (auto r = storedReceipt(n); r && r->kind == ReceiptKind::BookSale) sale = r;
  const std::pair<std::optional<Receipt>, int> shots[] = {{attendance, 80}, {sale, 58}};
  for (const auto& [receipt, width] : shots) {
    if (!receipt) continue;
    const QString name = out + "/receipt-" + QString::number(width);
    if (QString failure = composeInto(receiptJob(*receipt, false, {}, width, desk.fontFamily()), name + ".pdf");
        !failure.isEmpty()) {
      std::cerr << "the receipt could not be made: " << failure.toStdString() << "\n";
      continue;
    }
    QProcess::execute(pdftoppm, {"-png", "-r", "150", "-singlefile", name + ".pdf", name});
    // The PDF is only a step on the way; the PNG of the same name stays.
    QFile::remove(name + ".pdf");
  }
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage =
      "usage: readme-shots [--review] OUTPUT_DIR\n"
      "  Draws the README's screenshots offscreen into OUTPUT_DIR (docs/screenshots);\n"
      "  --review draws every page and dialog at 1366x768 and 1920x1080 instead,\n"
      "  for looking over the screens.\n";
  // Looked for before the arguments are counted, so --help works among any others.
  for (int i = 1; i < argc; ++i) {
    if (QByteArray(argv[i]) == "--help" || QByteArray(argv[i]) == "-h") {
      std::cout << kUsage;
      return 0;
    }
  }
  const bool review = argc == 3 && QByteArray(argv[1]) == "--review";
  if (argc != 2 && !review) {
    std::cerr << kUsage;
    return 2;
  }
  // Must be set before QApplication is built, which chooses its platform plugin then; this lets
  // the tool run without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  App::useBundledFont();
  const QString out = QDir(QString::fromLocal8Bit(argv[argc - 1])).absolutePath();
  QDir().mkpath(out);
  // Declared before the desk, so it is destroyed after it: the folder is removed once the desk is
  // gone.
  QTemporaryDir docs;
  fillDemoFolder(docs.path());
  QString error;
  auto desk = App::start(docs.path(), &error);
  if (!desk) {
    std::cerr << error.toStdString() << "\n";
    return 1;
  }
  AppWindow& w = desk->window();
  w.show();
  if (review) {
    draw(w, reviewShots(desk->state()), out, QSize(1366, 768), "-1366");
    draw(w, reviewShots(desk->state()), out, QSize(1920, 1080), "-1920");
  } else {
    // The README shows the pages on a common desk screen, and the
    // registration form on a large one too.
    draw(w, readmeShots(desk->state()), out, QSize(1366, 768), QString());
    draw(w, {{"add-student-1920", [](AppWindow& w) { mainScreen(w).selectPage(4); }}}, out, QSize(1920, 1080),
         QString());
    // These read the demo data through the store of the running desk, as fillDemoFolder detached
    // its own, so they run while `desk` is alive.
    writeReportShots(docs.path(), out);
    writeCardShots(docs.path(), out);
    writeReceiptShots(docs.path(), out);
  }
  return 0;
}
