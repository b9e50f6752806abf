// One Qt application for the whole run of a service test program, with the
// catalogue loaded and no proxy (requests go straight to 127.0.0.1), and a
// wait that spins its event loop. event_loop.h and gui_app.h say which
// application.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkProxy>
#include <QThread>
#include <memory>

#include "generated/l10n.h"

namespace ordavo::testing {

template <class App>
class QtEnvironment : public ::testing::Environment {
 public:
  // `name` is the program's name as Qt takes it; `offscreen` puts a GUI
  // application on the offscreen platform.
  explicit QtEnvironment(const char* name, bool offscreen = false) : offscreen_(offscreen) {
    qstrncpy(name_, name, sizeof name_);
  }
  void SetUp() override {
    if (offscreen_) qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = std::make_unique<App>(argc_, argv_);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    S::load(kAppLocale);
  }
  void TearDown() override { app_.reset(); }

 private:
  bool offscreen_;
  int argc_ = 1;
  char name_[16] = {};
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<App> app_;
};

// Runs the event loop until `ready` holds; false after `ms`, a generous limit.
template <class Pred>
bool waitFor(Pred ready, int ms = 30000) {
  QDeadlineTimer deadline(ms);
  while (!ready()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

}  // namespace ordavo::testing
