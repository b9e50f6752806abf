// Ordavo: the front desk program of a tutoring center.
#include <QApplication>
#include <QScreen>
#include <QStandardPaths>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "classes/accounts/accounts.h"
#include "classes/files/backups.h"
#include "screens/app/app.h"
#include "screens/app/app_window.h"

int main(int argc, char** argv) {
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
    if (std::strcmp(argv[i], "--help") == 0) {
      std::cout << "Usage: ordavo [--set-master-password | --set-backup-folder PATH]\n"
                   "  Starts the desk program on the data folder in your documents folder.\n"
                   "  --set-master-password     asks for the master admin password and stores its hash.\n"
                   "  --set-backup-folder PATH  makes PATH the folder of the daily backups\n"
                   "                            (ORDAVO_BACKUP_DIR, when set, comes first).\n";
      return 0;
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
