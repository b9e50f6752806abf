// Start-up, the login screen and the main screen's frame, driven as the desk
// drives them, on the offscreen platform.
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QDate>
#include <QFile>
#include <QScopeGuard>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "../classes/local_gateway.h"
#include "classes/backups/backups.h"
#include "classes/common/variables.h"
#include "classes/messages/outbox.h"
#include "screens/accounts/login_screen.h"
#include "screens/app/app.h"
#include "screens/app/app_window.h"
#include "screens/app/data_screen.h"
#include "store/backup/backup.h"
#include "store/store.h"
#include "widgets/message_bar.h"

using namespace ordavo;

namespace {

// The data folder's box files: every box of the records, the outbox, the
// central store's queue and the student cards.
const int kDeskBoxFiles = static_cast<int>(kBoxNames.size()) + 3;

// Counts only the entries directly inside the folder, adding 0 or 1 for each. The iterator throws
// when the folder does not exist, so a start that made no data folder fails here too.
int boxFileCount(const QString& dir) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.toStdString())) n += e.path().extension() == ".kesto";
  return n;
}

// The boxes of a backup folder put together into the folder `into`, to be
// opened as a data folder.
std::string boxesOfBackup(const QString& backup, const QString& into) {
  std::filesystem::create_directories(into.toStdString());
  for (const std::string& name : store::backupBoxNames(backup.toStdString())) {
    std::ofstream(into.toStdString() + "/" + name, std::ios::binary) << store::backupBoxBytes(backup.toStdString(), name);
  }
  return into.toStdString();
}

// Writes settings and records into a data folder before the program starts.
void prepare(const QString& docs, const std::function<void(Variables&)>& fill) {
  // The store is opened on the velmora folder below `docs`, the same one App::start uses when it
  // is given `docs`.
  auto store = openDataStore((docs + "/velmora").toStdString(), [](const std::string&) {});
  Variables::attach(store.get());
  {
    // The inner block ends the Variables before the store is detached. The store itself goes when
    // the function returns, which frees the folder for App::start: a folder still open would be
    // refused.
    Variables v;
    fill(v);
  }
  Variables::attach(nullptr);
}

// Finds a child by type and object name together, so a widget with the right name but another type
// counts as missing. A miss ends the whole run through qFatal, which is why callers use the result
// without a null check.
template <class T>
T* field(AppWindow& w, const char* name) {
  T* f = w.findChild<T*>(QString::fromLatin1(name));
  if (!f) qFatal("no widget %s", name);
  return f;
}

}  // namespace

class StartupTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this before each test function and before each data row. The new folder replaces
  // the last one, and the settings folder lies inside it. The admin password variable is removed
  // because signInAndRegistrationShowTheirMessages sets it and leaves it set.
  void init() {
    docs_ = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", (docs_->path() + "/config").toUtf8());
    qunsetenv("ORDAVO_MASTER_ADMIN_PASSWORD");
  }

  void freshFolderShowsLoginInArabicRightToLeft() {
    QString error;
    auto app = App::start(docs_->path() + "/Documents", &error);
    QVERIFY2(app, qPrintable(error));
    QCOMPARE(boxFileCount(docs_->path() + "/Documents/velmora"), kDeskBoxFiles);
    AppWindow& w = app->window();
    QVERIFY(qobject_cast<LoginScreen*>(w.currentScreen()));
    QCOMPARE(w.windowTitle(), QStringLiteral("Ordavo"));
    QCOMPARE(w.minimumSize(), QSize(1350, 550));
    QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(field<QLabel>(w, "loginTitle")->text(), QStringLiteral("تسجيل الدخول"));
    QCOMPARE(field<QPushButton>(w, "registerButton")->text(), QStringLiteral("تسجيل حساب جديد"));
    QCOMPARE(field<QLineEdit>(w, "signInUsername")->accessibleName(), QStringLiteral("اسم المستخدم"));
    QCOMPARE(field<QLineEdit>(w, "adminPassword")->echoMode(), QLineEdit::Password);
    QCOMPARE(w.layoutDirection(), Qt::RightToLeft);
    // The admin password keeps the passwords' label, and says on the screen
    // and to a screen reader that it is the admin's.
    auto* admin = field<QLineEdit>(w, "adminPassword");
    QCOMPARE(admin->accessibleName(), QStringLiteral("كلمة المرور"));
    QCOMPARE(admin->placeholderText(), QStringLiteral("كلمة مرور المستخدم الرئيسي"));
    QCOMPARE(QAccessible::queryAccessibleInterface(admin)->text(QAccessible::Description), admin->placeholderText());
    QCOMPARE(field<QLineEdit>(w, "newPassword")->placeholderText(), QStringLiteral("كلمة المرور"));
  }

  void existingFolderIsLoadedNotRecreated() {
    prepare(docs_->path(), [](Variables& v) { v.students.put(store::Key("0101"), store::Value("kept")); });
    const std::string file = (docs_->path() + "/velmora/students.kesto").toStdString();
    const auto size = std::filesystem::file_size(file);
    QString error;
    auto app = App::start(docs_->path(), &error);
    QVERIFY2(app, qPrintable(error));
    QCOMPARE(boxFileCount(docs_->path() + "/velmora"), kDeskBoxFiles);
    QCOMPARE(std::filesystem::file_size(file), size);
    QCOMPARE(QString::fromStdString(Variables().students.get(store::Key("0101")).asText()), QStringLiteral("kept"));
  }

  // An int column is used because a bool could not tell a missing setting from a stored false.
  void firstScreenFollowsSignedIn_data() {
    QTest::addColumn<int>("stored");  // -1 absent, 0 false, 1 true
    QTest::addColumn<bool>("main");
    QTest::newRow("absent") << -1 << false;
    QTest::newRow("false") << 0 << false;
    QTest::newRow("true") << 1 << true;
  }
  void firstScreenFollowsSignedIn() {
    QFETCH(int, stored);
    QFETCH(bool, main);
    prepare(docs_->path(), [stored](Variables& v) {
      // For -1 nothing is written and the key stays absent; 0 stores false and 1 stores true.
      if (stored >= 0) v.settings.put(store::Key(kSignedIn), store::Value(stored == 1));
    });
    QString error;
    auto app = App::start(docs_->path(), &error);
    QVERIFY2(app, qPrintable(error));
    // Both casts are checked so that one screen is present and the other is not. With `main`
    // false, a screen of some third type would pass this line but fail the next.
    QCOMPARE(qobject_cast<DataScreen*>(app->window().currentScreen()) != nullptr, main);
    QCOMPARE(qobject_cast<LoginScreen*>(app->window().currentScreen()) != nullptr, !main);
  }

  // A second running copy of the program, started as the desk would start it,
  // stops with a message instead of touching the first copy's boxes.
  void aSecondCopyIsRefusedByTheLock() {
    QString error;
    auto first = App::start(docs_->path() + "/Documents", &error);
    QVERIFY(first);
    QProcess second;
    startDesk(second);
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitCode(), 1);
    QVERIFY2(second.readAllStandardError().contains("already open"), "no lock message");
    // The first copy goes on working.
    Variables().users.put(store::Key("desk"), store::Value("record"));
    QCOMPARE(Variables().users.length(), 1u);
    // In one process too, a second start is refused and leaves the first attached.
    QString again;
    QVERIFY(!App::start(docs_->path() + "/Documents", &again));
    QVERIFY(again.contains("already open"));
    QCOMPARE(Variables().users.length(), 1u);
  }

  // Help is printed without a display to open a window on and without
  // touching the data folder, wherever it stands among the arguments.
  void helpNeedsNoWindowNorDataFolder_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("--help") << QStringList{"--help"};
    QTest::newRow("-h") << QStringList{"-h"};
    QTest::newRow("after another") << QStringList{"--set-master-password", "-h"};
  }
  void helpNeedsNoWindowNorDataFolder() {
    QFETCH(QStringList, arguments);
    QProcess help;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", docs_->path());
    env.insert("XDG_CONFIG_HOME", docs_->path() + "/config");
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_DOCUMENTS_DIR"}) env.remove(name);
    help.setProcessEnvironment(env);
    help.start(QStringLiteral(ORDAVO_EXE), arguments);
    QVERIFY(help.waitForFinished(30000));
    const QString out = QString::fromUtf8(help.readAllStandardOutput());
    QCOMPARE(help.exitStatus(), QProcess::NormalExit);
    QCOMPARE(help.exitCode(), 0);
    for (const char* named : {"Usage: ordavo", "ORDAVO_MASTER_ADMIN_PASSWORD", "--set-master-password", "-h, --help"}) {
      QVERIFY2(out.contains(QLatin1String(named)), qPrintable(out));
    }
    QVERIFY(QDir(docs_->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
  }

  void aDamagedBoxIsRepairedAndStartUpGoesOn() {
    prepare(docs_->path(), [](Variables& v) { v.students.put(store::Key("0101"), store::Value("kept")); });
    {
      // Four stray bytes go after the valid end of the box. The block closes the stream, so they
      // are on disk before the start reads the file.
      std::ofstream out((docs_->path() + "/velmora/students.kesto").toStdString(), std::ios::app | std::ios::binary);
      out << "torn";
    }
    QString error;
    auto app = App::start(docs_->path(), &error);
    QVERIFY2(app, qPrintable(error));
    // The record written before the stray bytes is still counted, so the repair drops only the
    // damaged end.
    QCOMPARE(Variables().students.length(), 1u);
  }

  // The damaged end cut off at opening is kept as found, and the main screen
  // says so in red, naming where.
  void aRepairedBoxIsToldInRedOnTheMainScreen() {
    prepare(docs_->path(), [](Variables& v) {
      // Signed in, the start goes straight to the main screen, where the message is expected.
      v.settings.put(store::Key(kSignedIn), store::Value(true));
      v.students.put(store::Key("0101"), store::Value("kept"));
    });
    const std::string file = (docs_->path() + "/velmora/students.kesto").toStdString();
    {
      std::ofstream out(file, std::ios::app | std::ios::binary);
      out << "torn";
    }
    // Measured after the damage and before the start, because opening cuts the file. If the sound
    // box has N bytes, this is N + 4: the kept copy must have N + 4 and the live file N again.
    const auto damagedSize = std::filesystem::file_size(file);
    QString error;
    auto app = App::start(docs_->path(), &error);
    QVERIFY2(app, qPrintable(error));
    QVERIFY(qobject_cast<DataScreen*>(app->window().currentScreen()));
    app->window().show();
    MessageBar& bar = app->window().messageBar();
    // The message need not be there as soon as show() returns, so the event loop is run until it
    // appears or the time limit passes.
    QTRY_VERIFY(bar.isVisible() && bar.text().contains("damaged"));
    QCOMPARE(bar.kind(), MessageBar::Kind::Failure);
    const QString marker = QStringLiteral("students: the file as found is kept as ");
    QVERIFY2(bar.text().contains(marker), qPrintable(bar.text()));
    // Everything after the marker is taken as the path, which works because the path ends the
    // message: "kept as /a/b." gives "/a/b" once the full stop is cut off.
    QString kept = bar.text().mid(bar.text().indexOf(marker) + marker.size());
    kept.chop(1);  // the closing full stop
    QCOMPARE(std::filesystem::file_size(kept.toStdString()), damagedSize);
    QCOMPARE(std::filesystem::file_size(file), damagedSize - 4);
  }

  // The red bar says what was cut off where and why.
  void aRepairedBoxSaysWhatWasCutOffWhereAndWhy() {
    prepare(docs_->path(), [](Variables& v) {
      v.settings.put(store::Key(kSignedIn), store::Value(true));
      v.students.put(store::Key("0101"), store::Value("kept"));
    });
    const std::string file = (docs_->path() + "/velmora/students.kesto").toStdString();
    const auto soundSize = std::filesystem::file_size(file);
    {
      std::ofstream out(file, std::ios::app | std::ios::binary);
      out << "torn";
    }
    QString error;
    auto app = App::start(docs_->path(), &error);
    QVERIFY2(app, qPrintable(error));
    app->window().show();
    MessageBar& bar = app->window().messageBar();
    QTRY_VERIFY(bar.isVisible() && bar.text().contains("damaged"));
    const QString found = QString::fromStdString(file) + QStringLiteral(": 4 bytes dropped from byte ") +
                          QString::number(soundSize) + QStringLiteral(" (length past the end); students: ");
    QVERIFY2(bar.text().contains(found), qPrintable(bar.text()));
  }

  void theDaysBackupIsMadeAtStart() {
    prepare(docs_->path(), [](Variables& v) { v.students.put(store::Key("0101"), store::Value("kept")); });
    const QString day = docs_->path() + "/velmora-backups/" + QDate::currentDate().toString("yyyy-MM-dd");
    {
      QString error;
      auto app = App::start(docs_->path(), &error);
      QVERIFY2(app, qPrintable(error));
      QVERIFY(app->state().backupFailure.isEmpty());
    }
    QCOMPARE(store::backupBoxNames(day.toStdString()).size(), static_cast<std::size_t>(kDeskBoxFiles));
    const auto size = store::backupBoxBytes(day.toStdString(), "students.kesto").size();
    QCOMPARE(size, std::filesystem::file_size((docs_->path() + "/velmora/students.kesto").toStdString()));
  }

  // The day's backup runs beside the desk, which writes at once: the copy
  // holds the boxes as they were opened.
  void theBackupAtStartHoldsTheBoxesAsOpened() {
    prepare(docs_->path(), [](Variables& v) { v.students.put(store::Key("0101"), store::Value("kept")); });
    const QString day = docs_->path() + "/velmora-backups/" + QDate::currentDate().toString("yyyy-MM-dd");
    {
      QString error;
      auto app = App::start(docs_->path(), &error);
      QVERIFY2(app, qPrintable(error));
      for (int i = 0; i < 50; ++i) {
        Variables().students.put(store::Key("02" + std::to_string(i)), store::Value(std::string(200, 'x')));
      }
      Variables().teachersSelected.clear();
    }
    store::Store copy(boxesOfBackup(day, docs_->path() + "/opened-backup"), [](const std::string&) {});
    QCOMPARE(copy.openBox("students").keys(), std::vector<store::Key>{store::Key("0101")});
  }

  // A day closed already (the backup after closing it cut by the program's
  // end) has its backup replaced at the next start, so the closed day's is
  // never the one lost.
  void aDayClosedAlreadyIsBackedUpAgainAtStart() {
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    const QString day = docs_->path() + "/velmora-backups/" + today;
    prepare(docs_->path(), [](Variables& v) { v.students.put(store::Key("0101"), store::Value("morning")); });
    {
      QString error;
      auto app = App::start(docs_->path(), &error);
      QVERIFY2(app, qPrintable(error));
    }
    // Closed, and the program ended before the backup after it was made.
    prepare(docs_->path(), [&](Variables& v) {
      v.allhistory.put(store::Key(today.toStdString()), store::Value(store::List{store::Value("entry")}));
    });
    {
      QString error;
      auto app = App::start(docs_->path(), &error);
      QVERIFY2(app, qPrintable(error));
    }
    store::Store copy(boxesOfBackup(day, docs_->path() + "/opened-backup"), [](const std::string&) {});
    QCOMPARE(copy.openBox("allhistory").keys(), std::vector<store::Key>{store::Key(today.toStdString())});
  }

  // A backup place that hangs (here held by another program) never keeps
  // the desk from ending, nor from starting again on its data folder.
  void theDeskEndsAndStartsAgainWhileItsBackupPlaceHangs() {
    const QString place = docs_->path() + "/place";
    QVERIFY(QDir().mkpath(place));
    qputenv("ORDAVO_BACKUP_DIR", place.toUtf8());
    auto cleanup = qScopeGuard([] { qunsetenv("ORDAVO_BACKUP_DIR"); });
    int holding[2], release[2];
    QVERIFY(::pipe(holding) == 0 && ::pipe(release) == 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
      const int fd = ::open((place + "/" + store::kBackupPlaceLock).toLocal8Bit().constData(), O_RDWR | O_CREAT, 0600);
      char b = 1;
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(holding[1], &b, 1) != 1) ::_exit(1);
      ::read(release[0], &b, 1);
      ::_exit(0);
    }
    char b = 0;
    QCOMPARE(::read(holding[0], &b, 1), ssize_t{1});
    for (int start = 0; start < 2; ++start) {
      QString error;
      auto app = App::start(docs_->path(), &error);
      QVERIFY2(app, qPrintable(error));
      QElapsedTimer closing;
      closing.start();
      app.reset();
      QVERIFY2(closing.elapsed() < 10000, qPrintable(QString::number(closing.elapsed())));
    }
    QCOMPARE(::write(release[1], &b, 1), ssize_t{1});
    ::waitpid(holder, nullptr, 0);
    for (int fd : {holding[0], holding[1], release[0], release[1]}) ::close(fd);
    QTRY_COMPARE_WITH_TIMEOUT(BackgroundBackup::running(), 0, 15000);
  }

  // A backup that cannot be written never stops the desk; the main screen
  // says so in red, once a day.
  void aFailedBackupIsToldOnceADay() {
    prepare(docs_->path(), [](Variables& v) { v.settings.put(store::Key(kSignedIn), store::Value(true)); });
    // An ordinary file stands where a parent folder is needed, so making "backups" below it fails
    // with "Not a directory".
    QFile blocker(docs_->path() + "/not-a-folder");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("ORDAVO_BACKUP_DIR", (docs_->path() + "/not-a-folder/backups").toUtf8());
    // A failed check returns from the test early; the guard still removes the variable, so later
    // tests do not back up to this path.
    auto cleanup = qScopeGuard([] { qunsetenv("ORDAVO_BACKUP_DIR"); });
    // Each round ends its App before the next begins, so the second start can open the same folder
    // and has to know from the first that the day's failure was already told.
    for (int start = 0; start < 2; ++start) {
      QString error;
      auto app = App::start(docs_->path(), &error);
      QVERIFY2(app, qPrintable(error));
      QVERIFY(qobject_cast<DataScreen*>(app->window().currentScreen()));
      app->window().show();
      MessageBar& bar = app->window().messageBar();
      if (start == 0) {
        QTRY_VERIFY(bar.isVisible());
        QCOMPARE(bar.kind(), MessageBar::Kind::Failure);
        QVERIFY2(bar.text().startsWith("Backup failed: ") && bar.text().contains("Not a directory"),
                 qPrintable(bar.text()));
      } else {
        // A message that must not come cannot be polled for, so the event loop runs for 50 ms to
        // let a late one appear.
        QTest::qWait(50);
        QVERIFY(!bar.isVisible());
      }
    }
  }

  void signInAndRegistrationShowTheirMessages() {
    qputenv("ORDAVO_MASTER_ADMIN_PASSWORD", "master secret");
    QString error;
    auto app = App::start(docs_->path(), &error);
    QVERIFY(app);
    AppWindow& w = app->window();
    auto* bar = &w.messageBar();

    QTest::mouseClick(field<QPushButton>(w, "loginButton"), Qt::LeftButton);
    QCOMPARE(bar->text(), QStringLiteral("Please fill in all fields"));
    QCOMPARE(bar->kind(), MessageBar::Kind::Failure);
    QVERIFY(bar->isVisibleTo(&w));

    QTest::keyClicks(field<QLineEdit>(w, "newUsername"), "desk");
    QTest::keyClicks(field<QLineEdit>(w, "newPassword"), "pw 1");
    QTest::keyClicks(field<QLineEdit>(w, "adminPassword"), "wrong");
    QTest::mouseClick(field<QPushButton>(w, "registerButton"), Qt::LeftButton);
    QCOMPARE(bar->text(), QStringLiteral("Wrong admin password"));

    field<QLineEdit>(w, "adminPassword")->setText("master secret");
    QTest::mouseClick(field<QPushButton>(w, "registerButton"), Qt::LeftButton);
    QCOMPARE(bar->text(), QStringLiteral("Done"));
    QCOMPARE(bar->kind(), MessageBar::Kind::Success);
    QVERIFY(field<QLineEdit>(w, "newUsername")->text().isEmpty());
    QVERIFY(app->state().login.adminPassword.isEmpty());

    QTest::keyClicks(field<QLineEdit>(w, "signInUsername"), "desk");
    QTest::keyClicks(field<QLineEdit>(w, "signInPassword"), "pw 2");
    QTest::keyClick(field<QLineEdit>(w, "signInPassword"), Qt::Key_Return);
    QCOMPARE(bar->text(), QStringLiteral("Wrong Password"));

    field<QLineEdit>(w, "signInPassword")->setText("pw 1");
    QTest::mouseClick(field<QPushButton>(w, "loginButton"), Qt::LeftButton);
    QVERIFY(qobject_cast<DataScreen*>(w.currentScreen()));
    QCOMPARE(Variables().settings.get(store::Key(kSignedIn)), store::Value(true));

    // The name outlives the screen; the password is gone once signed in.
    QVERIFY(app->state().login.password.isEmpty());
    w.openLogin();
    QCOMPARE(field<QLineEdit>(w, "signInUsername")->text(), QStringLiteral("desk"));
    QCOMPARE(field<QLineEdit>(w, "signInPassword")->text(), QString());
    QTest::mouseClick(field<QPushButton>(w, "loginButton"), Qt::LeftButton);
    QCOMPARE(bar->text(), QStringLiteral("Please fill in all fields"));
    QVERIFY(qobject_cast<LoginScreen*>(w.currentScreen()));
  }

  // Signed in by typing, then signed out by Save & Clear: the login screen
  // keeps the name but no password, so a click on the sign-in button signs
  // nobody in; the next person signs in only with the password typed again.
  void aSignedOutDeskAsksForThePasswordAgain() {
    qputenv("ORDAVO_MASTER_ADMIN_PASSWORD", "master secret");
    auto unset = qScopeGuard([] { qunsetenv("ORDAVO_MASTER_ADMIN_PASSWORD"); });
    const QString start = QDir::currentPath();
    auto back = qScopeGuard([start] { QDir::setCurrent(start); });
    QDir::setCurrent(docs_->path());
    testing::LocalGateway gateway;
    QFile settings(docs_->path() + "/settings.txt");
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(QByteArray::fromStdString(gateway.settingsText()));
    settings.close();
    QFile admins(docs_->path() + "/admins.txt");
    QVERIFY(admins.open(QIODevice::WriteOnly));
    admins.write("NorthTessarEncoding0100");
    admins.close();

    QString error;
    auto app = App::start(docs_->path(), &error);
    QVERIFY2(app, qPrintable(error));
    AppWindow& w = app->window();
    w.resize(1366, 768);
    w.show();
    QTest::keyClicks(field<QLineEdit>(w, "newUsername"), "desk");
    QTest::keyClicks(field<QLineEdit>(w, "newPassword"), "pw 1");
    QTest::keyClicks(field<QLineEdit>(w, "adminPassword"), "master secret");
    QTest::mouseClick(field<QPushButton>(w, "registerButton"), Qt::LeftButton);
    QCOMPARE(w.messageBar().text(), QStringLiteral("Done"));
    QTest::keyClicks(field<QLineEdit>(w, "signInUsername"), "desk");
    QTest::keyClicks(field<QLineEdit>(w, "signInPassword"), "pw 1");
    QTest::mouseClick(field<QPushButton>(w, "loginButton"), Qt::LeftButton);
    QVERIFY(qobject_cast<DataScreen*>(w.currentScreen()));

    QTest::mouseClick(field<QToolButton>(w, "destination Export Data"), Qt::LeftButton);
    QTest::mouseClick(field<QWidget>(w, "saveAndClear"), Qt::LeftButton);
    // The drawer is not counted this time.
    QTRY_VERIFY(w.findChild<QPushButton*>(QStringLiteral("skipCashCount")));
    QTest::mouseClick(field<QPushButton>(w, "skipCashCount"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<LoginScreen*>(w.currentScreen()), 30000);
    QCOMPARE(Variables().settings.get(store::Key(kSignedIn)), store::Value(false));
    QCOMPARE(field<QLineEdit>(w, "signInUsername")->text(), QStringLiteral("desk"));
    QCOMPARE(field<QLineEdit>(w, "signInPassword")->text(), QString());

    QTest::mouseClick(field<QPushButton>(w, "loginButton"), Qt::LeftButton);
    QTRY_COMPARE(w.messageBar().text(), QStringLiteral("Please fill in all fields"));
    QVERIFY(qobject_cast<LoginScreen*>(w.currentScreen()));
    QCOMPARE(Variables().settings.get(store::Key(kSignedIn)), store::Value(false));

    QTest::keyClicks(field<QLineEdit>(w, "signInPassword"), "pw 1");
    QTest::keyClick(field<QLineEdit>(w, "signInPassword"), Qt::Key_Return);
    QTRY_VERIFY(qobject_cast<DataScreen*>(w.currentScreen()));
  }

  void theMainFrameKeepsItsPage() {
    prepare(docs_->path(), [](Variables& v) { v.settings.put(store::Key(kSignedIn), store::Value(true)); });
    QString error;
    auto app = App::start(docs_->path(), &error);
    QVERIFY(app);
    AppWindow& w = app->window();
    const QStringList labels = {"Books", "Teachers", "Subjects", "Rooms", "Add Student", "Online Codes", "Export Data"};
    for (const QString& label : labels) {
      // Each destination button is found by its object name, "destination " followed by the label.
      auto* b = w.findChild<QToolButton*>("destination " + label);
      QVERIFY2(b, qPrintable(label));
      QCOMPARE(b->accessibleName(), label);
    }
    QTest::mouseClick(w.findChild<QToolButton*>("destination Books"), Qt::LeftButton);
    auto* pages = w.findChild<QStackedWidget*>("pages");
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("page Books"));
    w.openLogin();
    w.openMain();
    // Index 0 is the Books page. The stack and the button are looked up again because the main
    // screen was left and reopened in between.
    QCOMPARE(w.findChild<QStackedWidget*>("pages")->currentIndex(), 0);
    QVERIFY(w.findChild<QToolButton*>("destination Books")->isChecked());
  }

  // Closing the window ends the program: the journal is emptied as the
  // event loop ends, before the program waits for anything, so nothing is
  // left to be applied again at the next start.
  void closingTheWindowSettlesTheJournal() {
    prepare(docs_->path(), [](Variables& v) { v.settings.put(store::Key(kSignedIn), store::Value(true)); });
    QString error;
    auto app = App::start(docs_->path(), &error);
    QVERIFY2(app, qPrintable(error));
    app->window().show();
    Variables().students.put(store::Key("0101"), store::Value("kept"));
    const std::string journal = (docs_->path() + "/velmora/journal.kestoj").toStdString();
    QVERIFY(std::filesystem::file_size(journal) > 0);
    bool closed = false;
    QTimer::singleShot(0, &app->window(), [&] { closed = app->window().close(); });
    bool stuck = false;
    QTimer::singleShot(20000, qApp, [&] {
      stuck = true;
      QCoreApplication::quit();
    });
    QApplication::exec();
    QVERIFY(closed);
    QVERIFY2(!stuck, "closing the window did not end the event loop");
    QCOMPARE(std::filesystem::file_size(journal), 0u);
  }

  // A session that ends sends SIGTERM, Ctrl+C in a terminal SIGINT: the
  // program ends through its own exit path, its journal emptied and its
  // boxes let go.
  void aQuitSignalEndsTheProgramWithItsJournalSettled() {
    const QString docs = docs_->path() + "/Documents";
    prepare(docs, [](Variables&) {
      // A message waiting: the program tries it at once and, with no
      // gateway set up, writes down the failed try.
      Outbox outbox(Variables::dataStore().box(kOutboxBox));
      outbox.sendReport("01001234567", "report", "", {}, nullptr);
    });
    const std::string data = (docs + "/velmora").toStdString();
    for (int sig : {SIGTERM, SIGINT}) {
      QProcess desk;
      startDesk(desk);
      QVERIFY(desk.waitForStarted(30000));
      QByteArray said;
      QTRY_VERIFY_WITH_TIMEOUT((said += desk.readAllStandardError()).contains("Message waiting in the outbox"), 30000);
      QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::file_size(data + "/journal.kestoj") > 0, 30000);
      ::kill(static_cast<pid_t>(desk.processId()), sig);
      QVERIFY(desk.waitForFinished(30000));
      QCOMPARE(desk.exitStatus(), QProcess::NormalExit);
      QCOMPARE(desk.exitCode(), 0);
      QCOMPARE(std::filesystem::file_size(data + "/journal.kestoj"), 0u);
      for (const auto& e : std::filesystem::directory_iterator(data)) {
        QVERIFY2(e.path().extension() != ".lock", e.path().c_str());
      }
    }
  }

 private:
  // The program as the desk starts it, at home in the test's folder (its
  // documents folder, its config, its working folder).
  void startDesk(QProcess& desk) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", docs_->path());
    env.insert("XDG_CONFIG_HOME", docs_->path() + "/config");
    env.remove("XDG_DOCUMENTS_DIR");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    desk.setProcessEnvironment(env);
    desk.setWorkingDirectory(docs_->path());
    desk.start(QStringLiteral(ORDAVO_EXE), {});
  }

  // Owns the folder each path in the tests starts from; replacing or destroying it deletes the
  // folder with its contents.
  std::unique_ptr<QTemporaryDir> docs_;
};

int main(int argc, char** argv) {
  // Set before QApplication is built, because its constructor picks the platform plugin.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Fonts can be loaded only once the application object exists.
  App::useBundledFont();
  StartupTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "startup_test.moc"
