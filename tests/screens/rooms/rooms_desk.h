// What the room screen's and the sessions' tests share: the desk on its real
// screens, started on the records a test writes, with a working folder
// (where settings.txt and the workbooks lie) made current and naming a
// gateway on 127.0.0.1; and the lookups those tests make.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>
#include <string>

#include "../../classes/local_gateway.h"
#include "classes/rooms/rooms.h"
#include "screen_fixture.h"
#include "widgets/message_bar.h"

namespace ordavo::testing {

class RoomsDesk {
 protected:
  // For the test's init(); a failure there skips the test.
  void openDesk(const std::function<void(Variables&)>& prepare) {
    gateway_ = std::make_unique<LocalGateway>();
    QVERIFY(gateway_->listening());
    work_ = std::make_unique<QTemporaryDir>();
    QFile settings(work_->path() + "/settings.txt");
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(QByteArray::fromStdString(gateway_->settingsText()));
    settings.close();
    QDir::setCurrent(work_->path());
    desk_ = std::make_unique<DeskUnderTest>(prepare);
    desk_->window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&desk_->window()));
  }
  // For the test's cleanup().
  void closeDesk() {
    desk_.reset();
    gateway_.reset();
    QDir::setCurrent(QDir::tempPath());
    work_.reset();
  }

  // The first widget of type T now shown.
  template <class T>
  T* visible() {
    for (auto* w : desk_->window().findChildren<T*>()) {
      if (w->isVisible()) return w;
    }
    return nullptr;
  }
  QWidget* focused() { return QApplication::focusWidget(); }
  MessageBar* bar() { return desk_->find<MessageBar>(QStringLiteral("messageBar")); }
  Room stored(const std::string& name = "Room 1") { return storedRoom(name).value_or(Room{}); }

  std::unique_ptr<DeskUnderTest> desk_;
  std::unique_ptr<LocalGateway> gateway_;
  std::unique_ptr<QTemporaryDir> work_;
};

}  // namespace ordavo::testing
