/*
 * Opens the data folder's boxes and gives the rest of the program one shared way to them through a
 * single store pointer. Start-up opens the store, then hands it to attach(); from then on a
 * Variables or a DeskAction can be made, and before that both throw StoreError.
 */
#include "classes/common/variables.h"

#include "adapters/adapters.h"
#include "adapters/box_names.h"
#include "classes/central/central_queue.h"
#include "store/error.h"

namespace ordavo {

namespace {
// Not owned: whoever holds the store from openDataStore() must keep it alive while this pointer is
// in use.
store::Store* g_store = nullptr;

store::Box& boxNamed(const char* name) {
  if (!g_store) throw store::StoreError(std::string("Box not found: ") + name + ".");
  return g_store->box(name);
}
}  // namespace

std::unique_ptr<store::Store> openDataStore(const std::string& dir, store::Log log) {
  // Opening does not attach the store; the caller does that with the returned one.
  auto s = std::make_unique<store::Store>(dir, std::move(log));
  registerRecordAdapters(s->registry());
  openDataBoxes(*s);
  s->openBox(kOutboxBox);
  s->openBox(kCentralQueueBox);
  return s;
}

void Variables::attach(store::Store* store) { g_store = store; }

DeskAction::DeskAction() : store::Transaction(Variables::dataStore()) {}

void whenStored(std::function<void()> then) { Variables::dataStore().journal().whenStored(std::move(then)); }

bool Variables::attached() { return g_store != nullptr; }

store::Store& Variables::dataStore() {
  if (!g_store) throw store::StoreError("The data store is not open.");
  return *g_store;
}

// The references are bound here for good, so a Variables must not outlive the store it was made
// from.
Variables::Variables()
    : statement(boxNamed("statement")),
      students(boxNamed("students")),
      teachers(boxNamed("teachers")),
      teachersSelected(boxNamed("teachersSelected")),
      subjects(boxNamed("subjects")),
      mainSubjects(boxNamed("mainSubjects")),
      grades(boxNamed("grades")),
      rooms(boxNamed("rooms")),
      books(boxNamed("books")),
      allhistory(boxNamed("allhistory")),
      todayhistory(boxNamed("todayhistory")),
      otherTodayhistory(boxNamed("otherTodayhistory")),
      onlinecodes(boxNamed("onlinecodes")),
      settings(boxNamed("settings")),
      users(boxNamed("users")),
      total(boxNamed("total")),
      report(boxNamed("report")) {
  // The boxes no operation uses must be open all the same.
  for (const char* name : {"packages", "clients", "chairs", "workspacerooms"}) boxNamed(name);
}

}  // namespace ordavo
