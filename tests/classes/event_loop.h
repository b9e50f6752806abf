// For service tests whose work completes on an event loop (gateway answers):
// a core application for the whole run.
#pragma once

#include <QCoreApplication>

#include "qt_environment.h"

namespace ordavo::testing {

inline const auto* const kQtApplication =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment<QCoreApplication>("service_test"));

// Runs the event loop until `ready` holds; false after 15 s.
template <class Pred>
bool waitUntil(Pred ready) {
  return waitFor(ready, 15000);
}

}  // namespace ordavo::testing
