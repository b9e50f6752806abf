#include "screens/app/follow_changes.h"

#include <QWidget>
#include <exception>
#include <iostream>

#include "widgets/message_bar.h"

namespace ordavo {

void followChanges(QWidget* screen, Changes what, std::function<void()> draw) {
  QObject::connect(&DeskChanges::instance(), &DeskChanges::changed, screen,
                   [screen, what, draw = std::move(draw)](Changes changed) {
                     if (!(changed & what)) return;
                     // The action that told is stored already: a screen that
                     // cannot draw it says so, and the action stands.
                     try {
                       draw();
                     } catch (const std::exception& e) {
                       std::cerr << "Not drawn: " << e.what() << std::endl;
                       MessageBar::failureNear(screen, QString::fromUtf8(e.what()));
                     }
                   });
}

}  // namespace ordavo
