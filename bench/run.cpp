// The measurements behind `ordavo-bench run`. Every open figure is the median
// of several runs from the page cache (one warm-up read first), since a
// non-privileged run cannot drop the cache.

#include "run.h"

#include <fcntl.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <numeric>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "adapters/adapters.h"
#include "adapters/box_names.h"
#include "adapters/records.h"
#include "adapters/saved_history.h"
#include "backup_bench.h"
#include "classes/common/variables.h"
#include "classes/rooms/owing.h"
#include "classes/students/student_rows.h"
#include "classes/students/student_search.h"
#include "close_day.h"
#include "generate.h"
#include "dashboard_bench.h"
#include "report_bench.h"
#include "sessions.h"
#include "store/codec.h"
#include "store/file.h"
#include "store/file_names.h"
#include "store/frame.h"
#include "store/store.h"
#include "util.h"

namespace ordavo::bench {

namespace {

using store::Key;

// Puts timed in each of the two modes. With 500 samples about five lie above the 99th percentile,
// so put_p99_us does not hang on one outlier.
constexpr int kPutCount = 500;
// Keys are numbered 0 to 99999, which fits the six digits that measureCompact gives them. A count
// above 1,000,000 would break the equal key length.
constexpr int kCompactKeys = 100000;
// This makes 14 percent of kCompactKeys stale per run. measureCompact throws when no deleted
// entries are left after the overwrites, so a value above the store's own limit stops the run
// instead of timing a compaction with nothing to do.
constexpr int kCompactOverwrites = 14000;  // stays under the automatic compaction share
constexpr int kCompactRuns = 3;

// Goes to stderr because stdout carries results: the JSON line in the main process and the numbers
// that runProbe parses in a probe.
void progress(const std::string& line) { std::cerr << "ordavo-bench: " << line << std::endl; }

// `storeMs`, when given, gets the time of making the Store: the folder's
// lock taken and its journal opened and applied, before any box.
std::unique_ptr<store::Store> openAll(const std::string& dir, std::vector<double>* perBoxMs,
                                      double* storeMs = nullptr, bool hints = true) {
  // The clock starts before the constructor, so storeMs covers that alone. Hints, adapters and the
  // archive setting follow and belong to neither storeMs nor the per-box times, though a caller
  // timing the whole function counts them.
  const auto start = Clock::now();
  auto s = std::make_unique<store::Store>(dir);
  if (storeMs) *storeMs = msSince(start);
  // Hints, record adapters and the encoded archive boxes are set up before the first openBox, so
  // that the setup holds for the boxes opened in the loop below. A setting moved after the loop
  // would come too late for them.
  s->setHints(hints);
  registerRecordAdapters(s->registry());
  holdArchiveBoxesEncoded(*s);  // as the program opens them
  for (auto name : kBoxNames) {
    auto t0 = Clock::now();
    s->openBox(name);
    // Times are appended in kBoxNames order. The "open" probe prints them in that order and
    // measureAll finds a box's time again by its position alone, so the order must stay the same
    // on both sides.
    if (perBoxMs) perBoxMs->push_back(msSince(t0));
  }
  return s;
}

// ---- fresh processes ----
//
// The desk opens its boxes once, in a new process whose heap has never grown;
// most of a first open's time is the kernel handing out fresh pages. So each
// timed open, SQLite load and CRC pass runs in a process of its own (this
// program started again as `probe`), which prints its figures as numbers.

std::vector<double> runProbe(const std::vector<std::string>& args) {
  // readlink writes no terminating zero, so it is offered one byte less than the array holds and
  // the zero is set by hand below.
  char self[4096];
  ssize_t len = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (len <= 0) throw std::runtime_error("cannot find this program's path");
  self[len] = '\0';
  std::vector<std::string> all = {self, "probe"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of `all`, which must not change again before execv. The
  // list is finished before the fork, leaving the child nothing but system calls to make until it
  // becomes the probe.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  std::cout.flush();
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execv(self, argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  // The loop ends at end of file, which comes once no process holds the write end. That is why the
  // parent closed its own copy just above; otherwise read would wait forever. The pipe is emptied
  // before waitpid, since a child blocked on a full pipe would never exit.
  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A failed execv arrives here as exit code 127, an unknown probe kind as 2, and death by a
  // signal as not WIFEXITED. In these cases whatever was printed is dropped, so half a row of
  // figures cannot enter a median.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("probe " + args.front() + " failed");
  }
  // Reading stops at the first word that is not a number, so a probe must print figures and
  // nothing else on stdout. "12.500000 4096.000000" becomes {12.5, 4096}; callers address the
  // values by position.
  std::vector<double> out;
  std::istringstream in(text);
  double v;
  while (in >> v) out.push_back(v);
  return out;
}

// ---- the floor: read the files and checksum them, nothing else ----

double crcFloorOnce(const std::vector<std::string>& files, std::vector<std::uint8_t>& buffer) {
  // The volatile sink gives the checksums a visible use. Without it the compiler could drop the
  // work that is being timed.
  static volatile std::uint32_t sink = 0;
  auto t0 = Clock::now();
  for (const auto& path : files) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    std::size_t got = 0;
    for (;;) {
      // A full buffer must grow before the next read: asking read for 0 bytes returns 0, which
      // would look like end of file. From empty it grows to 4096 bytes. The callers pass one byte
      // more than the largest file, so no growth falls inside their timed passes.
      if (got == buffer.size()) buffer.resize(buffer.size() * 2 + 4096);
      ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    sink = sink ^ store::crc32Of(buffer.data(), got);
  }
  return msSince(t0);
}

// ---- SQLite: the same records as rows of encoded bytes ----

void sqliteCheck(int rc, sqlite3* db, const char* what) {
  // SQLite reports success in three ways: SQLITE_OK from most calls, SQLITE_ROW and SQLITE_DONE
  // from sqlite3_step. Accepting all three lets one check serve both kinds of call. Without a
  // handle the text comes from the code itself.
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    throw std::runtime_error(std::string("SQLite ") + what + ": " +
                             (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
  }
}

// The quotes make SQLite read the box name as an identifier even if it is a keyword. Building and
// loading both take the name from here, so they agree on the lower-case form.
std::string tableName(std::string_view box) {
  return "\"" + store::Store::lowerName(box) + "\"";
}

// `dbPath` must not hold these tables yet, since CREATE TABLE fails on an existing one. The store
// stays open for the whole copy and is closed on return, which frees the folder for the probes
// that follow.
void buildSqliteCopy(const std::string& dir, const std::string& dbPath) {
  auto s = openAll(dir, nullptr);
  const auto& reg = s->registry();
  sqlite3* db = nullptr;
  sqliteCheck(sqlite3_open(dbPath.c_str(), &db), db, "open");
  // The copy is scratch data that can be built again, so it needs no rollback journal and no
  // syncs. One transaction around all the inserts spares a commit for each row. None of this
  // affects the load figures, as building is not timed.
  sqliteCheck(sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;",
                           nullptr, nullptr, nullptr),
              db, "begin");
  std::string kb;
  for (auto name : kBoxNames) {
    std::string create = "CREATE TABLE " + tableName(name) + " (k BLOB PRIMARY KEY, v BLOB)";
    sqliteCheck(sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr), db, "create");
    std::string insert = "INSERT INTO " + tableName(name) + " (k, v) VALUES (?, ?)";
    sqlite3_stmt* st = nullptr;
    sqliteCheck(sqlite3_prepare_v2(db, insert.c_str(), -1, &st, nullptr), db, "prepare");
    // The stored value bytes go in as they are, without decoding the box.
    s->box(name).forEachEncoded([&](const Key& key, std::span<const std::uint8_t> value) {
      // One string is reused for the encoded keys, so it must be emptied first or each key would
      // be appended to the ones before it.
      kb.clear();
      store::Writer kw(reg, kb);
      kw.writeKey(key);
      // SQLITE_TRANSIENT makes SQLite take its own copy while binding, so neither `kb` nor the
      // store's span has to stay unchanged after these two calls.
      sqlite3_bind_blob(st, 1, kb.data(), static_cast<int>(kb.size()), SQLITE_TRANSIENT);
      sqlite3_bind_blob(st, 2, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
      sqliteCheck(sqlite3_step(st), db, "insert");
      // A statement that has been stepped must be reset before new values can be bound to it.
      sqlite3_reset(st);
    });
    // The statement has to be finalized before the database is closed: sqlite3_close refuses to
    // close a connection that still has statements.
    sqlite3_finalize(st);
  }
  sqliteCheck(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), db, "commit");
  sqlite3_close(db);
}

// Opens the database, reads every row and decodes it into maps shaped like a
// box's index; the maps live on in `keep` until the caller drops them.
double sqliteLoadOnce(const std::string& dbPath, std::vector<store::Box::Index>& keep) {
  // The time covers the adapters, opening, reading, decoding and closing, much as openAll includes
  // its own setup. Freeing the decoded maps is left out, because they belong to the caller.
  auto t0 = Clock::now();
  store::TypeRegistry reg;
  registerRecordAdapters(reg);
  sqlite3* db = nullptr;
  sqliteCheck(sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open");
  // One map per box, at the same index as in kBoxNames. Maps left over from an earlier load would
  // be destroyed here, inside the timed span, which is why measureAll clears `keep` between loads.
  keep.assign(kBoxNames.size(), {});
  for (std::size_t i = 0; i < kBoxNames.size(); ++i) {
    std::string select = "SELECT k, v FROM " + tableName(kBoxNames[i]);
    sqlite3_stmt* st = nullptr;
    sqliteCheck(sqlite3_prepare_v2(db, select.c_str(), -1, &st, nullptr), db, "prepare");
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      // SQLite keeps a column's bytes valid only until the next step, so key and value are both
      // decoded within this pass. The pointer is asked for before the length, the order SQLite
      // advises, because fetching a blob can convert the column.
      auto kp = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, 0));
      auto kn = static_cast<std::size_t>(sqlite3_column_bytes(st, 0));
      store::Reader kr(reg, kp, kn);
      Key key = kr.readKey();
      auto vp = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, 1));
      auto vn = static_cast<std::size_t>(sqlite3_column_bytes(st, 1));
      store::Reader vr(reg, vp, vn);
      store::Value value = vr.readValue();
      keep[i].try_emplace(std::move(key),
                          store::Box::Entry{std::move(value), 0, static_cast<std::uint32_t>(vn)});
    }
    // The loop also ends on an error. SQLITE_DONE passes the check, while anything else throws
    // instead of reporting the time of a partial load.
    sqliteCheck(rc, db, "select");
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return msSince(t0);
}

// ---- writes ----

Student scratchStudent(Rng& rng, int i) {
  // Only the two phones and the card number differ between records, so successive puts write
  // records of much the same size. For i = 5 the phone is "01020000005" and the card number
  // "300005".
  Student st;
  st.name = "Youssef Ahmed Mahmoud";
  st.phone = "010" + std::to_string(20000000 + i);
  st.parrentPhone = "011" + rng.digits(8);
  st.stage = "Second Preparatory";
  st.parrentJob = "Engineer";
  st.branch = "2dby";
  st.teachers.push_back("Mr. Omar Hassan Ali 7");
  st.teachers.push_back("أ. محمد علي حسن 12");
  st.assignDate = "15-12-2026";
  st.cardId = std::to_string(300000 + i);
  st.school = Value("El Nasr Language School");
  st.delayed = false;
  st.delayedAmount = "0";
  return st;
}

// Microseconds per put, in the order they were made. The warm-up puts are in neither list.
struct PutFigures {
  std::vector<double> syncUs;
  std::vector<double> noSyncUs;
};

// Works in a store of its own under `scratch`, so the measured data folder is left alone. The
// box's sync setting is first left as it opens and then switched off, and both halves write to the
// same box: the unsynced puts start with 520 records already there.
PutFigures measurePuts(const std::string& scratch) {
  PutFigures f;
  store::Store s(scratch);
  registerRecordAdapters(s.registry());
  auto& box = s.openBox("students");
  Rng rng(99);
  int next = 0;
  // `next` runs on across the warm-up and both halves, so each put adds a new key and never
  // replaces a record. Key and record are made before the clock starts, which leaves the put
  // itself as the timed part.
  auto timedPut = [&](std::vector<double>* out) {
    int i = next++;
    Key key(std::string("010") + std::to_string(20000000 + i));
    Value value = Value::of(scratchStudent(rng, i));
    auto t0 = Clock::now();
    box.put(key, std::move(value));
    if (out) out->push_back(usSince(t0));
  };
  for (int i = 0; i < 20; ++i) timedPut(nullptr);  // warm-up
  for (int i = 0; i < kPutCount; ++i) timedPut(&f.syncUs);
  box.setSync(false);
  for (int i = 0; i < kPutCount; ++i) timedPut(&f.noSyncUs);
  return f;
}

// `ms` has one time per run, while the two sizes are overwritten and so describe the last run.
struct CompactFigures {
  std::vector<double> ms;
  std::uint64_t bytesBefore = 0;
  std::uint64_t bytesAfter = 0;
};

CompactFigures measureCompact(const std::string& scratch) {
  CompactFigures f;
  store::Store s(scratch);
  registerRecordAdapters(s.registry());
  auto& box = s.openBox("compact");
  box.setSync(false);
  // Zero padding gives all keys the same length: 42 becomes "key000042". Those nine characters and
  // the terminator fit the buffer of 16.
  auto keyOf = [](int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "key%06d", i);
    return std::string(buf);
  };
  std::vector<std::pair<Key, Value>> batch;
  batch.reserve(kCompactKeys);
  for (int i = 0; i < kCompactKeys; ++i) {
    batch.emplace_back(Key(keyOf(i)), Value("value " + std::to_string(i)));
  }
  box.putAll(std::move(batch));

  Rng rng(5);
  // Starts as 0, 1, 2 and so on, and is changed by swaps alone, so it remains a permutation of the
  // key numbers. That makes the first 14,000 entries distinct keys, and no key is overwritten
  // twice within one batch.
  std::vector<int> order(kCompactKeys);
  std::iota(order.begin(), order.end(), 0);
  // Each run shuffles further from the order the last one left, so it hits a different set of
  // keys. The generator's fixed seed makes the sequence the same in every invocation.
  for (int run = 0; run < kCompactRuns; ++run) {
    // Overwrite keys scattered over the file, as day-to-day edits do.
    for (int i = kCompactKeys - 1; i > 0; --i) std::swap(order[i], order[rng.below(i + 1)]);
    std::vector<std::pair<Key, Value>> over;
    over.reserve(kCompactOverwrites);
    for (int i = 0; i < kCompactOverwrites; ++i) {
      over.emplace_back(Key(keyOf(order[i])), Value("edit " + std::to_string(run) + "/" +
                                                    std::to_string(order[i])));
    }
    box.putAll(std::move(over));
    // With no deleted entries after 14,000 overwrites, the store has already compacted during
    // putAll. The timed compact below would then have nothing to remove, so the run stops instead.
    if (box.deletedEntries() == 0) throw std::runtime_error("box compacted on its own");
    f.bytesBefore = box.fileSize();
    auto t0 = Clock::now();
    box.compact();
    f.ms.push_back(msSince(t0));
    f.bytesAfter = box.fileSize();
  }
  return f;
}

// ---- the All Students table ----

// Builds the All Students rows and their order over the students box, once to
// warm up and then `runs` times; the times in ms.
std::vector<double> measureStudentRows(const std::string& dir, int runs, std::size_t* rowCount) {
  // Opens the students box alone, unlike the measurements that open them all. The store closes on
  // return, so that the next stage can take the folder's lock.
  store::Store s(dir);
  registerRecordAdapters(s.registry());
  const auto& box = s.openBox("students");
  *rowCount = studentRows(box).size();
  std::vector<double> ms;
  for (int r = 0; r < runs; ++r) {
    auto t0 = Clock::now();
    auto rows = studentRows(box);
    // The time is taken while `rows` is still alive, so freeing the rows is not counted. Comparing
    // the count with the warm-up's shows whether the runs did equal work.
    ms.push_back(msSince(t0));
    if (rows.size() != *rowCount) throw std::runtime_error("student rows changed between runs");
  }
  return ms;
}

// ---- the Owing list ----

struct OwingFigures {
  std::vector<double> ms;
  std::size_t students = 0;  // owing
};

// With every box open, as in the program: the Owing list as its dialog
// builds it, from the owed lines and the students' own debts.
OwingFigures measureOwing(const std::string& dir, int runs) {
  // owingList takes no store, so the boxes must be attached to Variables before its first call,
  // and all of them must already be open.
  OwingFigures f;
  auto s = openAll(dir, nullptr);
  Variables::attach(s.get());
  f.students = owingList().size();  // warm-up
  // A short list is cheap to build, so at least nine runs are made: 3 asked for gives 9, and 15
  // gives 15. Code that reports the number of runs must use the same maximum, as owingOnly does.
  for (int r = 0; r < std::max(runs, 9); ++r) {
    auto t0 = Clock::now();
    auto rows = owingList();
    f.ms.push_back(msSince(t0));
    if (rows.size() != f.students) throw std::runtime_error("the owing list changed between runs");
  }
  // Detached while the store still exists. `s` is destroyed on return, and Variables would
  // otherwise be left pointing at a store that is gone.
  Variables::attach(nullptr);
  return f;
}

// ---- the Rooms page's student search ----

// One letter, as after the first keystroke: the search that finds the most.
constexpr const char* kSearchFragment = "a";
// An odd count has a single middle value, so the median is a time that was really measured.
constexpr int kSearchRuns = 51;

// `students` is the size of the whole box and `matches` the number found in it. Both time lists
// come from the same index and the same search text.
struct SearchFigures {
  std::vector<double> coldMs;  // each after the caches were filled with other data
  std::vector<double> warmMs;  // searches one after another
  std::size_t students = 0;
  std::size_t matches = 0;
};

// Runs the desk's search for kSearchFragment over the students box with every
// box open, as in the program, each run replacing the last results as the
// page does: back to back, and each after streaming through a buffer larger
// than the caches.
SearchFigures measureSearch(const std::string& dir) {
  SearchFigures f;
  auto s = openAll(dir, nullptr);
  const auto& box = s->box("students");
  f.students = box.length();
  // The page keeps a compact index of the students between keystrokes; the
  // first search builds it.
  StudentSearchIndex index;
  // Besides building the index, this gives `results` a first list to replace, so that the first
  // timed search also pays for freeing an old one.
  std::vector<StudentRef> results = index.search(box, kSearchFragment);
  f.matches = results.size();
  // Compares the index with the plain search over the box, by the number of students found. A fast
  // figure from an index that misses students would mean nothing.
  if (searchStudents(box, kSearchFragment).size() != f.matches) {
    throw std::runtime_error("the index finds other students than the search");
  }
  // The typed text is copied before the clock starts. Assigning to the outer `results` puts the
  // release of the last list inside the timed span.
  auto timedSearch = [&](std::vector<double>& out) {
    const std::string typed = kSearchFragment;
    auto t0 = Clock::now();
    results = index.search(box, typed);
    out.push_back(msSince(t0));
    if (results.size() != f.matches) throw std::runtime_error("search results changed between runs");
  };
  for (int r = 0; r < kSearchRuns; ++r) timedSearch(f.warmMs);
  // A keystroke usually comes after a pause in which other work has pushed
  // the records out of the caches: the figure that counts.
  std::vector<std::uint8_t> other(std::size_t{128} << 20, 1);
  static volatile std::uint8_t sink = 0;
  for (int r = 0; r < kSearchRuns; ++r) {
    std::uint8_t x = 0;
    // Steps of 64 bytes touch one byte per cache line on common processors, about two million
    // lines for the 128 MiB. The increment writes to each of them, and the sum stored in `sink`
    // keeps the loop from being removed.
    for (std::size_t i = 0; i < other.size(); i += 64) x = static_cast<std::uint8_t>(x + ++other[i]);
    sink = x;
    timedSearch(f.coldMs);
  }
  return f;
}

// ---- the history queries ----

// The first student the generator writes; about seven saved entries a year.
constexpr const char* kHistoryCardId = "100000";
constexpr int kHistoryRuns = 9;

// With no saved history the time lists stay empty, the counts stay 0 and `dateKey` stays an empty
// string.
struct HistoryFigures {
  std::vector<double> studentMs;
  std::vector<double> dateMs;
  std::size_t studentEntries = 0;
  std::size_t dateEntries = 0;
  std::string dateKey;
};

// With every box open, as in the program: every saved entry of one student,
// and the entries of the saved day in the middle of the box, through the
// functions the history workbooks use.
HistoryFigures measureHistory(const std::string& dir) {
  HistoryFigures f;
  auto s = openAll(dir, nullptr);
  const auto& history = s->box("allhistory");
  // Without entries there is no middle day to pick, and the index below would reach past the end
  // of an empty list.
  if (history.length() == 0) return f;
  // The key at half the length, rounded down: with 365 saved days that is index 182. The same key
  // then serves all the date runs, so their times are comparable.
  f.dateKey = history.keys()[history.length() / 2].toString();
  f.studentEntries = savedEntriesOfStudent(history, kHistoryCardId).size();  // warm-up
  for (int r = 0; r < kHistoryRuns; ++r) {
    auto t0 = Clock::now();
    auto entries = savedEntriesOfStudent(history, kHistoryCardId);
    f.studentMs.push_back(msSince(t0));
    if (entries.size() != f.studentEntries) throw std::runtime_error("student history changed between runs");
  }
  // An absent day counts as 0 entries here, but the timed loop below throws on it, so no figure is
  // ever reported for a failed lookup.
  f.dateEntries = savedEntriesOfDate(history, f.dateKey).value_or(std::vector<HistoryPack>{}).size();
  for (int r = 0; r < kHistoryRuns; ++r) {
    auto t0 = Clock::now();
    auto entries = savedEntriesOfDate(history, f.dateKey);
    f.dateMs.push_back(msSince(t0));
    if (!entries || entries->size() != f.dateEntries) throw std::runtime_error("date history changed between runs");
  }
  return f;
}

// The scale a generated folder was made at, or "" for any other folder.
std::string scaleOf(const std::string& dir) {
  // A folder without the marker leaves the stream failed and `scale` empty. Callers need no
  // separate check for that, as they compare the text with the scales they know.
  std::ifstream in(dir + "/" + kScaleMarker);
  std::string scale;
  in >> scale;
  return scale;
}

// Files that do not exist are left out, so the list can be shorter than kBoxNames and its indexes
// do not match that array. An empty list is how runMeasurements recognises a folder without data.
std::vector<std::string> boxFiles(const std::string& dir) {
  std::vector<std::string> files;
  for (auto name : kBoxNames) {
    std::string path = boxFilePath(dir, name);
    if (fileExists(path)) files.push_back(path);
  }
  return files;
}

// Returns 0 for an empty list. Callers add 1 when sizing a buffer, which leaves room for the last
// read, the one that finds end of file.
std::uint64_t largestFile(const std::vector<std::string>& files) {
  std::uint64_t largest = 0;
  for (const auto& f : files) largest = std::max(largest, fileBytes(f));
  return largest;
}

// Writes the one line that runProbe reads back: {1.5, 20} becomes "1.500000 20.000000". Byte
// counts travel as doubles too, which hold whole numbers exactly up to 2^53.
void printNumbers(const std::vector<double>& v) {
  for (std::size_t i = 0; i < v.size(); ++i) std::printf(i ? " %.6f" : "%.6f", v[i]);
  std::printf("\n");
}

// Drops every file of `dir` from the page cache (its bytes synced first, so
// none stays behind dirty): what a desk finds after switching on.
void dropFromPageCache(const std::string& dir) {
  // Looks at the files directly in the folder and does not descend into subfolders. A file that
  // cannot be opened is passed over and keeps whatever pages it has cached.
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    const int fd = ::open(e.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
}

// The bytes of the hint files beside the folder's boxes.
std::uint64_t hintBytes(const std::string& dir) {
  std::uint64_t n = 0;
  for (auto name : kBoxNames) n += fileBytes(store::names::hintFile(dir, store::Store::lowerName(name)));
  return n;
}

// Median of column `col` over the probe results.
double medianOf(const std::vector<std::vector<double>>& rows, std::size_t col) {
  // Rows too short to have the column are left out. When there are no rows, as for the five-year
  // columns of a folder that has no such counterpart, median is handed an empty list.
  std::vector<double> v;
  for (const auto& r : rows) {
    if (col < r.size()) v.push_back(r[col]);
  }
  return median(v);
}

}  // namespace

// Runs inside the process that runProbe started. It does one measurement, prints one line of
// numbers and returns the exit code, where anything but 0 makes runProbe throw. `path` is the data
// folder, except for "sqlite", where it is the database file. The kinds "closeday" and "sessions"
// are not handled here.
int probe(const std::string& kind, const std::string& path) {
  // A cold start: every file of the folder out of the page cache first.
  if (kind == "coldopen" || kind == "coldcrc") dropFromPageCache(path);
  if (kind == "open" || kind == "openplain" || kind == "coldopen") {
    // Prints: ms, RSS before, RSS after (trimmed), peak RSS, ms per box, then
    // the ms of making the Store (lock and journal), then the bytes the
    // store read (counted by the file module). "openplain" reads no hint.
    MemoryReading before = readMemory();
    std::vector<double> perBox;
    // The store's counter is cumulative, so the reading before the open is subtracted from the one
    // after it.
    const std::uint64_t readBefore = store::file::readBytes();
    auto t0 = Clock::now();
    double storeMs = 0;
    auto s = openAll(path, &perBox, &storeMs, kind != "openplain");
    double ms = msSince(t0);
    const double readBytes = static_cast<double>(store::file::readBytes() - readBefore);
    ::malloc_trim(0);  // hand back what loading freed, as a long-running desk would
    // Read while the store is still open, so the resident size includes what the boxes hold in
    // memory. Closing it first would leave nothing to measure.
    MemoryReading after = readMemory();
    // The order is a contract with measureAll, which reads by column: 0 is the time, 1 to 3 the
    // memory, then one column per box from 4, then storeMs, then the bytes read. With 10 boxes
    // these are columns 4 to 13, 14 and 15. A new figure belongs at the end.
    std::vector<double> out = {ms, static_cast<double>(before.rssBytes),
                               static_cast<double>(after.rssBytes),
                               static_cast<double>(after.peakBytes)};
    out.insert(out.end(), perBox.begin(), perBox.end());
    out.push_back(storeMs);
    out.push_back(readBytes);
    printNumbers(out);
    // stdout is a pipe here and therefore buffered, so the figures are pushed out before the boxes
    // are closed.
    std::fflush(stdout);
    s.reset();  // closes the boxes and removes their lock files
    return 0;
  }
  if (kind == "sqlite") {
    MemoryReading before = readMemory();
    // Declared outside the load so that the decoded maps are still alive when memory is read
    // below, just as the open boxes are in the "open" probe.
    std::vector<store::Box::Index> keep;
    double ms = sqliteLoadOnce(path, keep);
    ::malloc_trim(0);
    MemoryReading after = readMemory();
    printNumbers({ms, static_cast<double>(before.rssBytes), static_cast<double>(after.rssBytes),
                  static_cast<double>(after.peakBytes)});
    return 0;
  }
  if (kind == "crc") {
    // A buffer new to this process, as a loader's own would be: read()
    // faults its pages in, inside the timed pass.
    auto files = boxFiles(path);
    const std::size_t size = static_cast<std::size_t>(largestFile(files)) + 1;
    // A plain new[] leaves the bytes uninitialised, so large allocations get their pages on first
    // use, within the timed reads. std::vector or make_unique would fill the buffer with zeros and
    // move that cost ahead of the clock.
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[size]);
    static volatile std::uint32_t sink = 0;
    auto t0 = Clock::now();
    // Each file is read to the start of the same buffer, so its pages are faulted in once, up to
    // the size of the largest file, and not again for the files after it.
    for (const auto& f : files) {
      int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      std::size_t got = 0;
      while (got < size) {
        ssize_t n = ::read(fd, buffer.get() + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      ::close(fd);
      sink = sink ^ store::crc32Of(buffer.get(), got);
    }
    printNumbers({msSince(t0)});
    return 0;
  }
  // The two kinds share this code; "coldcrc" differs in that the folder's pages were dropped at
  // the top of this function.
  if (kind == "crcwin" || kind == "coldcrc") {
    // The least any loader can do: stream each file through one reused
    // 1 MiB window and checksum it.
    auto files = boxFiles(path);
    const std::size_t size = 1u << 20;
    std::unique_ptr<std::uint8_t[]> window(new std::uint8_t[size]);
    static volatile std::uint32_t sink = 0;
    auto t0 = Clock::now();
    for (const auto& f : files) {
      int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      for (;;) {
        ssize_t n = ::read(fd, window.get(), size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // The checksum is taken per window, so the result is not the CRC of the whole file. Only
        // the work counts here: each byte is read once and checksummed once.
        sink = sink ^ store::crc32Of(window.get(), static_cast<std::size_t>(n));
      }
      ::close(fd);
    }
    printNumbers({msSince(t0)});
    return 0;
  }
  std::cerr << "unknown probe " << kind << "\n";
  return 2;
}

// Measures the Owing list alone and prints one JSON line under the field names measureAll uses. A
// missed goal shows as false in "goals_met", while the exit code stays 0.
int owingOnly(const std::string& dir, int runs) {
  const OwingFigures owing = measureOwing(dir, runs);
  Json out, goals;
  out.field("runs", std::max(runs, 9))
      .field("owing_list_ms", median(owing.ms))
      .field("owing_list_students", static_cast<std::uint64_t>(owing.students));
  goals.field("owing_list_below_50_ms", median(owing.ms) < 50.0);
  out.object("goals_met", goals);
  std::cout << out.str() << std::endl;
  return 0;
}

// All opens happen in this one process. The first line therefore shows an open with a heap that
// has not grown yet, and the later ones reuse memory that earlier opens have freed.
int openOnly(const std::string& dir, int runs) {
  for (int r = 0; r < runs; ++r) {
    auto t0 = Clock::now();
    auto s = openAll(dir, nullptr);
    double ms = msSince(t0);
    // Closed outside the timed span, and before the next pass, which needs the folder's lock for
    // its own store.
    s.reset();
    std::cout << "open " << ms << " ms" << std::endl;
  }
  return 0;
}

namespace {

// Takes the figures in stages and prints them as one JSON line at the end, so an exception on the
// way leaves no partial result. A Store locks its folder, so each stage closes its store before
// another stage or a probe opens the same folder. Stages added here must keep to that.
int measureAll(const std::string& dir, const std::vector<std::string>& files,
               const std::string& scratch, int runs) {
  // The sum of the box files, without journal or hints. It is the base of the read, hint and
  // memory ratios further down.
  std::uint64_t diskBytes = 0;
  Json diskByBox;
  for (auto name : kBoxNames) {
    std::uint64_t n = fileBytes(boxFilePath(dir, name));
    diskByBox.field(store::Store::lowerName(name), n);
    diskBytes += n;
  }

  // The same folder with five years of saved days, made first so that the
  // two are opened side by side.
  const std::string scale = scaleOf(dir);
  // "large" is paired with "years5" and "small" with "small-years5". For any other scale the
  // string stays empty, and the rest of the function uses that as its sign to leave out the
  // five-year stages.
  const std::string years5Scale =
      scale == "large" ? "years5" : scale == "small" ? "small-years5" : "";
  const std::string years5Dir = scratch + "/" + years5Scale;
  std::uint64_t years5Bytes = 0;
  double years5GenerateS = 0;
  if (years5Scale.empty()) {
    progress("not a generated one-year folder: no five-year figures");
  } else {
    progress("generating the five-year folder (" + years5Scale + ") in " + years5Dir);
    auto t0 = Clock::now();
    if (generateFolder(years5Dir, years5Scale, false, std::cerr) != 0) {
      throw std::runtime_error("could not generate the five-year folder");
    }
    years5GenerateS = msSince(t0) / 1000.0;
    for (auto name : kBoxNames) years5Bytes += fileBytes(boxFilePath(years5Dir, name));
  }

  // Warm-up: bring every file into the page cache for every side.
  {
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(largestFile(files)) + 1, 0);
    // The returned time is thrown away; this pass is made for its effect on the page cache.
    crcFloorOnce(files, buffer);
  }

  progress("read + CRC-32 floor, fresh processes x" + std::to_string(runs));
  std::vector<std::vector<double>> crcRows;
  for (int r = 0; r < runs; ++r) crcRows.push_back(runProbe({"crc", dir}));

  std::vector<std::vector<double>> crcWindowRows;
  for (int r = 0; r < runs; ++r) crcWindowRows.push_back(runProbe({"crcwin", dir}));

  progress("opening all boxes (the journal in place), fresh processes x" + std::to_string(runs) +
           (years5Scale.empty() ? "" : ", each beside the five-year folder"));
  std::vector<std::vector<double>> openRows, years5Rows;
  // This result is dropped as well. The open is needed ahead of the timed ones so that they all
  // find the journal, and the check below proves that it is there.
  runProbe({"open", dir});  // warm-up
  // Every timed open opens the folder's journal too, as at the desk: the
  // warm-up made it when the folder had none.
  if (!fileExists(dir + "/" + store::kJournalFileName)) throw std::runtime_error("opening made no journal");
  if (!years5Scale.empty()) runProbe({"open", years5Dir});
  // The two folders take turns instead of running in two blocks, so a machine that slows down
  // midway affects both medians and their ratio stays fair.
  for (int r = 0; r < runs; ++r) {
    openRows.push_back(runProbe({"open", dir}));
    if (!years5Scale.empty()) years5Rows.push_back(runProbe({"open", years5Dir}));
  }
  // The same without the hints: every box file read whole, as before them.
  progress("opening all boxes without their hints, fresh processes x" + std::to_string(runs));
  std::vector<std::vector<double>> plainRows, plainYears5Rows;
  for (int r = 0; r < runs; ++r) {
    plainRows.push_back(runProbe({"openplain", dir}));
    if (!years5Scale.empty()) plainYears5Rows.push_back(runProbe({"openplain", years5Dir}));
  }
  // Cold: the five-year folder's pages dropped before each open and each
  // checksum pass.
  std::vector<std::vector<double>> coldOpenRows, coldCrcRows;
  if (!years5Scale.empty()) {
    progress("cold opens and cold checksum passes of the five-year folder x" + std::to_string(runs));
    // Each cold probe drops the folder's pages itself, so the checksum pass gains nothing from the
    // open just before it.
    for (int r = 0; r < runs; ++r) {
      coldOpenRows.push_back(runProbe({"coldopen", years5Dir}));
      coldCrcRows.push_back(runProbe({"coldcrc", years5Dir}));
    }
  }
  const std::uint64_t hints = hintBytes(dir);
  // Must be read before the Save & Clear stage, which changes the five-year folder and is followed
  // by its removal.
  const std::uint64_t years5Hints = years5Scale.empty() ? 0 : hintBytes(years5Dir);

  // The same passes repeated inside one process, where the heap has already
  // grown: what a second open in a long-lived process would cost.
  progress("warm repeats in this process x" + std::to_string(runs));
  std::vector<double> crcWarm, openWarm, closeMs;
  std::size_t keysTotal = 0;
  {
    // Filling the vector touches its pages before the clock starts, and the runs share it. These
    // passes therefore leave out the page faults that the "crc" probe includes on purpose.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(largestFile(files)) + 1, 0);
    for (int r = 0; r < runs; ++r) crcWarm.push_back(crcFloorOnce(files, buffer));
  }
  {
    // Counts the keys and, as a side effect, grows this process's heap before the first timed open
    // below. The enclosing block closes the store again, so that the loop can take the lock.
    auto warm = openAll(dir, nullptr);
    for (auto name : kBoxNames) keysTotal += warm->box(name).length();
  }
  for (int r = 0; r < runs; ++r) {
    auto t0 = Clock::now();
    auto s = openAll(dir, nullptr);
    openWarm.push_back(msSince(t0));
    auto t1 = Clock::now();
    // Closing is timed apart from opening. It also has to happen inside the loop, because the next
    // pass opens the same folder.
    s.reset();
    closeMs.push_back(msSince(t1));
  }
  ::malloc_trim(0);

  progress("building the All Students rows x" + std::to_string(runs));
  std::size_t studentRowCount = 0;
  const std::vector<double> studentRowsMs = measureStudentRows(dir, runs, &studentRowCount);
  ::malloc_trim(0);

  progress(std::string("searching the students for \"") + kSearchFragment + "\" x" +
           std::to_string(kSearchRuns));
  const SearchFigures search = measureSearch(dir);
  ::malloc_trim(0);

  progress("reading the saved history of one student and of one day x" +
           std::to_string(kHistoryRuns));
  const HistoryFigures history = measureHistory(dir);
  ::malloc_trim(0);

  progress("building the Owing list x" + std::to_string(std::max(runs, 9)));
  const OwingFigures owing = measureOwing(dir, runs);
  ::malloc_trim(0);
  HistoryFigures years5History;
  CloseDayFigures closeDay;
  if (!years5Scale.empty()) {
    progress("reading one student's five years of saved history x" + std::to_string(kHistoryRuns));
    years5History = measureHistory(years5Dir);
    ::malloc_trim(0);
    // Last, since it changes the folder: the day saved and cleared.
    progress("Save & Clear on the five-year folder, in a fresh process");
    // The last use of the five-year folder: the probe alters it, so any further measurement of its
    // five years of data belongs above this line. The folder and the work directory are then
    // removed, freeing the space for the stages below.
    closeDay = closeDayFiguresFrom(runProbe({"closeday", years5Dir, scratch + "/closeday-work"}));
    removeTree(years5Dir);
    removeTree(scratch + "/closeday-work");
  }

  Json out;
  {
    progress("building the SQLite copy in " + scratch);
    const std::string dbPath = scratch + "/copy.sqlite";
    // Done in this process, whose heap the copying enlarges. The compared load figure comes from
    // fresh probes and is not affected by that.
    buildSqliteCopy(dir, dbPath);
    ::malloc_trim(0);
    progress("loading from SQLite, fresh processes x" + std::to_string(runs));
    std::vector<std::vector<double>> sqliteRows;
    runProbe({"sqlite", dbPath});  // warm-up
    for (int r = 0; r < runs; ++r) sqliteRows.push_back(runProbe({"sqlite", dbPath}));
    std::vector<double> sqliteWarm;
    {
      std::vector<store::Box::Index> keep;
      // An untimed load first, so that the warm SQLite figures start with a grown heap, like the
      // warm opens they are compared with.
      sqliteLoadOnce(dbPath, keep);
      keep.clear();
      for (int r = 0; r < runs; ++r) {
        sqliteWarm.push_back(sqliteLoadOnce(dbPath, keep));
        keep.clear();
      }
    }
    ::malloc_trim(0);
    // The size has to be taken before the file is unlinked on the next line.
    const std::uint64_t sqliteBytes = fileBytes(dbPath);
    ::unlink(dbPath.c_str());

    progress("attending on the screens and ending a session, in a fresh process");
    const SessionFigures sessions = sessionFiguresFrom(runProbe({"sessions", dir, scratch + "/sessions"}));
    progress("backing the folder up, and copying it with cp -r");
    // At most three runs, since each one handles the whole folder: 9 asked for gives 3, and 2
    // gives 2.
    const BackupFigures backup = measureBackup(dir, scratch + "/backups", std::min(runs, 3));
    const double backupMs = median(backup.backupMs);
    const double cpMs = median(backup.cpMs);
    const double restoreMs = median(backup.restoreMs);
    // The share of the data that a daily backup writes. With 200 MB of data and 5 MB written it is
    // 0.025, within the goal of 0.05.
    const double dailyWritten = static_cast<double>(backup.dailyWrittenBytes) / static_cast<double>(backup.dataBytes);
    progress("a year of desk days and their backups");
    const YearFigures year = simulateYear(dir, scratch + "/backups");
    const double yearRatio = static_cast<double>(year.backupBytes) / static_cast<double>(year.dataBytes);

    progress("single puts, synced and not");
    PutFigures puts = measurePuts(scratch + "/puts");
    progress("compacting 100k keys x" + std::to_string(kCompactRuns));
    CompactFigures compact = measureCompact(scratch + "/compact");

    const double open = medianOf(openRows, 0);
    const double floor = medianOf(crcRows, 0);
    const double floorWindow = medianOf(crcWindowRows, 0);
    const double sqlite = medianOf(sqliteRows, 0);
    const double rssBefore = medianOf(openRows, 1);
    const double rssAfter = medianOf(openRows, 2);
    const double rssPeak = medianOf(openRows, 3);
    // The difference of two medians, held at 0 in case the trimmed size ends up below the starting
    // one. With 30 MB before, 150 MB after and 100 MB on disk, the growth is 120 MB and the ratio
    // 1.2, which just meets its goal.
    const double rssGrowth = std::max(0.0, rssAfter - rssBefore);
    const double rssRatio = diskBytes ? rssGrowth / static_cast<double>(diskBytes) : 0;
    const double sqliteRssGrowth =
        std::max(0.0, medianOf(sqliteRows, 2) - medianOf(sqliteRows, 1));
    // Gives 0 when the base is 0, so that a division by zero does not put infinity into the JSON.
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };

    Json byBox;
    // Column 4 + i of an "open" row belongs to kBoxNames[i]. This works because openAll records a
    // time for each box in that same order.
    for (std::size_t i = 0; i < kBoxNames.size(); ++i) {
      byBox.field(store::Store::lowerName(kBoxNames[i]), medianOf(openRows, 4 + i));
    }
    const double years5Open = medianOf(years5Rows, 0);
    // The bytes read come one column after the store time, which itself follows the box columns,
    // hence 5 plus the number of boxes.
    const std::size_t readCol = 5 + kBoxNames.size();
    const double openRead = medianOf(openRows, readCol);
    const double years5Read = medianOf(years5Rows, readCol);
    const double plainOpen = medianOf(plainRows, 0);
    const double plainYears5 = medianOf(plainYears5Rows, 0);
    const double coldOpen = medianOf(coldOpenRows, 0);
    const double coldCrc = medianOf(coldCrcRows, 0);
    const double years5Rss = std::max(0.0, medianOf(years5Rows, 2) - medianOf(years5Rows, 1));
    const double studentMs = median(history.studentMs);
    const double dateMs = median(history.dateMs);
    // Each name spells out its own limit: "at_most_3" is tested with <= 3.0 and "below_0_3" with <
    // 0.3, so a changed limit needs a changed name. An open of 12 ms over a floor of 5 ms gives
    // 2.4 and meets the first goal. Misses are reported as false and do not change the exit code.
    Json goals;
    goals.field("open_ratio_to_crc_floor_at_most_3", ratio(open, floor) <= 3.0)
        .field("open_ratio_to_crc_floor_window_at_most_3", ratio(open, floorWindow) <= 3.0)
        .field("open_read_ratio_at_most_0_1", ratio(openRead, static_cast<double>(diskBytes)) <= 0.1)
        .field("hint_bytes_at_most_1_percent", static_cast<double>(hints) <= 0.01 * static_cast<double>(diskBytes))
        .field("open_unhinted_ratio_to_crc_floor_at_most_3", ratio(plainOpen, floor) <= 3.0)
        .field("open_unhinted_ratio_to_crc_floor_window_at_most_5", ratio(plainOpen, floorWindow) <= 5.0)
        .field("open_ratio_to_sqlite_below_0_3", ratio(open, sqlite) < 0.3)
        .field("rss_ratio_to_disk_bytes_at_most_1_2", rssRatio <= 1.2)
        .field("search_keystroke_below_5_ms", median(search.coldMs) < 5.0)
        .field("history_student_below_300_ms", studentMs < 300.0)
        .field("history_date_below_20_ms", dateMs < 20.0)
        .field("owing_list_below_50_ms", median(owing.ms) < 50.0)
        .field("attend_below_50_ms", median(sessions.attendMs) < 50.0)
        .field("end_session_below_1000_ms", median(sessions.endSessionMs) < 1000.0)
        .field("action_syncs_attend_at_most_1", median(sessions.attendSyncs) <= 1.0)
        .field("attend_scrub_p90_within_10_percent_of_idle",
               percentile(sessions.attendScrubMs, 90) <= 1.1 * percentile(sessions.attendIdleMs, 90))
        .field("receipt_below_100_ms", !sessions.receiptMs.empty() && median(sessions.receiptMs) < 100.0)
        .field("action_syncs_end_session_at_most_1", median(sessions.endSessionSyncs) <= 1.0)
        .field("backup_ratio_to_cp_below_1", ratio(backupMs, cpMs) < 1.0)
        .field("restore_ratio_to_cp_below_1_5", ratio(restoreMs, cpMs) < 1.5)
        .field("backup_daily_written_at_most_5_percent", dailyWritten <= 0.05)
        .field("backup_year_ratio_to_data_at_most_2", yearRatio <= 2.0);
    // These goals are missing, not false, when there was no five-year folder. Their names say
    // "large" for the small pair of folders too. The memory goal also needs `closed`, so a day
    // that did not close cannot pass on its memory figure.
    if (!years5Rows.empty()) {
      goals.field("open_ratio_years5_to_large_at_most_1_2", ratio(years5Open, open) <= 1.2)
          .field("open_unhinted_ratio_years5_to_large_at_most_2", ratio(plainYears5, plainOpen) <= 2.0)
          .field("open_read_ratio_years5_at_most_0_1", ratio(years5Read, static_cast<double>(years5Bytes)) <= 0.1)
          .field("cold_open_years5_ratio_to_cold_crc_floor_at_most_0_15", ratio(coldOpen, coldCrc) <= 0.15)
          .field("rss_after_close_day_years5_at_most_1_2_of_open",
                 closeDay.closed && closeDay.rssAfterCloseBytes <= 1.2 * closeDay.rssAfterOpenBytes);
    }

    // Times are in ms unless the name says otherwise. The throughput is bytes / 1000 / ms, which
    // equals MB per second: 200,000,000 bytes in 250 ms give 800. receipt_ms is -1 when no receipt
    // was timed, since 0 would read as a very fast one.
    out.field("runs", runs)
        .field("boxes", static_cast<std::uint64_t>(files.size()))
        .field("keys", static_cast<std::uint64_t>(keysTotal))
        .field("open_bytes", diskBytes)
        .field("open_ms", open)
        .field("open_mb_per_s", ratio(static_cast<double>(diskBytes) / 1e3, open), 1)
        .field("crc_floor_ms", floor)
        .field("open_ratio_to_crc_floor", ratio(open, floor))
        .field("crc_floor_window_ms", floorWindow)
        .field("open_ratio_to_crc_floor_window", ratio(open, floorWindow))
        .field("open_journal_bytes", fileBytes(dir + "/" + store::kJournalFileName))
        .field("open_read_bytes", static_cast<std::uint64_t>(openRead))
        .field("open_read_ratio", ratio(openRead, static_cast<double>(diskBytes)), 4)
        .field("hint_bytes", hints)
        .field("hint_ratio_to_data", ratio(static_cast<double>(hints), static_cast<double>(diskBytes)), 4)
        .field("open_unhinted_ms", plainOpen)
        .field("open_unhinted_ratio_to_crc_floor", ratio(plainOpen, floor))
        .field("open_unhinted_ratio_to_crc_floor_window", ratio(plainOpen, floorWindow))
        .field("open_store_ms", medianOf(openRows, 4 + kBoxNames.size()))
        .field("sqlite_open_ms", sqlite)
        .field("sqlite_bytes", sqliteBytes)
        .field("open_ratio_to_sqlite", ratio(open, sqlite))
        .field("open_warm_ms", median(openWarm))
        .field("crc_floor_warm_ms", median(crcWarm))
        .field("sqlite_open_warm_ms", median(sqliteWarm))
        .field("open_warm_ratio_to_crc_floor", ratio(median(openWarm), median(crcWarm)))
        .field("open_warm_ratio_to_sqlite", ratio(median(openWarm), median(sqliteWarm)))
        .field("close_ms", median(closeMs))
        .field("all_students_rows", static_cast<std::uint64_t>(studentRowCount))
        .field("all_students_rows_ms", median(studentRowsMs))
        .field("search_keystroke_ms", median(search.coldMs))
        .field("search_keystroke_warm_ms", median(search.warmMs))
        .field("search_keystroke_students", static_cast<std::uint64_t>(search.students))
        .field("search_keystroke_matches", static_cast<std::uint64_t>(search.matches))
        .field("attend_ms", median(sessions.attendMs))
        .field("attend_p90_ms", percentile(sessions.attendMs, 90))
        .field("attend_room_attendances", static_cast<std::uint64_t>(sessions.attendances))
        .field("attend_idle_ms", median(sessions.attendIdleMs))
        .field("attend_idle_p90_ms", percentile(sessions.attendIdleMs, 90))
        .field("attend_scrub_ms", median(sessions.attendScrubMs))
        .field("attend_scrub_p90_ms", percentile(sessions.attendScrubMs, 90))
        .field("attend_scrub_p90_ratio_to_idle", ratio(percentile(sessions.attendScrubMs, 90), percentile(sessions.attendIdleMs, 90)))
        .field("attend_scrub_rounds", static_cast<std::uint64_t>(sessions.scrubRounds))
        .field("end_session_ms", median(sessions.endSessionMs))
        .field("action_syncs_attend", median(sessions.attendSyncs), 1)
        .field("action_syncs_end_session", median(sessions.endSessionSyncs), 1)
        .field("receipt_ms", sessions.receiptMs.empty() ? -1.0 : median(sessions.receiptMs))
        .field("put_p50_us", median(puts.syncUs), 1)
        .field("put_p99_us", percentile(puts.syncUs, 99), 1)
        .field("put_nosync_p50_us", median(puts.noSyncUs), 1)
        .field("put_nosync_p99_us", percentile(puts.noSyncUs, 99), 1)
        .field("compact_100k_ms", median(compact.ms))
        .field("compact_100k_bytes_before", compact.bytesBefore)
        .field("compact_100k_bytes_after", compact.bytesAfter)
        .field("rss_bytes_before_open", static_cast<std::uint64_t>(rssBefore))
        .field("rss_bytes_after_open", static_cast<std::uint64_t>(rssAfter))
        .field("rss_increase_bytes", static_cast<std::uint64_t>(rssGrowth))
        .field("rss_peak_bytes_during_open", static_cast<std::uint64_t>(rssPeak))
        .field("rss_ratio_to_disk_bytes", rssRatio)
        .field("rss_peak_ratio_to_disk_bytes",
               ratio(std::max(0.0, rssPeak - rssBefore), static_cast<double>(diskBytes)))
        .field("sqlite_rss_increase_bytes", static_cast<std::uint64_t>(sqliteRssGrowth))
        .field("history_student_ms", studentMs)
        .field("history_student_entries", static_cast<std::uint64_t>(history.studentEntries))
        .field("history_date_ms", dateMs)
        .field("history_date_entries", static_cast<std::uint64_t>(history.dateEntries))
        .field("history_date_key", history.dateKey)
        .field("owing_list_ms", median(owing.ms))
        .field("owing_list_students", static_cast<std::uint64_t>(owing.students))
        .field("backup_ms", backupMs)
        .field("backup_cp_ms", cpMs)
        .field("backup_ratio_to_cp", ratio(backupMs, cpMs))
        .field("backup_base_ms", median(backup.baseMs))
        .field("restore_ms", restoreMs)
        .field("restore_ratio_to_cp", ratio(restoreMs, cpMs))
        .field("backup_daily_written_bytes", backup.dailyWrittenBytes)
        .field("backup_daily_written_ratio", dailyWritten)
        .field("backup_year_days", year.days)
        .field("backup_year_backups", year.backups)
        .field("backup_year_compactions", year.compactions)
        .field("backup_year_ratio_to_data", yearRatio);
    // Readers of the JSON must expect these fields to be absent, as they are written only when the
    // five-year opens were run.
    if (!years5Rows.empty()) {
      out.field("years5_bytes", years5Bytes)
          .field("years5_generate_s", years5GenerateS, 1)
          .field("open_years5_ms", years5Open)
          .field("open_ratio_years5_to_large", ratio(years5Open, open))
          .field("open_read_bytes_years5", static_cast<std::uint64_t>(years5Read))
          .field("open_read_ratio_years5", ratio(years5Read, static_cast<double>(years5Bytes)), 4)
          .field("hint_bytes_years5", years5Hints)
          .field("open_unhinted_years5_ms", plainYears5)
          .field("open_unhinted_ratio_years5_to_large", ratio(plainYears5, plainOpen))
          .field("cold_open_years5_ms", coldOpen)
          .field("cold_crc_floor_years5_ms", coldCrc)
          .field("cold_open_years5_ratio_to_cold_crc_floor", ratio(coldOpen, coldCrc))
          .field("rss_years5_bytes", static_cast<std::uint64_t>(years5Rss))
          .field("history_student_years5_ms", median(years5History.studentMs))
          .field("history_student_years5_entries",
                 static_cast<std::uint64_t>(years5History.studentEntries))
          .field("rss_before_close_day_years5_bytes", static_cast<std::uint64_t>(closeDay.rssAfterOpenBytes))
          .field("rss_after_close_day_years5_bytes", static_cast<std::uint64_t>(closeDay.rssAfterCloseBytes))
          .field("rss_close_day_ratio_years5", ratio(closeDay.rssAfterCloseBytes, closeDay.rssAfterOpenBytes))
          .field("close_day_years5_ms", closeDay.ms)
          .field("close_day_years5_closed", closeDay.closed);
    }
    out.field("scratch_fs", fsTypeOf(scratch))
        .object("goals_met", goals)
        .object("open_ms_by_box", byBox)
        .object("disk_bytes_by_box", diskByBox);
    // Both calls open `dir` on their own account, which works because every store of the stages
    // above has been closed by now. They add their fields to `out`, so they must come before the
    // line is printed.
    addReportFigures(out, dir, scratch, runs);
    addDashboardFigures(out, dir, std::max(runs, 9));
  }
  std::cout << out.str() << std::endl;
  return 0;
}


}  // namespace

int sessionsOnly(const std::string& dir) {
  // Declared ahead of the probe so that the folder lasts as long as the work done in it.
  const ScratchDir scratch;
  const SessionFigures s = sessionFiguresFrom(runProbe({"sessions", dir, scratch.path() + "/sessions"}));
  Json out;
  // The names match those in measureAll, so the two outputs can be compared field by field. This
  // one adds receipt_p90_ms and has no "goals_met". The ratio guards against an idle time of 0 by
  // itself, as the `ratio` helper is local to measureAll.
  out.field("attend_ms", median(s.attendMs))
      .field("attend_p90_ms", percentile(s.attendMs, 90))
      .field("attend_room_attendances", static_cast<std::uint64_t>(s.attendances))
        .field("attend_idle_ms", median(s.attendIdleMs))
        .field("attend_idle_p90_ms", percentile(s.attendIdleMs, 90))
        .field("attend_scrub_ms", median(s.attendScrubMs))
        .field("attend_scrub_p90_ms", percentile(s.attendScrubMs, 90))
        .field("attend_scrub_p90_ratio_to_idle",
               percentile(s.attendIdleMs, 90) > 0 ? percentile(s.attendScrubMs, 90) / percentile(s.attendIdleMs, 90) : 0.0)
        .field("attend_scrub_rounds", static_cast<std::uint64_t>(s.scrubRounds))
      .field("end_session_ms", median(s.endSessionMs))
      .field("action_syncs_attend", median(s.attendSyncs), 1)
      .field("action_syncs_end_session", median(s.endSessionSyncs), 1)
      .field("receipt_ms", s.receiptMs.empty() ? -1.0 : median(s.receiptMs))
      .field("receipt_p90_ms", s.receiptMs.empty() ? -1.0 : percentile(s.receiptMs, 90));
  std::cout << out.str() << std::endl;
  return 0;
}

int runMeasurements(const std::string& dir, const RunOptions& options) {
  // The list is made once and handed on, so that the checksum passes in this process cover the
  // same files that were found here. It is checked before any scratch folder is made.
  const std::vector<std::string> files = boxFiles(dir);
  if (files.empty()) {
    std::cerr << dir << " holds no box files; run `ordavo-bench generate` first.\n";
    return 2;
  }
  // Lives until measureAll has returned. The five-year folder, the SQLite copy, the backups and
  // the write tests all go in here, so its parent needs room for several times the size of the
  // data, and its file system is the one that scratch_fs names.
  const ScratchDir scratch(options.scratchParent);
  return measureAll(dir, files, scratch.path(), options.runs);
}

}  // namespace ordavo::bench
