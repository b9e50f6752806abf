// Draws the README's screenshots: starts the desk program offscreen on a demo
// data folder in a temporary documents folder and saves each screen as PNG.
// Usage: readme-shots OUTPUT_DIR
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QAbstractButton>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <iostream>

#include "classes/attendance.h"
#include "classes/management.h"
#include "classes/marks.h"
#include "classes/rooms.h"
#include "classes/sales.h"
#include "classes/variables.h"
#include "generated/l10n.h"
#include "generated/stages.h"
#include "screens/app.h"
#include "screens/app_window.h"
#include "screens/data_screen.h"
#include "screens/room_screen.h"

using namespace ordavo;

namespace {

// Three running rooms, one with forty students and some marks, and a free
// one; messages go nowhere.
void fillDemoRooms() {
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
  int card = 2000;
  for (const Session& session : sessions) {
    Room room = createRoom();
    if (!session.teacher) continue;
    chooseTeacher(room, session.teacher);
    startSession(room, session.teacher, session.stage, session.price, session.share);
    for (int i = 0; i < session.students; ++i, ++card) {
      Student s;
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
      if (i % 9 == 4) {
        attendance.attendSpecial(room, s, "50", i % 2 ? "مخفض" : "ادارة", "35", "15", AttendPlace::RoomScreen);
      } else {
        attendance.attendAtRoomFee(room, s, session.price, AttendPlace::RoomScreen);
      }
      if (session.students == 40 && i < 6) Marks(quiet).changeMark(room, s.cardId, std::to_string(12 + i), "20");
    }
  }
}

// Books and batches of codes, some sold, one of each sold out.
void fillSalesDemo() {
  // Each added a few minutes after the last, so each has a serial of its own.
  int minutes = 0;
  auto sales = [&minutes] {
    return Sales({}, Clock::fixedAt(QDateTime(QDate(2026, 12, 15), QTime(10, 20, 5)).addSecs(60 * minutes)));
  };
  const auto bookStages = newBookStages();
  const auto codeStages = newCodeStages();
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
  const std::vector<Student> buyers = [] {
    std::vector<Student> out;
    for (const store::Value& v : Variables().students.values()) out.push_back(*v.record<Student>());
    return out;
  }();
  for (const Demo& d : books) {
    const std::string stage = bookStages[static_cast<std::size_t>(d.stage)].value;
    ++minutes;
    sales().addBook({d.title, d.price, d.quantity, "20", d.teacher, stage});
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

void fillDemoFolder(const QString& docs) {
  auto store = openDataStore((docs + "/velmora").toStdString(), [](const std::string&) {});
  Variables::attach(store.get());
  S::load(kAppLocale);
  Variables v;
  v.settings.put(store::Key(kSignedIn), store::Value(true));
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
  const Demo students[] = {
      {"Omar Khaled", "01012345678", "Third Secondry", "Mr. Hany Salem", "1007"},
      {"مريم أحمد", "01098765432", "Third Secondry", "Mr. Karim Nabil", "1010"},
      {"Youssef Adel", "01122334455", "First Secondry", "Mr. Hany Salem", "1009"},
      {"سارة محمود", "01233445566", "First Primary", "أ. منى عادل", "1012"},
      {"Ali Hassan", "01544556677", "First Prep", "أ. منى عادل", "1008"},
  };
  for (const Demo& d : students) {
    Student s;
    s.name = d.name;
    s.phone = d.phone;
    s.parrentPhone = "0100000000" + std::string(d.card).substr(3);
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
  fillDemoRooms();
  fillSalesDemo();
  Variables::attach(nullptr);
}

void save(QWidget& w, const QString& file) {
  QApplication::processEvents();
  if (!w.grab().save(file)) std::cerr << "could not write " << file.toStdString() << "\n";
}

// The Rooms page with its running rooms, a room screen and its marks
// screen, at a desk's 1366x768.
void sessionShots(AppWindow& w, App& desk, const QString& out, std::function<void()> finished) {
  if (auto* back = w.findChild<QAbstractButton*>(QStringLiteral("allStudentsBack"))) back->click();
  w.resize(1366, 768);
  auto* main = qobject_cast<DataScreen*>(w.currentScreen());
  main->selectPage(3);
  save(w, out + "/rooms.png");
  RoomScreen* room = openRoomScreen(w, desk.state(), "Room 1");
  QTimer::singleShot(600, [&w, out, room, finished] {
    save(w, out + "/room-screen.png");
    room->findChild<QPushButton*>(QStringLiteral("openMarks"))->click();
    QTimer::singleShot(600, [&w, out, finished] {
      save(w, out + "/marks.png");
      finished();
    });
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: readme-shots OUTPUT_DIR\n";
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  App::useBundledFont();
  const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  QDir().mkpath(out);
  QTemporaryDir docs;
  fillDemoFolder(docs.path());
  QString error;
  auto desk = App::start(docs.path(), &error);
  if (!desk) {
    std::cerr << error.toStdString() << "\n";
    return 1;
  }
  AppWindow& w = desk->window();
  w.resize(1600, 900);
  w.show();
  auto* main = qobject_cast<DataScreen*>(w.currentScreen());
  main->selectPage(4);
  save(w, out + "/add-student.png");
  main->selectPage(1);
  save(w, out + "/teachers.png");
  // The sales pages as a common desk screen shows them.
  const QSize size = w.size();
  w.resize(1366, 768);
  main->selectPage(0);
  save(w, out + "/books.png");
  main->selectPage(5);
  save(w, out + "/online-codes.png");
  w.resize(size);
  w.openAllStudents();
  QTimer::singleShot(600, [&] {
    save(w, out + "/all-students.png");
    sessionShots(w, *desk, out, [&] { app.quit(); });
  });
  return app.exec();
}
