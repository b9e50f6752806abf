// Start-up: the data folder, the store with every box open, the language,
// the bundled font, and the main window with its first screen.
#pragma once

#include <QApplication>
#include <QString>
#include <memory>

#include "screens/app/desk_state.h"

namespace ordavo {

class AppWindow;
class BackgroundBackup;
class BackgroundScrub;
class CentralSender;
class DataFolder;
class Outbox;
class ReceiptDesk;

// The program's application object. Screens handle the failures of what
// they do themselves; a failure that still escapes an event handler is shown
// in red on the window where it happened instead of ending the program.
class DeskApplication : public QApplication {
  Q_OBJECT
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override;
};

class App {
 public:
  // Starts on the data folder `documentsDir` + "/velmora". Returns nullptr
  // and sets `error` when the folder cannot be made or a box cannot be
  // opened (for instance when another running copy holds its lock).
  static std::unique_ptr<App> start(const QString& documentsDir, QString* error);
  ~App();

  AppWindow& window() { return *window_; }
  DeskState& state() { return state_; }
  const QString& dataDir() const { return dataDir_; }
  // The open data folder, and whether the day's scrub still walks it.
  const DataFolder& folder() const { return *folder_; }
  bool scrubbing() const;

  // Registers the bundled Arabic font and makes it the first choice.
  static void useBundledFont();
  // Makes SIGTERM, SIGINT and SIGHUP (a session ending, Ctrl+C, a closed
  // terminal) quit the event loop as closing the window does, so the
  // program ends through its own exit path. Call once, after the
  // application object is made.
  static void quitOnSignals();

  // Syncs the boxes and empties the journal; a failure is told on standard
  // error (the journal then keeps its records for the next start). Done when
  // the program quits, before anything else is waited for.
  void settle();

 private:
  App() = default;
  // Save & Clear has closed the day: the closed day is backed up, the desk
  // signed out and the login screen shown.
  void dayClosed();

  QString dataDir_;
  std::unique_ptr<DataFolder> folder_;
  std::unique_ptr<BackgroundBackup> backup_;
  std::unique_ptr<Outbox> outbox_;
  std::unique_ptr<ReceiptDesk> receipts_;
  std::unique_ptr<CentralSender> central_;
  DeskState state_;
  std::unique_ptr<AppWindow> window_;
  std::unique_ptr<BackgroundScrub> scrub_;
};

}  // namespace ordavo
