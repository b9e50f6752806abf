/*
 * Runs work on a fresh thread and carries its text or error back in a shared Outcome, which the
 * worker fills before the finished signal leads to done.
 */
#include "classes/common/background.h"

#include <QPointer>
#include <QThread>
#include <exception>
#include <memory>

#include "classes/common/desk_error.h"

namespace ordavo {

void runInBackground(QObject* context, std::function<QString()> work,
                     std::function<void(const QString& result, const QString& error)> done) {
  struct Outcome {
    QString result;
    QString error;
  };
  // Both lambdas share ownership, because this function returns while the thread may still be
  // running.
  auto outcome = std::make_shared<Outcome>();
  QThread* thread = QThread::create([work = std::move(work), outcome] {
    // An exception that escaped the thread's function would end the whole program.
    try {
      outcome->result = work();
    } catch (const DeskError& e) {
      outcome->error = QString::fromStdString(e.full());
    } catch (const std::exception& e) {
      outcome->error = QString::fromUtf8(e.what());
    }
  });
  // `finished` comes from the ending thread; the call lands on the
  // context's thread through its event loop.
  QObject::connect(thread, &QThread::finished, context,
                   [outcome, done = std::move(done)] { done(outcome->result, outcome->error); });
  QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  thread->start();
}

}  // namespace ordavo
