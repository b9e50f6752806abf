// For service tests whose work completes on an event loop (gateway answers):
// one application for the whole run, with the catalogue loaded and no proxy
// (requests go straight to 127.0.0.1), and a wait that spins the loop.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkProxy>
#include <QThread>
#include <memory>

#include "generated/l10n.h"

namespace ordavo::testing {

class QtApplication : public ::testing::Environment {
 public:
  void SetUp() override {
    app_ = std::make_unique<QCoreApplication>(argc_, argv_);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    S::load(kAppLocale);
  }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[16] = "service_test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QCoreApplication> app_;
};

inline const auto* const kQtApplication = ::testing::AddGlobalTestEnvironment(new QtApplication);

// Runs the event loop until `ready` holds; false after a generous limit.
template <class Pred>
bool waitUntil(Pred ready) {
  QDeadlineTimer deadline(15000);
  while (!ready()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

}  // namespace ordavo::testing
