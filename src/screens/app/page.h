// A page of the main screen. A page draws itself from the desk state and the
// services when it is made and each time the main screen shows it again
// (showAgain); while it shows, it draws again what a service tells it
// changed (follow).
#pragma once

#include <QWidget>
#include <functional>

#include "classes/common/desk_changes.h"

namespace ordavo {

class AppWindow;
struct DeskState;

class Page : public QWidget {
  Q_OBJECT
 public:
  Page(AppWindow& window, DeskState& state, QWidget* parent = nullptr)
      : QWidget(parent), window_(window), state_(state) {}
  // Shows the page as the desk state holds it and the records are now: the
  // main screen calls it each time it shows the page.
  virtual void showAgain() {}

 protected:
  // Runs `draw` whenever a service tells of a change among `what` while the
  // page shows; a page out of view is drawn by showAgain when it comes back.
  void follow(Changes what, std::function<void()> draw);

  AppWindow& window_;
  DeskState& state_;
};

}  // namespace ordavo
