// A page of the main screen. Pages draw themselves from the desk state and
// the boxes; `refresh` redraws after the page is shown again or the records
// changed elsewhere.
#pragma once

#include <QWidget>

namespace ordavo {

class AppWindow;
struct DeskState;

class Page : public QWidget {
  Q_OBJECT
 public:
  Page(AppWindow& window, DeskState& state, QWidget* parent = nullptr)
      : QWidget(parent), window_(window), state_(state) {}
  virtual void refresh() {}

 protected:
  AppWindow& window_;
  DeskState& state_;
};

}  // namespace ordavo
