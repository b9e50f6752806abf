// The boxes of a data folder, in the order start-up opens them.
#pragma once

#include <array>
#include <string_view>

#include "store/store.h"

namespace ordavo {

// Every box of a data folder, in the order start-up opens them: X(name) for
// each, so the names are written once (kBoxNames here, the handles of
// Variables among the services).
#define ORDAVO_DATA_BOXES(X)                                                                \
  X(users) X(students) X(subjects) X(teachers) X(teachersSelected) X(grades) X(rooms)       \
  X(books) X(todayhistory) X(otherTodayhistory) X(allhistory) X(onlinecodes) X(settings)   \
  X(total) X(packages) X(clients) X(workspacerooms) X(chairs) X(mainSubjects) X(statement) \
  X(report) X(cashcount) X(owed) X(receipts)

#define ORDAVO_BOX_NAME(name) std::string_view(#name),
inline constexpr std::array kBoxNames = {ORDAVO_DATA_BOXES(ORDAVO_BOX_NAME)};
#undef ORDAVO_BOX_NAME
static_assert(kBoxNames.size() == 24);

// The archive: boxes kept for good, keyed by date, and read a few keys at a
// time (one saved day, one student's history, today's sessions, one
// session's attendance). They hold their values encoded, so the years they
// keep cost neither start-up time nor memory; every other box holds its
// values decoded unless it grows past store::Box::kDefaultEncodedFrom.
inline constexpr std::array<std::string_view, 3> kArchiveBoxes = {"allhistory", "statement",
                                                                  "report"};

inline void holdArchiveBoxesEncoded(store::Store& store) {
  for (std::string_view name : kArchiveBoxes) store.setHolding(name, store::Box::Holding::Encoded);
}

// Opens every box of a data folder, in start-up order, the archive encoded.
inline void openDataBoxes(store::Store& store) {
  holdArchiveBoxesEncoded(store);
  for (std::string_view name : kBoxNames) store.openBox(name);
}

}  // namespace ordavo
