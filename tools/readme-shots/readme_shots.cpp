// Draws the README's screenshots: starts the desk program offscreen on a demo
// data folder in a temporary documents folder and saves each screen as PNG.
// Usage: readme-shots OUTPUT_DIR
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <iostream>

#include "classes/admin_report.h"
#include "classes/ledger.h"
#include "classes/management.h"
#include "classes/sales.h"
#include "classes/variables.h"
#include "generated/l10n.h"
#include "generated/stages.h"
#include "screens/app.h"
#include "screens/app_window.h"
#include "screens/data_screen.h"

using namespace ordavo;

namespace {

// A day at the desk beside the sales: ended sessions and a book taken back,
// for the earnings line and the day's report.
void fillDemoDay() {
  Variables v;
  v.settings.put(store::Key(kUser),
                 store::Value(store::Map{{store::Value("username"), store::Value("mona")},
                                         {store::Value("password"), store::Value("")}}));
  v.settings.put(store::Key(kSigninTime), store::Value("الثلاثاء، 15 ديسمبر 2026 08:30"));
  QDateTime at = QDateTime::currentDateTime();
  at.setTime(QTime(14, 0));
  Ledger ledger(Clock::from([&at] { return at; }));
  const char* teachers[] = {"Mr. Hany Salem", "أ. منى عادل", "Mr. Karim Nabil"};
  const char* stages[] = {"Third Secondry", "First Primary", "Third Secondry"};
  for (int i = 0; i < 5; ++i) {
    Room room;
    room.name = "Room " + std::to_string(i + 1);
    room.stage = stages[i % 3];
    room.teacher = *v.teachers.get(store::Key(teachers[i % 3])).record<Teacher>();
    room.centerTotal = std::to_string(60 + 20 * i);
    for (int a = 0; a < 8 + 3 * i; ++a) room.attendance.emplace_back(store::Value(std::to_string(1000 + a)), store::Value(store::Map{}));
    ledger.recordSessionEnd(room);
    at = at.addSecs(600);
  }
  // The first book's first buyer brings a copy back.
  for (const store::Value& value : v.books.values()) {
    const Book* book = value.record<Book>();
    if (!book || book->buyers.empty()) continue;
    const Student buyer = book->buyers.front().second;
    Sales({}, Clock::from([&at] { return at; })).returnBook(book->name, buyer);
    break;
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
  fillSalesDemo();
  fillDemoDay();
  Variables::attach(nullptr);
}

void save(QWidget& w, const QString& file) {
  QApplication::processEvents();
  if (!w.grab().save(file)) std::cerr << "could not write " << file.toStdString() << "\n";
}

// The day's report, first pages as pictures (needs pdftoppm).
void writeReportShots(const QString& docs, const QString& out) {
  const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
  if (pdftoppm.isEmpty()) {
    std::cerr << "pdftoppm not found: no report pictures\n";
    return;
  }
  try {
    const QString pdf = AdminReport::write(AdminReport().gather(), docs);
    for (int page : {1, 2, 3}) {
      QProcess::execute(pdftoppm, {"-png", "-r", "72", "-singlefile", "-f", QString::number(page), "-l",
                                   QString::number(page), pdf, out + "/report-page-" + QString::number(page)});
    }
  } catch (const std::exception& e) {
    std::cerr << "the report could not be made: " << e.what() << "\n";
  }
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
  main->selectPage(6);
  save(w, out + "/export-data.png");
  w.resize(size);
  writeReportShots(docs.path(), out);
  w.openAllStudents();
  QTimer::singleShot(600, [&] {
    save(w, out + "/all-students.png");
    app.quit();
  });
  return app.exec();
}
