#include "screens/app/app_window.h"

#include <QPointer>
#include <QVBoxLayout>

#include "screens/students/all_students.h"

#include "screens/accounts/login_screen.h"
#include "screens/app/data_screen.h"
#include "screens/app/overlay.h"
#include "widgets/accessibility.h"

namespace ordavo {

AppWindow::AppWindow(DeskState& state) : state_(state) {
  installAccessibility();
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
    screen_->hide();  // gone at once, for the keyboard and accessibility too
    screen_->deleteLater();
  }
  screen_ = screen;
  layout_->addWidget(screen_);
  screen_->show();
  messages_->raise();
}

// Back at the login screen the desk is signed out: the name may stay, the
// password never, so the next person signs in only with their own.
void AppWindow::openLogin() {
  state_.login.password.clear();
  setScreen(new LoginScreen(*this, state_));
}

void AppWindow::openMain() { setScreen(new DataScreen(*this, state_)); }

void AppWindow::openAllStudents() {
  if (overlay_) return;
  auto* screen = new AllStudents(*this, state_, this);
  overlay_ = screen;
  // The covered screen takes no keys and no clicks while All Students is
  // over it; once covered it is hidden, and out of the accessibility tree.
  QPointer<QWidget> covered = screen_;
  slideOver(*this, screen, covered, WhileSliding::CoveredDisabled);
  screen->setFocus();
  connect(screen, &AllStudents::closed, this, [this, screen, covered] {
    overlay_ = nullptr;
    // A screen put in the covered one's place meanwhile is left as it is.
    closeOver(screen, covered == screen_ ? covered.data() : nullptr);
    // The main screen redraws its page from the state the overlay may have filled.
    if (auto* main = qobject_cast<DataScreen*>(screen_)) main->selectPage(state_.selectedPage);
  });
}

}  // namespace ordavo
