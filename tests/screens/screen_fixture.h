// Starts the program on a fresh data folder in a temporary documents folder,
// signed in, with the main screen showing; for the screen tests.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "classes/backups/backups.h"
#include "classes/common/variables.h"
#include "screens/app/app.h"
#include "screens/app/app_window.h"
#include "screens/app/data_screen.h"

namespace ordavo::testing {

class DeskUnderTest {
 public:
  // `prepare` writes records before the program starts.
  explicit DeskUnderTest(const std::function<void(Variables&)>& prepare = {}) {
    qputenv("XDG_CONFIG_HOME", (docs_.path() + "/config").toUtf8());
    {
      auto store = openDataStore((docs_.path() + "/velmora").toStdString(), [](const std::string&) {});
      Variables::attach(store.get());
      Variables v;
      v.settings.put(store::Key(kSignedIn), store::Value(true));
      if (prepare) prepare(v);
      Variables::attach(nullptr);
    }
    QString error;
    app_ = App::start(docs_.path(), &error);
    if (!app_) qFatal("start-up failed: %s", qPrintable(error));
    window().resize(1350, 800);
    window().show();
    // The start-up backup runs on a thread of its own; a test begins once it
    // has ended, so none of its file calls meets a test's file double or
    // faults. Its thread needs no event loop, and none runs meanwhile: what
    // the start queued (a first push, a first send) waits for the test.
    QElapsedTimer waited;
    waited.start();
    while (BackgroundBackup::running() > 0) {
      if (waited.elapsed() > 30000) qFatal("the start-up backup did not end");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  AppWindow& window() { return app_->window(); }
  DeskState& state() { return app_->state(); }
  DataScreen& main() { return *qobject_cast<DataScreen*>(window().currentScreen()); }
  QString workDir() const { return docs_.path(); }

  template <class T>
  T* find(const QString& objectName) {
    return window().findChild<T*>(objectName);
  }

 private:
  QTemporaryDir docs_;
  std::unique_ptr<App> app_;
};

// The main for a screen test program: offscreen platform, bundled font.
#define ORDAVO_SCREEN_TEST_MAIN(TestClass)               \
  int main(int argc, char** argv) {                      \
    qputenv("QT_QPA_PLATFORM", "offscreen");             \
    QApplication app(argc, argv);                        \
    ordavo::App::useBundledFont();                       \
    TestClass test;                                      \
    return QTest::qExec(&test, argc, argv);              \
  }

}  // namespace ordavo::testing
