#include "classes/central_store.h"

namespace ordavo {

// Placeholder until the libpq connection is built: every use says so.
struct CentralStore::Connection {};

CentralStore::CentralStore(const std::string&) {
  throw CentralError("This build has no connection to a central store.");
}

CentralStore::~CentralStore() = default;

void CentralStore::init() { throw CentralError("This build has no connection to a central store."); }

PushOutcome CentralStore::push(const CentralDay&) {
  throw CentralError("This build has no connection to a central store.");
}

}  // namespace ordavo
