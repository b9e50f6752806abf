// The screen the desk works in all day: a navigation rail of eight pages and,
// beside it, the title strip above the page chosen.
#pragma once

#include <QWidget>

#include "screens/app/desk_state.h"

class QButtonGroup;
class QStackedWidget;

namespace ordavo {

class AppWindow;

class DataScreen : public QWidget {
  Q_OBJECT
 public:
  // The rail's destinations, in order; labels are fixed English texts.
  static const QStringList& pageLabels();

  DataScreen(AppWindow& window, DeskState& state);

  void selectPage(int index);
  int currentPage() const;
  // Tells in red what start-up found wrong (a failed backup, once a day; a
  // damaged box file that was repaired) and has not been told yet.
  void showNotice();

 private:
  QWidget* buildRail();

  AppWindow& window_;
  DeskState& state_;
  QButtonGroup* destinations_;
  QStackedWidget* pages_;
};

}  // namespace ordavo
