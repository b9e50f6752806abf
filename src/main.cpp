// Ordavo: the front desk program of a tutoring center.
#include <QApplication>
#include <QScreen>
#include <QStandardPaths>
#include <cstring>
#include <iostream>

#include "classes/accounts.h"
#include "screens/app.h"
#include "screens/app_window.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--set-master-password") == 0) {
      QCoreApplication core(argc, argv);
      return ordavo::runSetMasterPassword(std::cin, std::cout);
    }
    if (std::strcmp(argv[i], "--help") == 0) {
      std::cout << "Usage: ordavo [--set-master-password]\n"
                   "  Starts the desk program on the data folder in your documents folder.\n"
                   "  --set-master-password  asks for the master admin password and stores its hash.\n";
      return 0;
    }
  }

  ordavo::DeskApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Ordavo"));
  QApplication::setApplicationDisplayName(QStringLiteral("Ordavo"));
  ordavo::App::useBundledFont();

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
  return app.exec();
}
