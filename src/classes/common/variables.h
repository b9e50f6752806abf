// The central service object: a handle on every box the desk uses, the logo
// file name and the brand colours. Cheap to make: every instance reaches the
// same open boxes.
#pragma once

#include <QColor>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "adapters/box_names.h"
#include "store/box.h"
#include "store/store.h"

namespace ordavo {

// Keys of the settings box.
inline constexpr const char* kSignedIn = "signedin";
inline constexpr const char* kUser = "user";
inline constexpr const char* kSigninTime = "signin_time";
inline constexpr const char* kAdminPassword = "adminPassword";

// The box of messages waiting for the gateway; opened with the others.
inline constexpr const char* kOutboxBox = "outbox";

// Opens the store in `dir` with the record types registered and every box
// opened, in start-up order. Throws StoreError when a box cannot be opened
// (another running copy holds its lock, or it holds unreadable data).
std::unique_ptr<store::Store> openDataStore(const std::string& dir, store::Log log = {});

// One desk action: every write to the data folder's boxes made while it
// lives (the outbox's messages included) is stored by commit() whole or not
// at all, in one synced journal record. Left without commit() (an
// exception), it takes every one of them back. Actions nest: an inner one
// leaves its writes to the outer.
class DeskAction : public store::Transaction {
 public:
  DeskAction();
};

// Runs `then` once the desk action now being made is stored (at once when
// none is); an action taken back drops it.
void whenStored(std::function<void()> then);

class Variables {
 public:
  // Looks the boxes up in the store attached at start-up; throws StoreError
  // ("Box not found: ...") when a box is not open.
  Variables() = default;

  // The store every Variables reaches; set once the boxes are open.
  static void attach(store::Store* store);
  static store::Store& dataStore();
  static bool attached();
  // The open box `name` of that store; throws StoreError when there is none.
  static store::Box& box(const char* name);

  // A handle on every box of the data folder, named as the box (those no
  // operation uses too: they must be open all the same).
#define ORDAVO_BOX_HANDLE(name) store::Box& name = box(#name);
  ORDAVO_DATA_BOXES(ORDAVO_BOX_HANDLE)
#undef ORDAVO_BOX_HANDLE

  const QString logoFile = QStringLiteral("velmora.jpg");
  const QColor primaryColor = QColor::fromRgba(0xFF3F38A2);
  const QColor secondaryColor = QColor::fromRgba(0xFF3F38A2);
  const QColor accentColor = QColor::fromRgba(0xFF12B4FF);
};

}  // namespace ordavo
