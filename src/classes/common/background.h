// Long file work (a large workbook, the day's PDF) runs on a thread of its
// own so the desk stays responsive and its progress marks can move. The work
// gets only what was read from the boxes beforehand, never a box: boxes are
// read and written on the desk's thread alone.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace ordavo {

// Runs `work` on a new thread; then, on `context`'s thread, `done` with its
// result, or with the message of what it threw in `error` (result empty).
// `done` is not run when `context` is gone by then.
void runInBackground(QObject* context, std::function<QString()> work,
                     std::function<void(const QString& result, const QString& error)> done);

}  // namespace ordavo
