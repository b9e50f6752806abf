// How a screen hears that the records it shows changed: DeskChanges, the one
// way the services tell of it. A screen draws its records when it is made
// (a page also each time the main screen shows it again, Page::showAgain)
// and then only when told.
#pragma once

#include <functional>

#include "classes/common/desk_changes.h"

class QWidget;

namespace ordavo {

// Runs `draw` whenever a service tells of a change among `what`, for as long
// as `screen` lives. What `draw` throws shows in red near the screen.
void followChanges(QWidget* screen, Changes what, std::function<void()> draw);

}  // namespace ordavo
