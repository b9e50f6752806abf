/*
 * Keeps the one store pointer that box lookups, desk actions and whenStored() go through. It is
 * null until attach() sets it, and until then all three throw StoreError.
 */
#include "classes/common/variables.h"

#include "adapters/adapters.h"
#include "classes/branches/queue.h"
#include "classes/cards/cards.h"
#include "store/error.h"

namespace ordavo {

namespace {
store::Store* g_store = nullptr;
}  // namespace

store::Box& Variables::box(const char* name) {
  if (!g_store) throw store::StoreError(std::string("Box not found: ") + name + ".");
  return g_store->box(name);
}

std::unique_ptr<store::Store> openDataStore(const std::string& dir, store::Log log) {
  auto s = std::make_unique<store::Store>(dir, std::move(log));
  registerRecordAdapters(s->registry());
  openDataBoxes(*s);
  s->openBox(kOutboxBox);
  s->openBox(kCentralQueueBox);
  s->openBox(kCardsBox);
  return s;
}

// Takes no ownership: the caller keeps the store alive for as long as it is attached.
void Variables::attach(store::Store* store) { g_store = store; }

// The store is looked up while the base is built, so an action begun with none attached throws
// before it exists.
DeskAction::DeskAction() : store::Transaction(Variables::dataStore()) {}

void whenStored(std::function<void()> then) { Variables::dataStore().journal().whenStored(std::move(then)); }

bool Variables::attached() { return g_store != nullptr; }

store::Store& Variables::dataStore() {
  if (!g_store) throw store::StoreError("The data store is not open.");
  return *g_store;
}

}  // namespace ordavo
