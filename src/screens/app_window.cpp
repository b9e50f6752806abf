/*
 * Shows one screen at a time in a frameless window, swapping login and main through setScreen,
 * which keeps the message bar on top.
 */
#include "screens/app_window.h"

#include <QVBoxLayout>

#include "screens/data_screen.h"
#include "screens/login_screen.h"

namespace ordavo {

AppWindow::AppWindow(DeskState& state) : state_(state) {
  setObjectName(QStringLiteral("appWindow"));
  setWindowTitle(QStringLiteral("Ordavo"));
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setMinimumSize(kMinWidth, kMinHeight);
  setAutoFillBackground(true);
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  messages_ = new MessageBar(this);
}

void AppWindow::setScreen(QWidget* screen) {
  if (screen_) {
    layout_->removeWidget(screen_);
    // Deferred, because the request to switch can come from a handler of the very screen being
    // replaced.
    screen_->deleteLater();
  }
  screen_ = screen;
  layout_->addWidget(screen_);
  screen_->show();
  messages_->raise();
}

void AppWindow::openLogin() { setScreen(new LoginScreen(*this, state_)); }

void AppWindow::openMain() { setScreen(new DataScreen(*this, state_)); }

}  // namespace ordavo
