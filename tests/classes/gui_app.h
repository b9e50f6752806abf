// For service tests that lay out text and pictures (the day's PDF) and wait
// on the event loop (gateway answers, work on other threads): one
// application with fonts for the whole run, on the offscreen platform.
#pragma once

#include <QGuiApplication>

#include "qt_environment.h"

namespace ordavo::testing {

inline const auto* const kGuiApplication =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment<QGuiApplication>("report_test", true));

}  // namespace ordavo::testing
