/*
 * Builds the login form and runs its two actions, signing in and registering a new user. The typed
 * texts live in the LoginState of the desk's state: field() fills an input from its string there
 * and copies edits back, so signIn() and registerUser() read the state and not the widgets. Both
 * hand the texts to Accounts and show a refusal or an exception on the window's message bar. A
 * sign-in that succeeds makes the window replace this screen with the main one, while a
 * registration stays here and signs nobody in.
 */
#include "screens/accounts/login_screen.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "classes/accounts/accounts.h"
#include "classes/common/styles.h"
#include "generated/l10n.h"
#include "screens/app/app_window.h"
#include "widgets/palette.h"
#include "widgets/title_strip.h"
#include "widgets/ui_text.h"

namespace ordavo {

LoginScreen::LoginScreen(AppWindow& window, DeskState& state)
    : window_(window), state_(state.login) {
  setObjectName(QStringLiteral("loginScreen"));
  const S s = S::current();
  const Styles styles;

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);

  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("titleBar"));
  bar->setAttribute(Qt::WA_StyledBackground);
  // The id selector keeps the colour on the bar itself; a bare background rule would also reach
  // the widgets inside it.
  bar->setStyleSheet(QStringLiteral("#titleBar { background: %1; }").arg(kBrand.name()));
  auto* barLayout = new QVBoxLayout(bar);
  barLayout->setContentsMargins(8, 8, 8, 8);
  barLayout->addWidget(new TitleStrip(true, bar));
  column->addWidget(bar);
  // This stretch and the equal one after the last button share the spare height, which centres the
  // form below the bar.
  column->addStretch(1);

  auto* title = new QLabel(qs(s.login()), this);
  title->setObjectName(QStringLiteral("loginTitle"));
  title->setAlignment(Qt::AlignCenter);
  title->setStyleSheet(styles.style(kBrand, true, 35).css());
  column->addWidget(title);

  username_ = field(QStringLiteral("signInUsername"), qs(s.username()), state_.username, false);
  password_ = field(QStringLiteral("signInPassword"), qs(s.password()), state_.password, true);
  column->addWidget(username_, 0, Qt::AlignHCenter);
  column->addWidget(password_, 0, Qt::AlignHCenter);

  // The added rule stands last, so its white text and 25px size win over an equally specific rule
  // in the style before it.
  const QString buttonCss =
      styles.buttonStyle(kBrand, QColor(Qt::darkBlue), 20) +
      QStringLiteral("QPushButton { color: white; font-size: 25px; }");
  auto* login = new QPushButton(qs(s.login()), this);
  login->setObjectName(QStringLiteral("loginButton"));
  login->setStyleSheet(buttonCss);
  column->addWidget(login, 0, Qt::AlignHCenter);

  auto* divider = new QFrame(this);
  divider->setFixedHeight(2);
  divider->setStyleSheet(QStringLiteral("background: %1;").arg(kBrand.name()));
  column->addWidget(divider);

  newUsername_ = field(QStringLiteral("newUsername"), qs(s.username()), state_.newUsername, false);
  newPassword_ = field(QStringLiteral("newPassword"), qs(s.password()), state_.newPassword, true);
  adminPassword_ = field(QStringLiteral("adminPassword"), qs(s.password()), state_.adminPassword, true);
  // The three password fields share one label: what each is for is told
  // apart for screen readers, and the admin password's hint says so on
  // the screen too.
  username_->setAccessibleDescription(QStringLiteral("Sign in"));
  password_->setAccessibleDescription(QStringLiteral("Sign in"));
  newUsername_->setAccessibleDescription(QStringLiteral("New user"));
  newPassword_->setAccessibleDescription(QStringLiteral("New user"));
  adminPassword_->setPlaceholderText(qs(s.password2()));
  adminPassword_->setAccessibleDescription(qs(s.password2()));
  column->addWidget(newUsername_, 0, Qt::AlignHCenter);
  column->addWidget(newPassword_, 0, Qt::AlignHCenter);
  column->addWidget(adminPassword_, 0, Qt::AlignHCenter);

  auto* registerButton = new QPushButton(qs(s.registerNewUser()), this);
  registerButton->setObjectName(QStringLiteral("registerButton"));
  registerButton->setStyleSheet(buttonCss);
  column->addWidget(registerButton, 0, Qt::AlignHCenter);
  column->addStretch(1);

  // Enter acts in the last field of each group: the sign-in password signs in, the admin password
  // registers. In the other three fields it starts nothing.
  connect(login, &QPushButton::clicked, this, &LoginScreen::signIn);
  connect(registerButton, &QPushButton::clicked, this, &LoginScreen::registerUser);
  connect(password_, &QLineEdit::returnPressed, this, &LoginScreen::signIn);
  connect(adminPassword_, &QLineEdit::returnPressed, this, &LoginScreen::registerUser);
}

// Makes one input bound to text, which must be a string that lives longer than the screen, since
// the connection below keeps a reference to it. Typing "mona" in the sign-in name, for example,
// leaves "mona" in state_.username, where signIn() finds it.
QLineEdit* LoginScreen::field(const QString& objectName, const QString& label, QString& text,
                              bool secret) {
  // The stored text goes in before textChanged is connected, so a name kept from an earlier login
  // screen shows again without being written back.
  auto* edit = new QLineEdit(text, this);
  edit->setObjectName(objectName);
  edit->setAccessibleName(label);
  edit->setPlaceholderText(label);
  edit->setFixedWidth(300);
  edit->setAlignment(Qt::AlignCenter);
  if (secret) edit->setEchoMode(QLineEdit::Password);
  edit->setStyleSheet(
      QStringLiteral("QLineEdit { background: white; border: 2px solid %1; border-radius: 10px; "
                     "color: %2; font-weight: bold; font-size: 24px; padding: 6px; }")
          .arg(kAccent.name(), kBrand.name()));
  // The texts outlive the screen.
  connect(edit, &QLineEdit::textChanged, this, [&text](const QString& t) { text = t; });
  return edit;
}

// A refusal arrives as a result and a failure as an exception; both return early, leaving the
// typed texts in place for another try.
void LoginScreen::signIn() {
  try {
    const SignInResult r = Accounts().signIn(u8(state_.username), u8(state_.password));
    if (r != SignInResult::SignedIn) {
      window_.showFailure(messageFor(r));
      return;
    }
  } catch (const std::exception& e) {
    window_.showFailure(QString::fromUtf8(e.what()));
    return;
  }
  // Signed in: the password is not kept for whoever comes next.
  password_->clear();
  // Must come last: openMain() hides this screen and schedules its deletion, which waits for the
  // event loop, so returning from here is still valid.
  window_.openMain();
}

// Works from the three registration texts. Unless the result is Registered, the fields keep what
// was typed so it can be corrected.
void LoginScreen::registerUser() {
  try {
    const RegisterResult r = Accounts().registerUser(u8(state_.newUsername), u8(state_.newPassword),
                                                     u8(state_.adminPassword));
    if (r != RegisterResult::Registered) {
      window_.showFailure(messageFor(r));
      return;
    }
    // Clearing an input fires textChanged, which empties its string in the state too. The sign-in
    // pair goes as well, so the new user types their own name and password to get in.
    for (QLineEdit* e : {username_, password_, newUsername_, newPassword_, adminPassword_}) e->clear();
    window_.showDone(messageFor(r));
  } catch (const std::exception& e) {
    window_.showFailure(QString::fromUtf8(e.what()));
  }
}

}  // namespace ordavo
