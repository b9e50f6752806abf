// The boxes of a data folder, in the order start-up opens them.
#pragma once

#include <array>
#include <string_view>

#include "store/store.h"

namespace ordavo {

inline constexpr std::array<std::string_view, 21> kBoxNames = {
    "users",         "students",          "subjects",   "teachers",    "teachersSelected",
    "grades",        "rooms",             "books",      "todayhistory", "otherTodayhistory",
    "allhistory",    "onlinecodes",       "settings",   "total",       "packages",
    "clients",       "workspacerooms",    "chairs",     "mainSubjects", "statement",
    "report"};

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
