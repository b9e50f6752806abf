#include "screens/app/app.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QLocale>
#include <QSocketNotifier>
#include <QTimer>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <iostream>

#include "classes/accounts/accounts.h"
#include "classes/backups/backups.h"
#include "classes/backups/scrub.h"
#include "classes/branches/queue.h"
#include "classes/common/data_folder.h"
#include "classes/day_close/day_close.h"
#include "classes/messages/outbox.h"
#include "classes/receipts/receipts.h"
#include "generated/l10n.h"
#include "screens/app/app_window.h"
#include "screens/app/data_screen.h"
#include "widgets/message_bar.h"

namespace ordavo {

bool DeskApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    QWidget* near = qobject_cast<QWidget*>(receiver);
    if (!near) near = QApplication::activeWindow();
    std::cerr << "Not done: " << e.what() << std::endl;
    MessageBar::failureNear(near, QString::fromUtf8(e.what()));
  }
  return true;
}

void App::useBundledFont() {
  const int id = QFontDatabase::addApplicationFont(
      QStringLiteral(":/assets/fonts/Noto_Sans_Arabic/static/NotoSansArabic-Regular.ttf"));
  if (id < 0) {
    std::cerr << "The bundled Arabic font could not be loaded." << std::endl;
    return;
  }
  QFont font = QApplication::font();
  QStringList families = QFontDatabase::applicationFontFamilies(id);
  families << font.families() << QStringLiteral("DejaVu Sans");
  font.setFamilies(families);
  QApplication::setFont(font);
}

namespace {

// The scrub reads a slice, then rests: about 1 MB a second at most, at the
// lowest priority, so a day's seventh of five years takes about a minute.
constexpr std::uint64_t kScrubSlice = std::uint64_t{256} << 10;
constexpr std::chrono::milliseconds kScrubPause{200};
int gSignalPipe[2] = {-1, -1};

void onQuitSignal(int) {
  const char one = 1;
  // Only what a signal handler may do: the event loop does the rest.
  if (::write(gSignalPipe[1], &one, 1) < 0) { /* a quit is already waiting */ }
}
}  // namespace

void App::quitOnSignals() {
  if (gSignalPipe[0] >= 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gSignalPipe) != 0) {
    std::cerr << "Signals will end the program without settling its data." << std::endl;
    return;
  }
  auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
    char drained[16];
    while (::read(gSignalPipe[0], drained, sizeof drained) > 0) {
    }
    QCoreApplication::quit();
  });
  struct sigaction action {};
  action.sa_handler = onQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
}

void App::settle() {
  if (!folder_) return;
  try {
    folder_->settle();
  } catch (const std::exception& e) {
    std::cerr << "The data could not be settled: " << e.what() << std::endl;
  }
}

std::unique_ptr<App> App::start(const QString& documentsDir, QString* error) {
  std::unique_ptr<App> app(new App());
  app->dataDir_ = documentsDir + QStringLiteral("/velmora");
  // The store makes the data folder itself, readable by the user alone.
  if (documentsDir.isEmpty()) {
    *error = QStringLiteral("Could not create the data folder ") + app->dataDir_ + QStringLiteral(".");
    return nullptr;
  }
  try {
    app->folder_ = std::make_unique<DataFolder>(app->dataDir_.toStdString());
  } catch (const std::exception& e) {
    *error = QString::fromUtf8(e.what());
    return nullptr;
  }
  // The day's backup is of the boxes as opened, before anything is written;
  // it copies them on a thread of its own, and a failure never stops the
  // desk. A box whose damaged tail was cut off on opening is told in red.
  app->backup_ = Backups(app->dataDir_).startAtStart();
  app->state_.damagedNotice = app->folder_->damagedNotice(Backups(app->dataDir_).root().toStdString());
  // Messages left waiting by the last run go first, once the event loop runs;
  // after a restore, those the backup held wait for the desk's choice.
  app->outbox_ = Outbox::forDesk();
  app->outbox_->holdIfRestored();
  Outbox::attach(app->outbox_.get());
  QTimer::singleShot(0, app->outbox_.get(), &Outbox::resendNow);
  // With a central.conf beside settings.txt, closed days go to the central
  // store in the background, those left waiting by the last run first.
  if (centralConfigured(QDir::currentPath())) {
    app->central_ = CentralSender::forDesk(centralPushTo(QDir::currentPath()));
    CentralSender::attach(app->central_.get());
    app->central_->start();
  }

  // The desk works in Arabic, right to left; texts the screens write
  // literally stay as written.
  S::load(kAppLocale);
  QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
  QGuiApplication::setLayoutDirection(Qt::RightToLeft);

  app->window_ = std::make_unique<AppWindow>(app->state_);
  // Receipts print to the printer chosen on the Export Data page, off the
  // desk's path; a print that fails is told in red and the receipt waits
  // for a reprint.
  app->receipts_ = std::make_unique<ReceiptDesk>(QDir::currentPath());
  ReceiptDesk::attach(app->receipts_.get());
  QObject::connect(app->receipts_.get(), &ReceiptDesk::printed, app->window_.get(),
                   [w = app->window_.get()](quint32 number, const QString& failure) {
                     if (failure.isEmpty()) return;
                     w->messageBar().enqueue(QStringLiteral("Receipt %1 was not printed: %2").arg(number).arg(failure),
                                             MessageBar::Kind::Failure);
                   });
  QObject::connect(app->backup_.get(), &BackgroundBackup::finished, app->window_.get(),
                   [a = app.get()](const QString& failure) {
                     a->state_.backupFailure = failure;
                     if (auto* main = qobject_cast<DataScreen*>(a->window_->currentScreen())) main->showNotice();
                   });
  // Today's seventh of the bytes the boxes' hints say were synced is read
  // and checked in the background, slowly; a damaged frame is told in red.
  app->scrub_ = std::make_unique<BackgroundScrub>(*app->folder_, BackgroundScrub::partOfToday(), kScrubSlice,
                                                  kScrubPause, Backups(app->dataDir_).root().toStdString());
  QObject::connect(app->scrub_.get(), &BackgroundScrub::found, app->window_.get(), [a = app.get()](const QString& what) {
    a->window_->messageBar().enqueue(QStringLiteral("A saved record is damaged on disk: ") + what + QStringLiteral("."),
                                     MessageBar::Kind::Failure);
  });
  // Quitting settles the journal first, before the day's backup is waited
  // for, so a program stopped while waiting leaves nothing to apply again.
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, app->window_.get(), [a = app.get()] { a->settle(); });
  QObject::connect(app->window_.get(), &AppWindow::dayClosed, app->window_.get(), [a = app.get()] { a->dayClosed(); });
  if (Accounts::signedIn()) {
    app->window_->openMain();
  } else {
    app->window_->openLogin();
  }
  return app;
}

bool App::scrubbing() const { return scrub_ && !scrub_->done(); }

void App::dayClosed() {
  AppWindow* window = window_.get();
  // The closed day is backed up at once, replacing the morning's copy, on a
  // thread of its own so a slow backup folder never holds up the sign-out;
  // a failure is told in red wherever the desk is by then.
  BackgroundBackup* backup = Backups(dataDir_).startAfterClosingTheDay().release();
  backup->setParent(window);
  QObject::connect(backup, &BackgroundBackup::finished, window, [window, backup](const QString& failed) {
    if (!failed.isEmpty()) {
      window->messageBar().enqueue(QStringLiteral("The backup after closing the day failed: ") + failed,
                                   MessageBar::Kind::Failure);
    }
    backup->deleteLater();
  });
  try {
    Accounts::signOut();
  } catch (const std::exception& e) {
    window->messageBar().enqueue(QStringLiteral("Could not sign out: ") + QString::fromUtf8(e.what()),
                                 MessageBar::Kind::Failure);
    return;
  }
  window->openLogin();
}

App::~App() {
  scrub_.reset();
  settle();
  // The backups still running get a few seconds together to end; one that
  // hangs (a stalled network share) is let go, and what it began is removed
  // by the next backup, so the program always ends and frees the data folder.
  const auto deadline = std::chrono::steady_clock::now() + BackgroundBackup::kCloseWait;
  if (backup_) backup_->endBy(deadline);
  if (window_) {
    for (BackgroundBackup* b : window_->findChildren<BackgroundBackup*>()) b->endBy(deadline);
  }
  backup_.reset();
  window_.reset();
  if (outbox_) Outbox::attach(nullptr);
  outbox_.reset();
  if (receipts_) ReceiptDesk::attach(nullptr);
  receipts_.reset();
  if (central_) CentralSender::attach(nullptr);
  central_.reset();
}

}  // namespace ordavo
