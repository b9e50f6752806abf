/*
 * Runs Save & Clear once on a data folder, without a visible window, and prints resident memory
 * before and after, the time taken and whether the day was closed. probeCloseDay() prepares the
 * working folder, opens the store, signs a user in and waits in an event loop for the close to
 * finish. closeDayFiguresFrom() turns the printed numbers back into a struct.
 */
#include "close_day.h"

#include <malloc.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "classes/common/variables.h"
#include "classes/day_close/day_close.h"
#include "quiet_gateway.h"
#include "screens/app/app.h"
#include "store/store.h"
#include "util.h"

namespace ordavo::bench {

namespace {

void writeFile(const std::filesystem::path& path, const std::string& text) {
  QFile f(QString::fromStdString(path.string()));
  if (!f.open(QIODevice::WriteOnly) || f.write(text.data(), static_cast<qint64>(text.size())) < 0) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

}  // namespace

int probeCloseDay(const std::string& dir, const std::string& work) {
  // Must be set before QApplication is constructed, which is when Qt picks its platform plugin.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "ordavo-bench";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  App::useBundledFont();  // as the desk has it from its start

  std::filesystem::create_directories(work);
  QuietGateway gateway;
  writeFile(std::filesystem::path(work) / "settings.txt", gateway.settingsText());
  writeFile(std::filesystem::path(work) / "admins.txt", "BenchTessarEncoding01001234567");
  // From here on relative paths start at the working folder, including dir when it is opened
  // below, so pass absolute paths.
  QDir::setCurrent(QString::fromStdString(work));

  auto store = openDataStore(dir);
  Variables::attach(store.get());
  {
    Variables v;
    using store::Key;
    using store::Value;
    v.settings.put(Key(kSignedIn), Value(true));
    v.settings.put(Key(kUser), Value(store::Map{{Value("username"), Value("bench")}, {Value("password"), Value("")}}));
    v.settings.put(Key(kSigninTime), Value("bench 09:00"));
  }
  ::malloc_trim(0);
  const MemoryReading opened = readMemory();

  SaveAndClear close(QString::fromStdString(work));
  QEventLoop loop;
  bool closed = false;
  const auto t0 = Clock::now();
  close.run([](const QString&, CloseNotice) {},
            [&](bool ok) {
              closed = ok;
              loop.quit();
            });
  // Returns once the finish callback calls quit(). A quit() before exec() has no effect, so the
  // callback has to arrive from within this loop.
  loop.exec();
  const double ms = msSince(t0);
  ::malloc_trim(0);  // as after opening: what the run freed goes back
  const MemoryReading after = readMemory();

  // closeDayFiguresFrom() reads these four numbers by position; keep the order the same in both.
  std::printf("%.0f %.0f %.3f %d\n", static_cast<double>(opened.rssBytes), static_cast<double>(after.rssBytes), ms,
              closed ? 1 : 0);
  std::fflush(stdout);
  // Detaches the store before it is destroyed at the end of the function.
  Variables::attach(nullptr);
  return 0;
}

CloseDayFigures closeDayFiguresFrom(const std::vector<double>& printed) {
  CloseDayFigures f;
  // Too few numbers leave the defaults, so a probe that printed nothing counts as not closed.
  if (printed.size() < 4) return f;
  f.rssAfterOpenBytes = printed[0];
  f.rssAfterCloseBytes = printed[1];
  f.ms = printed[2];
  f.closed = printed[3] != 0;
  return f;
}

}  // namespace ordavo::bench
