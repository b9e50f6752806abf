// The frameless main window: it shows one screen at a time, keeps the message
// bar every screen uses, and switches between the login and main screens.
#pragma once

#include <QWidget>

#include "screens/app/desk_state.h"
#include "widgets/message_bar.h"

class QVBoxLayout;

namespace ordavo {

class AppWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMinWidth = 1350;
  static constexpr int kMinHeight = 550;

  explicit AppWindow(DeskState& state);

  void openLogin();
  void openMain();
  // Opens All Students over the main screen, sliding up from the bottom;
  // closing it shows the main screen again as it was.
  void openAllStudents();
  QWidget* overlay() const { return overlay_; }
  QWidget* currentScreen() const { return screen_; }

  void showFailure(const QString& text) { messages_->showFailure(text); }
  void showDone(const QString& text) { messages_->showDone(text); }
  MessageBar& messageBar() { return *messages_; }

 signals:
  // Save & Clear has closed the day: the application backs it up, signs
  // the desk out and shows the login screen (App).
  void dayClosed();

 private:
  void setScreen(QWidget* screen);

  DeskState& state_;
  QVBoxLayout* layout_;
  QWidget* screen_ = nullptr;
  QWidget* overlay_ = nullptr;
  MessageBar* messages_;
};

}  // namespace ordavo
