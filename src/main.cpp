// Ordavo: the front desk program of a tutoring center.
#include <QApplication>
#include <QScreen>
#include <QStandardPaths>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <ostream>

#include "classes/accounts/accounts.h"
#include "classes/backups/backups.h"
#include "screens/app/app.h"
#include "screens/app/app_window.h"

namespace {

void printUsage(std::ostream& out) {
  out << "Usage: ordavo [--set-master-password | --set-backup-folder PATH | -h | --help]\n"
         "  Starts the desk program on the data folder velmora in your documents folder.\n"
         "\n"
         "  --set-master-password     asks twice for the master admin password, which registers\n"
         "                            the first user, and stores only its hash in\n"
         "                            ~/.config/ordavo/master-admin-password.\n"
         "  --set-backup-folder PATH  makes PATH the folder of the daily backups.\n"
         "  -h, --help                shows this text.\n"
         "\n"
         "Environment:\n"
         "  " << ordavo::kMasterPasswordEnv << "  the master admin password, instead of the stored hash.\n"
         "  ORDAVO_BACKUP_DIR             the folder of the daily backups, over --set-backup-folder.\n";
}

}  // namespace

int main(int argc, char** argv) {
  // Help needs no window and no data folder, wherever it stands.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      printUsage(std::cout);
      return 0;
    }
  }
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--set-master-password") == 0) {
      QCoreApplication core(argc, argv);
      return ordavo::runSetMasterPassword(std::cin, std::cout);
    }
    if (std::strcmp(argv[i], "--set-backup-folder") == 0) {
      QCoreApplication core(argc, argv);
      return ordavo::Backups::runSetBackupFolder(
          i + 1 < argc ? QString::fromLocal8Bit(argv[i + 1]) : QString(), std::cout);
    }
  }

  ordavo::DeskApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Ordavo"));
  QApplication::setApplicationDisplayName(QStringLiteral("Ordavo"));
  ordavo::App::useBundledFont();
  ordavo::App::quitOnSignals();

  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  QString error;
  auto desk = ordavo::App::start(documents, &error);
  if (!desk) {
    std::cerr << "Ordavo cannot start: " << error.toStdString() << std::endl;
    return 1;
  }
  // Fill the screen even where no window manager maximises a frameless window.
  auto& window = desk->window();
  if (QScreen* screen = QGuiApplication::primaryScreen()) window.setGeometry(screen->availableGeometry());
  window.showMaximized();
  const int status = app.exec();
  desk.reset();
  // A backup let go at the end still runs on its thread; the program ends
  // without destroying what it may use.
  if (ordavo::BackgroundBackup::running() > 0) {
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(status);
  }
  return status;
}
