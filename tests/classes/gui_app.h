// For service tests that lay out text and pictures (the day's PDF) and wait
// on the event loop (gateway answers, work on other threads): one
// application with fonts for the whole run, on the offscreen platform, with
// the catalogue loaded and no proxy.
#pragma once

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QNetworkProxy>
#include <QThread>
#include <memory>

#include "generated/l10n.h"

namespace ordavo::testing {

class GuiApplication : public ::testing::Environment {
 public:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    S::load(kAppLocale);
  }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[16] = "report_test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QGuiApplication> app_;
};

inline const auto* const kGuiApplication = ::testing::AddGlobalTestEnvironment(new GuiApplication);

// Runs the event loop until `ready` holds; false after a generous limit.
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
