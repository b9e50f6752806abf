// The boxes of a data folder, in the order start-up opens them.
#pragma once

#include <array>
#include <string_view>

namespace ordavo {

inline constexpr std::array<std::string_view, 21> kBoxNames = {
    "users",         "students",          "subjects",   "teachers",    "teachersSelected",
    "grades",        "rooms",             "books",      "todayhistory", "otherTodayhistory",
    "allhistory",    "onlinecodes",       "settings",   "total",       "packages",
    "clients",       "workspacerooms",    "chairs",     "mainSubjects", "statement",
    "report"};

}  // namespace ordavo
