// "Start Session" of a free room, opened from its tile on the Rooms page:
// the teacher, the stage, the fee and the center's share, each stored with
// the room as soon as it is chosen (Start or not), and "Start", which starts
// the session. What is refused shows in red.
#pragma once

#include <QString>
#include <memory>
#include <string>

#include "adapters/records.h"

class QDialog;

namespace ordavo {

class AppWindow;

// What the dialog of one room holds, kept by the Rooms page as long as the
// room's tile, so the dialog opens again as it was left.
struct StartChoices {
  std::string teacher;
  std::string stage;
  QString fee;
  QString share;

  // As the room stored holds them.
  static StartChoices of(const Room& room);
};

// Opens the dialog for the room stored as `roomName` over the window and
// returns it; when the room is gone it says so in red and opens nothing. Its
// teacher list is the teachers stored when it opens.
QDialog* openStartSessionDialog(AppWindow& window, const std::string& roomName,
                                std::shared_ptr<StartChoices> choices);

}  // namespace ordavo
