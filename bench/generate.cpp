// Writes a data folder that looks like a year of a busy center's front desk,
// through the store itself, so the files hold exactly what the desk writes.

#include "generate.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "adapters/adapters.h"
#include "adapters/box_names.h"
#include "adapters/owed_line.h"
#include "adapters/records.h"
#include "store/store.h"
#include "util.h"

namespace ordavo::bench {

namespace {

using store::Key;
using store::List;
using store::Map;

struct Scale {
  const char* name;
  int students;
  int teachers;
  int books;
  int codes;
  int days;               // saved days in allhistory, ending today
  int historyPerDay;      // entries in each saved day
  int reportPerDay;       // sessions written to report and statement each day
  int sessionsPerTeacher; // ended sessions a day for each teacher
  int attendeesPerRoom;
  int todayEntries;
  int earlierHistoryDays = 0;  // saved days in allhistory before the year
};

constexpr Scale kLarge{"large", 20000, 60, 300, 300, 365, 400, 30, 3, 40, 150};
constexpr Scale kSmall{"small", 200, 6, 3, 3, 365, 4, 1, 1, 10, 5};
// The same folders with five years of saved days: the four years before the
// year hold only saved history, as a desk that has kept it that long.
constexpr Scale kLargeYears5{"years5", 20000, 60, 300, 300, 365, 400, 30, 3, 40, 150, 4 * 365};
constexpr Scale kSmallYears5{"small-years5", 200, 6, 3, 3, 365, 4, 1, 1, 10, 5, 4 * 365};

constexpr Date kToday{kTodayYear, kTodayMonth, kTodayDay};
constexpr std::uint64_t kSeed = 20261215;

const std::vector<std::string> kStages = {
    "First Primary",      "Second Primary",      "Third Primary",     "Fourth Primary",
    "Fifth Primary",      "Sixth Primary",       "First Prep",        "Second Prep",
    "Third Prep",         "First Secondry",      "Second Secondry",   "Third Secondry"};

const std::vector<std::string> kSubjects = {"Math",    "Physics",   "Chemistry", "Biology",
                                            "Arabic",  "English",   "French",    "German",
                                            "History", "Geography", "Science",   "Philosophy"};

const std::vector<std::string> kArabicNames = {
    "محمد", "أحمد", "محمود", "مصطفى", "علي", "عمر", "يوسف", "خالد", "إبراهيم", "حسن",
    "حسين", "عبد الرحمن", "كريم", "طارق", "سامح", "فاطمة", "مريم", "نور", "سارة", "آية",
    "هاجر", "منة", "ياسمين", "رحمة", "جنى", "سلمى", "عبد الله", "زياد", "مروان", "أسماء"};

const std::vector<std::string> kLatinNames = {
    "Mohamed", "Ahmed",   "Mahmoud", "Mostafa", "Ali",    "Omar",   "Youssef", "Khaled",
    "Ibrahim", "Hassan",  "Karim",   "Tarek",   "Sameh",  "Fatma",  "Mariam",  "Nour",
    "Sara",    "Aya",     "Hagar",   "Menna",   "Yasmin", "Rahma",  "Salma",   "Ziad",
    "Marwan",  "Asmaa",   "Adham",   "Hamza",   "Laila",  "Habiba"};

const std::vector<std::string> kJobs = {"Engineer", "Teacher", "Doctor",     "Accountant",
                                        "Lawyer",   "Farmer",  "Pharmacist", "محاسب",
                                        "موظف",     "مهندس",   "طبيب",       "تاجر",
                                        "Driver",   "Nurse",   ""};

const std::vector<std::string> kSchools = {
    "El Nasr Language School", "Al Azhar Institute",     "مدرسة الشهيد أحمد حمدي",
    "مدرسة النيل الإعدادية",     "Future Language School", "مدرسة السادات الثانوية",
    "Modern Education School", "مدرسة الأمل الابتدائية"};

const std::vector<std::string> kCategories = {"Attend To Room", "Sell Book", "Sell Code",
                                              "Pay Delayed",    "New Student"};

std::string personName(Rng& rng, bool arabic) {
  const auto& names = arabic ? kArabicNames : kLatinNames;
  return rng.pick(names) + " " + rng.pick(names) + " " + rng.pick(names);
}

// Hash-like text as the desk keeps for a password.
std::string hashText(Rng& rng) {
  static const char* hex = "0123456789abcdef";
  std::string out(64, '0');
  for (auto& c : out) c = hex[rng.below(16)];
  return out;
}

Map userMap(const std::string& name, const std::string& password) {
  return Map{{Value("username"), Value(name)}, {Value("password"), Value(password)}};
}

std::string moneyText(long long amount) { return std::to_string(amount) + ".0"; }

// One day of the year: index 0 is the first saved day, days-1 is today.
Date dayAt(const Scale& s, int index) { return addDays(kToday, index - (s.days - 1)); }

class Generator {
 public:
  Generator(const Scale& scale, const std::string& dir, bool fullTeacherCopies)
      : s_(scale), fullCopies_(fullTeacherCopies), rng_(kSeed), store_(dir) {
    registerRecordAdapters(store_.registry());
    // The archive is only written here: keeping what is written decoded
    // would only cost memory.
    holdArchiveBoxesEncoded(store_);
    for (auto name : kBoxNames) {
      auto& box = store_.openBox(name);
      box.setSync(false);  // one sync at the end is enough for a generated folder
    }
  }

  void run() {
    makeTeachers();
    makeStudents();
    makeRooms();
    makeBooksAndCodes();
    makeEarlierHistory();
    makeYear();
    makeToday();
    makeSmallBoxes();
    makeOwed();
  }

 private:
  store::Box& box(std::string_view name) { return store_.box(name); }

  void makeTeachers() {
    for (int i = 0; i < s_.teachers; ++i) {
      Teacher t;
      bool arabic = rng_.chance(50);
      // Teacher names are keys: make each unique with its number.
      t.name = (arabic ? "أ. " : "Mr. ") + personName(rng_, arabic) + " " + std::to_string(i + 1);
      std::string a = rng_.pick(kSubjects);
      std::string b = rng_.pick(kSubjects);
      t.subjects = a == b || rng_.chance(40) ? "[" + a + "]" : "[" + a + ", " + b + "]";
      int first = rng_.below(10);
      int n = rng_.between(2, 3);
      for (int g = first; g < first + n && g < 12; ++g) t.grades.push_back(kStages[g]);
      for (const auto& st : kStages) t.stageCounts.emplace_back(st, rng_.between(0, 90));
      t.sessions = StringList{};
      teachers_.push_back(std::move(t));
    }
    sessionDays_.resize(teachers_.size());
  }

  Teacher ledgerCopy(const Teacher& t) const {
    Teacher c;
    c.name = t.name;
    c.subjects = t.subjects;
    c.grades = t.grades;
    c.stageCounts = t.stageCounts;
    c.extras = t.extras;
    c.sessions = std::nullopt;  // copies never carry the year's sessions
    return c;
  }

  // The teacher as a history entry made at `second` of the current day holds
  // it: the lean copy, or with --full-teacher-copies the sessions list as it
  // stood then (earlier days' sessions and today's ended by that second).
  Teacher entryCopy(std::size_t teacher, int second) const {
    const Teacher& t = teachers_[teacher];
    if (!fullCopies_) return ledgerCopy(t);
    Teacher c = t;
    const SessionDay& day = sessionDays_[teacher];
    std::size_t n = day.before;
    for (int ended : day.seconds) {
      if (ended <= second) ++n;
    }
    c.sessions->resize(n);
    return c;
  }

  void makeStudents() {
    std::vector<std::pair<Key, Value>> batch;
    batch.reserve(static_cast<std::size_t>(s_.students));
    static const char* prefixes[] = {"010", "011", "012", "015"};
    for (int i = 0; i < s_.students; ++i) {
      Student st;
      bool arabic = rng_.chance(60);
      st.name = personName(rng_, arabic);
      // The eight digits are a permutation of i, so every phone is unique.
      char digits[16];
      std::snprintf(digits, sizeof digits, "%08llu",
                    (static_cast<unsigned long long>(i) * 7919ull + 12345678ull) % 100000000ull);
      st.phone = std::string(prefixes[rng_.below(4)]) + digits;
      st.parrentPhone = std::string(prefixes[rng_.below(4)]) + rng_.digits(8);
      st.stage = rng_.pick(kStages);
      st.parrentJob = rng_.pick(kJobs);
      st.branch = "2dby";
      int nt = rng_.between(1, 3);
      for (int k = 0; k < nt; ++k) st.teachers.push_back(rng_.pick(teachers_).name);
      st.assignDate = ddMMyyyy(dayAt(s_, rng_.below(s_.days)));
      st.cardId = std::to_string(100000 + i);
      st.school = rng_.chance(85) ? Value(rng_.pick(kSchools)) : Value();
      // Every 20th student owes for deferred sessions (makeOwed() writes the
      // lines), every 100th from the 10th an amount from before lines were
      // kept; the random draws stay as they were.
      st.delayed = owedSessionsOf(i) > 0 || i % 100 == 10;
      st.delayedAmount = owedSessionsOf(i) > 0 ? std::to_string(50 * owedSessionsOf(i))
                                               : (i % 100 == 10 ? "80" : "0");
      students_.push_back(st);
      batch.emplace_back(Key(st.phone), Value());
      batch.back().second = Value::of(std::move(st));  // key taken first
    }
    box("students").putAll(std::move(batch));
  }

  // How many deferred sessions student i owes: one to three for every 20th.
  static int owedSessionsOf(int i) { return i % 20 == 0 ? 1 + (i / 20) % 3 : 0; }

  // The owed lines of the students who owe for deferred sessions, one per
  // session, dated over the year.
  void makeOwed() {
    std::vector<std::pair<Key, Value>> batch;
    for (int i = 0; i < s_.students; ++i) {
      const Student& st = students_[static_cast<std::size_t>(i)];
      for (int k = 0; k < owedSessionsOf(i); ++k) {
        OwedLine line;
        line.phone = st.phone;
        line.cardId = st.cardId;
        line.name = st.name;
        line.room = rooms_[static_cast<std::size_t>((i / 20 + k) % static_cast<int>(rooms_.size()))];
        line.teacher = teachers_[static_cast<std::size_t>((i + k) % static_cast<int>(teachers_.size()))].name;
        line.stage = st.stage;
        const Date day = dayAt(s_, (i * 7 + k * 31) % s_.days);
        line.date = yyyyMMdd(day);
        line.session = line.room + " " + line.teacher + " " + line.stage + " " + ddMMyyyy(day);
        line.amount = "50";
        line.since = line.date + "T16:00:0" + std::to_string(k);
        batch.emplace_back(Key(owedLineKey(line)), owedLineValue(line));
      }
    }
    box("owed").putAll(std::move(batch));
  }

  Map attendanceEntry(const Student& st, int second) {
    return Map{{Value("name"), Value(st.name)},
               {Value("phone"), Value(st.phone)},
               {Value("price"), Value("50")},
               {Value("centerPrice"), Value("10")},
               {Value("mrPrice"), Value("40")},
               {Value("note"), Value("")},
               {Value("time"), Value(clock12(second, '-'))},
               {Value("delayed"), Value(false)}};
  }

  void makeRooms() {
    std::vector<std::pair<Key, Value>> batch;
    for (int r = 1; r <= 12; ++r) {
      Room room;
      room.name = "Room " + std::to_string(r);
      const Teacher& t = rng_.pick(teachers_);
      room.stage = t.grades.front();
      room.teacher = t;  // rooms hold the teacher as it was when the session began
      room.price = "50";
      room.started = true;
      room.centerPercentage = "20";
      int start = 16 * 3600 + rng_.below(3600);
      for (int a = 0; a < s_.attendeesPerRoom; ++a) {
        const Student& st = rng_.pick(students_);
        room.attendance.emplace_back(Value(st.cardId), Value(attendanceEntry(st, start + a * 20)));
      }
      room.attendCount = std::to_string(room.attendance.size());
      room.mrTotal = moneyText(40ll * static_cast<long long>(room.attendance.size()));
      room.centerTotal = moneyText(10ll * static_cast<long long>(room.attendance.size()));
      rooms_.push_back(room.name);
      batch.emplace_back(Key(room.name), Value());
      batch.back().second = Value::of(std::move(room));  // key taken first
    }
    // Rooms are opened before the teachers' year is written; refresh their
    // teacher copies with today's sessions at the end of makeYear().
    box("rooms").putAll(std::move(batch));
  }

  std::vector<std::pair<std::string, Student>> buyers(int n) {
    std::vector<std::pair<std::string, Student>> out;
    for (int b = 0; b < n; ++b) {
      std::string stamp = clock12(rng_.between(9 * 3600, 21 * 3600), '-') + "/" +
                          ddMMyyyy(dayAt(s_, rng_.below(s_.days)));
      out.emplace_back(stamp, rng_.pick(students_));
    }
    return out;
  }

  void makeBooksAndCodes() {
    std::vector<std::pair<Key, Value>> books;
    for (int i = 0; i < s_.books; ++i) {
      Book b;
      const Teacher& t = rng_.pick(teachers_);
      b.stage = rng_.pick(t.grades);
      b.name = t.subjects.substr(1, t.subjects.find_first_of(",]") - 1) + " Book " +
               std::to_string(i + 1);
      b.teacher = ledgerCopy(t);
      b.price = std::to_string(rng_.between(4, 30) * 10);
      b.buyers = buyers(rng_.between(1, 5));
      b.sold = std::to_string(b.buyers.size());
      b.addedDate = ddMMyyyy(dayAt(s_, rng_.below(s_.days)));
      b.quantity = "100";
      b.remaining = std::to_string(100 - b.buyers.size());
      b.addedTime = Value(clock12(rng_.between(9 * 3600, 21 * 3600), '-'));
      b.serial = Value(rng_.digits(6));
      b.centerPercentage = "10";
      bookNames_.push_back(b.name);
      books.emplace_back(Key(b.name), Value());
      books.back().second = Value::of(std::move(b));  // key taken first
    }
    box("books").putAll(std::move(books));

    std::vector<std::pair<Key, Value>> codes;
    for (int i = 0; i < s_.codes; ++i) {
      OnlineCode c;
      const Teacher& t = rng_.pick(teachers_);
      c.stage = rng_.pick(t.grades);
      c.name = "Online " + t.subjects.substr(1, t.subjects.find_first_of(",]") - 1) + " " +
               std::to_string(i + 1);
      c.teacher = ledgerCopy(t);
      c.price = std::to_string(rng_.between(5, 20) * 10);
      c.buyers = buyers(rng_.between(1, 5));
      c.sold = std::to_string(c.buyers.size());
      c.addedDate = ddMMyyyy(dayAt(s_, rng_.below(s_.days)));
      c.quantity = "200";
      c.remaining = std::to_string(200 - c.buyers.size());
      c.addedTime = clock12(rng_.between(9 * 3600, 21 * 3600), '-');
      c.serial = rng_.digits(8);
      codeNames_.push_back(c.name);
      codes.emplace_back(Key(c.name), Value());
      codes.back().second = Value::of(std::move(c));  // key taken first
    }
    box("onlinecodes").putAll(std::move(codes));
  }

  // The teacher copy is left to the caller (entryCopy), which may have to
  // wait for the day's sessions; `teacher` receives the teacher's index.
  HistoryPack historyEntry(Date date, int second, std::string category, std::size_t& teacher) {
    return historyEntry(rng_, date, second, std::move(category), teacher);
  }
  HistoryPack historyEntry(Rng& rng, Date date, int second, std::string category,
                           std::size_t& teacher) {
    HistoryPack h;
    const Student& st = rng.pick(students_);
    teacher = static_cast<std::size_t>(rng.below(static_cast<int>(teachers_.size())));
    h.category = std::move(category);
    h.studentId = st.cardId;
    h.stage = st.stage;
    h.date = ddMMyyyy(date);
    h.time = clock12(second, '-');
    if (h.category == "Sell Book" && !bookNames_.empty()) {
      h.bookTitle = rng.pick(bookNames_);
      h.bookStage = st.stage;
      h.price = std::to_string(rng.between(4, 30) * 10);
    } else if (h.category == "Sell Code" && !codeNames_.empty()) {
      h.codeTitle = Value(rng.pick(codeNames_));
      h.codeStage = Value(st.stage);
      h.price = std::to_string(rng.between(5, 20) * 10);
    } else if (h.category == "Attend To Room") {
      h.roomName = rng.pick(rooms_);
      h.price = "50";
    } else {
      h.price = std::to_string(rng.between(1, 20) * 25);
    }
    h.user = userMap("desk", deskPassword_);
    return h;
  }

  std::string pickCategory() { return pickCategory(rng_); }
  std::string pickCategory(Rng& rng) {
    int roll = rng.below(100);
    if (roll < 70) return kCategories[0];
    if (roll < 82) return kCategories[1];
    if (roll < 90) return kCategories[2];
    if (roll < 96) return kCategories[3];
    return kCategories[4];
  }

  // Saved days before the year, from their own random source so that the
  // rest of the folder is the same as without them.
  void makeEarlierHistory() {
    if (s_.earlierHistoryDays == 0) return;
    Rng rng(kSeed + 5);
    auto& history = box("allhistory");
    std::vector<std::pair<Key, Value>> batch;
    for (int d = -s_.earlierHistoryDays; d < 0; ++d) {
      const Date date = dayAt(s_, d);
      std::vector<int> seconds;
      for (int i = 0; i < s_.historyPerDay; ++i) seconds.push_back(rng.between(9 * 3600, 22 * 3600));
      std::sort(seconds.begin(), seconds.end());
      List entries;
      entries.reserve(seconds.size());
      for (int sec : seconds) {
        std::size_t teacher = 0;
        HistoryPack h = historyEntry(rng, date, sec, pickCategory(rng), teacher);
        h.teacher = ledgerCopy(teachers_[teacher]);
        entries.push_back(Value::of(std::move(h)));
      }
      batch.emplace_back(Key(yyyyMMdd(date)), Value(std::move(entries)));
      if (batch.size() >= 16 || d == -1) {
        history.putAll(std::move(batch));
        batch.clear();
      }
    }
  }

  // The year, day by day: saved history, totals, report and statement, and
  // the teachers' records written back with each day's ended sessions.
  void makeYear() {
    auto& history = box("allhistory");
    auto& totals = box("total");
    auto& report = box("report");
    auto& statement = box("statement");
    auto& teachersBox = box("teachers");

    std::vector<std::pair<Key, Value>> historyBatch, reportBatch, statementBatch, totalBatch;
    for (int d = 0; d < s_.days; ++d) {
      Date date = dayAt(s_, d);
      const std::string dmy = ddMMyyyy(date);

      // Saved history of the day, in clock order.
      std::vector<int> seconds;
      for (int i = 0; i < s_.historyPerDay; ++i) seconds.push_back(rng_.between(9 * 3600, 22 * 3600));
      std::sort(seconds.begin(), seconds.end());
      struct DayEntry {
        HistoryPack entry;
        std::size_t teacher;
        int second;
      };
      std::vector<DayEntry> dayEntries;
      dayEntries.reserve(seconds.size());
      long long dayTotal = 0;
      for (int sec : seconds) {
        std::size_t teacher = 0;
        HistoryPack h = historyEntry(date, sec, pickCategory(), teacher);
        dayTotal += std::stoll(h.price);
        dayEntries.push_back({std::move(h), teacher, sec});
      }
      totalBatch.emplace_back(Key(dmy), Value(moneyText(dayTotal)));

      // Sessions of the day for report and statement, twenty minutes apart.
      for (int i = 0; i < s_.reportPerDay; ++i) {
        std::string stamp = dmy + "/" + clock12(8 * 3600 + i * 1200 + rng_.below(600), ':');
        const Teacher& t = rng_.pick(teachers_);
        int count = rng_.between(15, 40);
        reportBatch.emplace_back(
            Key(stamp), Value(Map{{Value("Teacher Name"), Value(t.name)},
                                  {Value("Stage"), Value(rng_.pick(t.grades))},
                                  {Value("Students Count"), Value(std::to_string(count))},
                                  {Value("Total"), Value(moneyText(50ll * count))}}));
        List cards;
        for (int c = 0; c < count; ++c) cards.push_back(Value(rng_.pick(students_).cardId));
        statementBatch.emplace_back(Key(stamp), Value(std::move(cards)));
      }

      // Each teacher ends a few sessions a day; the desk writes the teacher
      // back with the grown list.
      std::vector<std::pair<Key, Value>> teacherBatch;
      for (std::size_t i = 0; i < teachers_.size(); ++i) {
        Teacher& t = teachers_[i];
        SessionDay& day = sessionDays_[i];
        day.before = t.sessions->size();
        day.seconds.clear();
        for (int k = 0; k < s_.sessionsPerTeacher; ++k) {
          int ended = 10 * 3600 + k * 3 * 3600 + rng_.below(3600);
          t.sessions->push_back(dmy + "/" + clock12(ended, ':'));
          day.seconds.push_back(ended);
        }
        teacherBatch.emplace_back(Key(t.name), Value::of(t));
      }
      teachersBox.putAll(std::move(teacherBatch));

      // The day's history, its teacher copies taken now that the day's
      // sessions are known.
      List entries;
      entries.reserve(dayEntries.size());
      for (auto& e : dayEntries) {
        e.entry.teacher = entryCopy(e.teacher, e.second);
        entries.push_back(Value::of(std::move(e.entry)));
      }
      dayEntries.clear();
      historyBatch.emplace_back(Key(yyyyMMdd(date)), Value(std::move(entries)));

      if (historyBatch.size() >= 16 || d == s_.days - 1) {
        history.putAll(std::move(historyBatch));
        historyBatch.clear();
      }
    }
    totals.putAll(std::move(totalBatch));
    report.putAll(std::move(reportBatch));
    statement.putAll(std::move(statementBatch));
  }

  void makeToday() {
    std::vector<int> seconds;
    for (int i = 0; i < s_.todayEntries; ++i) seconds.push_back(rng_.between(9 * 3600, 18 * 3600));
    std::sort(seconds.begin(), seconds.end());
    auto& today = box("todayhistory");
    for (int sec : seconds) {
      std::size_t teacher = 0;
      HistoryPack h = historyEntry(kToday, sec, pickCategory(), teacher);
      h.teacher = entryCopy(teacher, sec);
      today.add(Value::of(std::move(h)));
    }
    auto& other = box("otherTodayhistory");
    for (int i = 0; i < std::max(2, s_.todayEntries / 15); ++i) {
      other.add(Value(Map{{Value("title"), Value(i % 2 ? "Electricity" : "Cleaning")},
                          {Value("amount"), Value(moneyText(rng_.between(2, 40) * 10))},
                          {Value("time"), Value(clock12(rng_.between(9 * 3600, 18 * 3600), '-'))},
                          {Value("date"), Value(ddMMyyyy(kToday))}}));
    }
  }

  void makeSmallBoxes() {
    auto& settings = box("settings");
    settings.put(Key("signedin"), Value(true));
    settings.put(Key("user"), Value(userMap("desk", deskPassword_)));
    settings.put(Key("signin_time"), Value(clock12(9 * 3600 + 312, ':') + "/" + ddMMyyyy(kToday)));

    auto& users = box("users");
    users.put(Key("desk"), Value(userMap("desk", deskPassword_)));
    users.put(Key("admin"), Value(userMap("admin", hashText(rng_))));
    users.put(Key("manager"), Value(userMap("manager", hashText(rng_))));

    // The selection boxes hold a choice left unused: key and value the text,
    // or the teacher's record under its name.
    for (int i = 0; i < 2; ++i) box("subjects").put(Key(kSubjects[static_cast<std::size_t>(i)]), Value(kSubjects[static_cast<std::size_t>(i)]));
    for (int i = 0; i < 6; ++i) box("mainSubjects").add(Value(kSubjects[static_cast<std::size_t>(i)]));
    for (int i = 0; i < 2; ++i) box("grades").put(Key(kStages[static_cast<std::size_t>(i)]), Value(kStages[static_cast<std::size_t>(i)]));
    for (int i = 0; i < std::min<int>(4, s_.teachers); ++i) {
      const auto& t = teachers_[static_cast<std::size_t>(i)];
      box("teachersSelected").put(Key(t.name), Value::of(t));
    }

    // The work-space side of the desk: a few packages, clients, rooms, chairs.
    const std::int64_t dayMs = 86400000;
    const std::int64_t todayMs = 1797292800000;  // 2026-12-15 00:00 UTC
    for (int i = 0; i < 4; ++i) {
      Package p;
      p.amount = 100.0 * (i + 1);
      p.firstText = "Package " + std::to_string(i + 1);
      p.secondText = std::to_string(10 * (i + 1)) + " hours";
      p.firstDate = store::DateTime{todayMs - 30 * dayMs, false};
      p.secondDate = store::DateTime{todayMs + 30 * dayMs, false};
      p.name = p.firstText;
      packages_.push_back(p);
      box("packages").add(Value::of(std::move(p)));
    }
    for (int i = 0; i < 10; ++i) {
      Client c;
      c.firstText = personName(rng_, rng_.chance(60));
      c.secondText = "010" + rng_.digits(8);
      if (i % 2 == 0) c.package = packages_[static_cast<std::size_t>(i % 4)];
      box("clients").add(Value::of(std::move(c)));
    }
    for (int i = 0; i < 3; ++i) {
      WorkSpaceRoom w;
      w.firstText = "Hall " + std::to_string(i + 1);
      w.secondText = std::to_string(8 + 4 * i) + " seats";
      w.date = store::DateTime{todayMs + (9 + i) * 3600000LL, false};
      w.thirdText = "60";
      box("workspacerooms").add(Value::of(std::move(w)));
    }
    for (int i = 0; i < 12; ++i) {
      Chair c;
      c.firstText = "Chair " + std::to_string(i + 1);
      c.secondText = i % 3 ? "free" : "busy";
      c.date = store::DateTime{todayMs + (10 + i % 8) * 3600000LL, false};
      c.thirdText = "15";
      box("chairs").add(Value::of(std::move(c)));
    }

    // Rooms carry today's copy of their teacher, sessions included.
    std::vector<std::pair<Key, Value>> rooms;
    for (const auto& name : rooms_) {
      Room room = *box("rooms").get(Key(name)).record<Room>();
      for (const auto& t : teachers_) {
        if (t.name == room.teacher.name) room.teacher = t;
      }
      rooms.emplace_back(Key(name), Value::of(std::move(room)));
    }
    box("rooms").putAll(std::move(rooms));
  }

  // Where each teacher's sessions list stood at the start of the day being
  // written, and the seconds at which the day's sessions ended.
  struct SessionDay {
    std::size_t before = 0;
    std::vector<int> seconds;
  };

  const Scale& s_;
  bool fullCopies_;
  Rng rng_;
  store::Store store_;
  std::string deskPassword_ = "5e884898da28047151d0e56f8dc6292773603d0d6aabbdd62a11ef721d1542d8";
  std::vector<Teacher> teachers_;
  std::vector<SessionDay> sessionDays_;
  std::vector<Student> students_;
  std::vector<std::string> rooms_;
  std::vector<std::string> bookNames_;
  std::vector<std::string> codeNames_;
  std::vector<Package> packages_;
};

}  // namespace

int generateFolder(const std::string& dir, const std::string& scaleName, bool fullTeacherCopies) {
  return generateFolder(dir, scaleName, fullTeacherCopies, std::cout);
}

int generateFolder(const std::string& dir, const std::string& scaleName, bool fullTeacherCopies,
                   std::ostream& out) {
  const Scale* scale = nullptr;
  for (const Scale* s : {&kLarge, &kSmall, &kLargeYears5, &kSmallYears5}) {
    if (scaleName == s->name) scale = s;
  }
  if (!scale) {
    std::cerr << "Unknown scale \"" << scaleName << "\"; use small, large, years5 or small-years5.\n";
    return 2;
  }
  if (fullTeacherCopies && scale->earlierHistoryDays > 0) {
    std::cerr << "--full-teacher-copies is for the one-year scales only.\n";
    return 2;
  }
  for (auto name : kBoxNames) {
    if (fileBytes(boxFilePath(dir, name)) > 0) {
      std::cerr << dir << " already holds box files; generate into an empty folder.\n";
      return 2;
    }
  }

  auto t0 = Clock::now();
  {
    Generator g(*scale, dir, fullTeacherCopies);
    g.run();
  }  // closing the boxes here; the files are complete
  {
    // Tells `ordavo-bench run` which scale this is (it makes the five-year
    // counterpart of a one-year folder itself).
    std::ofstream marker(dir + "/" + kScaleMarker);
    marker << scale->name << "\n";
  }
  ::sync();
  double seconds = msSince(t0) / 1000.0;

  std::vector<std::pair<std::uint64_t, std::string>> sizes;
  std::uint64_t total = 0;
  for (auto name : kBoxNames) {
    std::uint64_t n = fileBytes(boxFilePath(dir, name));
    total += n;
    sizes.emplace_back(n, std::string(name));
  }
  std::sort(sizes.begin(), sizes.end(), std::greater<>());
  out << "generated " << scale->name << (fullTeacherCopies ? " (full teacher copies)" : "")
            << " folder " << dir << " in " << seconds << " s: "
            << total << " bytes on disk in " << kBoxNames.size() << " boxes (";
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    out << (i ? ", " : "") << sizes[i].second << " " << sizes[i].first;
  }
  out << ")" << std::endl;
  return 0;
}

int generateFolder(const std::string& dir, const std::string& scaleName) {
  return generateFolder(dir, scaleName, false);
}

}  // namespace ordavo::bench
