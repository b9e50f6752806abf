// ordavo-bench-pages: how the Books and Online Codes pages behave with 300
// records each at 1366x768, offscreen: the time to open the main screen, to
// show each page, to paint it once, and per scroll step (scrolled and
// painted), and how many tiles each page made; a first pass and a second
// one with warm caches. Times are the thread's CPU time, so a busy machine
// does not inflate them. Prints one JSON object.
// Usage: ordavo-bench-pages [--items N] [--steps N]
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "classes/common/variables.h"
#include "classes/sales/sales.h"
#include "generated/l10n.h"
#include "screens/app/app.h"
#include "screens/app/app_window.h"
#include "screens/app/data_screen.h"
#include "screens/sales/books_page.h"
#include "screens/sales/online_codes_page.h"
#include "widgets/lazy_tile_grid.h"

using namespace ordavo;

namespace {

double msSince(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

// The CPU time this thread has used, in milliseconds: unlike the wall clock
// it does not count the time other processes held the cores.
double cpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Runs `work` and returns its thread CPU time in milliseconds.
template <class F>
double cpuTimeOf(F&& work) {
  const double start = cpuMs();
  work();
  return cpuMs() - start;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

void fill(const QString& docs, int items) {
  auto store = openDataStore((docs + "/velmora").toStdString(), [](const std::string&) {});
  Variables::attach(store.get());
  S::load(kAppLocale);
  Variables v;
  v.settings.put(store::Key(kSignedIn), store::Value(true));
  for (int t = 0; t < 10; ++t) {
    Teacher teacher;
    teacher.name = "Teacher " + std::to_string(t);
    v.teachers.put(store::Key(teacher.name), store::Value::of(teacher));
  }
  Student buyer;
  buyer.name = "Buyer";
  buyer.phone = buyer.cardId = "01000000000";
  const auto stages = newBookStages();
  const Sales sales({}, Clock::fixedAt(QDateTime(QDate(2026, 1, 10), QTime(10, 0, 0))));
  for (store::Box* box : {&v.books, &v.onlinecodes}) box->setSync(false);
  for (int i = 0; i < items; ++i) {
    const std::string teacher = "Teacher " + std::to_string(i % 10);
    const std::string stage = stages[1 + static_cast<std::size_t>(i % 12)].value;
    const std::string title = "Title " + std::to_string(1000 + i);
    sales.addBook({title, "120", "40", "20", teacher, stage});
    sales.addCode({title, "90", "40", "", teacher, stage});
    for (int s = 0; s < i % 4; ++s) {
      sales.sellBook(compositeKey(title, teacher, stage), buyer);
      sales.sellCode(compositeKey(title, teacher, stage), buyer);
    }
  }
  Variables::attach(nullptr);
}

struct PageFigures {
  double showMs = 0;
  double paintMs = 0;
  double stepP50Ms = 0;
  double stepP95Ms = 0;
  int steps = 0;
  int tilesMade = 0;
  int cells = 0;
};

PageFigures measure(AppWindow& w, DataScreen& main, int page, LazyTileGrid* grid, int maxSteps) {
  PageFigures f;
  f.showMs = cpuTimeOf([&] { main.selectPage(page); });
  f.paintMs = cpuTimeOf([&] { w.repaint(); });
  QScrollBar* bar = grid->verticalScrollBar();
  std::vector<double> steps;
  const int step = std::max(1, bar->singleStep() * 3);  // one notch of a wheel
  for (int n = 0; n < maxSteps && bar->value() < bar->maximum(); ++n) {
    steps.push_back(cpuTimeOf([&] {
      bar->setValue(bar->value() + step);
      grid->viewport()->repaint();
    }));
  }
  f.stepP50Ms = median(steps);
  f.stepP95Ms = percentile(steps, 0.95);
  f.steps = static_cast<int>(steps.size());
  f.tilesMade = grid->tilesMade();
  f.cells = grid->cellCount();
  return f;
}

void print(const char* name, const PageFigures& f, bool last) {
  std::printf(
      "  \"%s\": {\"show_cpu_ms\": %.2f, \"paint_cpu_ms\": %.2f, \"scroll_step_p50_cpu_ms\": %.3f, "
      "\"scroll_step_p95_cpu_ms\": %.3f, \"scroll_steps\": %d, \"tiles_made\": %d, \"cells\": %d}%s\n",
      name, f.showMs, f.paintMs, f.stepP50Ms, f.stepP95Ms, f.steps, f.tilesMade, f.cells, last ? "" : ",");
}

}  // namespace

int main(int argc, char** argv) {
  int items = 300;
  int steps = 1000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf(
          "usage: ordavo-bench-pages [--items N] [--steps N]\n"
          "  Opens the Books and Online Codes pages offscreen at 1366x768 with N records each\n"
          "  (300 unless given) and times showing, painting and N scroll steps (1000); prints JSON.\n");
      return 0;
    }
  }
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--items") items = std::stoi(argv[i + 1]);
    if (flag == "--steps") steps = std::stoi(argv[i + 1]);
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  App::useBundledFont();
  QTemporaryDir docs;
  fill(docs.path(), items);

  QString error;
  QElapsedTimer t;
  t.start();
  auto desk = App::start(docs.path(), &error);
  if (!desk) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  AppWindow& w = desk->window();
  w.resize(1366, 768);
  w.show();
  QApplication::processEvents();
  const double openMs = msSince(t);
  auto* main = qobject_cast<DataScreen*>(w.currentScreen());
  auto* books = w.findChild<BooksPage*>();
  auto* codes = w.findChild<OnlineCodesPage*>();
  // The first pass over each page pays for glyphs and styles met for the
  // first time; the second is the desk after its first minutes.
  const PageFigures firstBooks = measure(w, *main, 0, books->grid(), steps);
  const PageFigures firstCodes = measure(w, *main, 5, codes->grid(), steps);
  books->grid()->verticalScrollBar()->setValue(0);
  codes->grid()->verticalScrollBar()->setValue(0);
  const PageFigures b = measure(w, *main, 0, books->grid(), steps);
  const PageFigures c = measure(w, *main, 5, codes->grid(), steps);
  std::printf("{\n  \"items\": %d,\n  \"open_main_screen_ms\": %.1f,\n", items, openMs);
  print("books_first_pass", firstBooks, false);
  print("online_codes_first_pass", firstCodes, false);
  print("books", b, false);
  print("online_codes", c, true);
  std::printf("}\n");
  return 0;
}
