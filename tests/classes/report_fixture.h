// A data folder with a working folder beside it, a clock the test moves, and
// records to write ledger entries with, for the report and day-close tests.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QTime>
#include <filesystem>
#include <string>
#include <vector>

#include "classes/common/clock.h"
#include "classes/common/variables.h"
#include "classes/day/ledger.h"
#include "classes/day_close/day_close.h"
#include "classes/registry/management.h"
#include "data_folder_fixture.h"

namespace ordavo::testing {

// Gives tests one movable time, now, which at() and tick() set and which both the ledgers and
// saveDay() read, so entries and the day they are saved under agree. A test sets the time, writes
// entries through ledger(), then calls saveDay() before moving to another date. The record
// builders only return values; addTeacher() is the one that also stores its record.
class ReportTest : public DataFolderTest {
 protected:
  // The base runs first because create_directory makes only the last level of a path: the data
  // folder must already exist.
  void SetUp() override {
    DataFolderTest::SetUp();
    std::filesystem::create_directory(work());
  }

  std::string work() const { return dir.path() + "/work"; }
  QString workDir() const { return QString::fromStdString(work()); }
  QString fileIn(const std::string& name) const { return workDir() + "/" + QString::fromStdString(name); }
  bool exists(const std::string& name) const { return std::filesystem::exists(work() + "/" + name); }

  // The lambda holds this and reads now when called, so a clock handed out earlier still follows
  // later moves, but must not outlive the fixture.
  Clock clock() {
    return Clock::from([this] { return now; });
  }
  Ledger ledger() { return Ledger(clock()); }
  void at(int y, int m, int d, int h = 10, int min = 0, int s = 0) {
    now = QDateTime(QDate(y, m, d), QTime(h, min, s));
  }
  // Carries over like real time: a tick at 23:59:59 lands on the next date, and so changes the day
  // saveDay() uses.
  void tick() { now = now.addSecs(1); }

  static Teacher teacher(const std::string& name) {
    Teacher t;
    t.name = name;
    t.subjects = "[Math]";
    t.grades = {"First Secondry"};
    t.sessions = StringList{};
    return t;
  }
  void addTeacher(const std::string& name) {
    Variables().teachers.put(store::Key(name), store::Value::of(teacher(name)));
  }

  // Both phones derive from the card, so different cards never share one: card 1001 gives 0101001
  // and, for the parent, 0111001.
  static Student student(const std::string& card, const std::string& name, const std::string& stage,
                         std::vector<std::string> teachers = {}) {
    Student s;
    s.name = name;
    s.phone = "010" + card;
    s.parrentPhone = "011" + card;
    s.stage = stage;
    s.parrentJob = "Engineer";
    s.branch = "2dby";
    s.teachers = teachers;
    s.assignDate = "01-09-2024";
    s.cardId = card;
    s.school = store::Value("Nasr");
    s.delayed = false;
    s.delayedAmount = "0";
    return s;
  }

  // Stock starts consistent: 0 sold plus 10 remaining equals the quantity of 10.
  static Book book(const std::string& title, const std::string& teacherName, const std::string& stage,
                   const std::string& price, const std::string& share) {
    Book b;
    b.name = title + "/" + teacherName + "/" + stage;
    b.stage = stage;
    b.teacher = teacher(teacherName);
    b.price = price;
    b.sold = "0";
    b.addedDate = "01-09-2024";
    b.quantity = "10";
    b.remaining = "10";
    b.centerPercentage = share;
    return b;
  }

  // Named by the same title/teacher/stage pattern as book(), so equal arguments give equal names;
  // centerPercentage has no counterpart here.
  static OnlineCode code(const std::string& title, const std::string& teacherName,
                         const std::string& stage, const std::string& price) {
    OnlineCode c;
    c.name = title + "/" + teacherName + "/" + stage;
    c.stage = stage;
    c.teacher = teacher(teacherName);
    c.price = price;
    c.sold = "0";
    c.addedDate = "01-09-2024";
    c.quantity = "10";
    c.remaining = "10";
    return c;
  }

  static Room room(const std::string& name, const std::string& teacherName) {
    Room r;
    r.name = name;
    r.stage = "Third Prep";
    r.teacher = teacher(teacherName);
    r.price = "50";
    r.centerPercentage = "20";
    r.centerTotal = "0";
    r.started = true;
    return r;
  }

  // Moves today's ledger into the saved history under the clock's date.
  void saveDay() { moveDay(Clock::yearMonthDay(now).toStdString(), todaysKeys()); }

  // Hour 15 and the one-digit month, day, minute and second make 12-hour or unpadded text differ
  // visibly from 24-hour or padded text.
  QDateTime now{QDate(2025, 3, 5), QTime(15, 5, 7)};
};

}  // namespace ordavo::testing
