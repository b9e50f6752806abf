// The desk for an outside accessibility client (accessibility_bus_test.py):
// starts the program signed in on a fresh data folder with one student and
// the student's teacher (and a session the teacher ended this morning), on the platform the environment names, prints the
// texts the client looks for as one JSON line, and runs until it is ended.
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

#include "generated/l10n.h"
#include "generated/stages.h"
#include "screen_fixture.h"
#include "widgets/ui_text.h"

using namespace ordavo;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  App::useBundledFont();
  S::load(kAppLocale);
  testing::DeskUnderTest desk([](Variables& v) {
    Student s;
    s.name = "Omar Khaled";
    s.phone = "0101";
    s.cardId = "1007";
    s.parrentPhone = "0155";
    s.stage = "First Primary";
    s.branch = "2dby";
    s.parrentJob = "Engineer";
    s.assignDate = "01-09-2026";
    s.teachers = {"Mr. Omar"};
    v.students.put(store::Key(s.phone), Value::of(s));
    Teacher t;
    t.name = "Mr. Omar";
    t.grades = {"First Primary"};
    v.teachers.put(store::Key(t.name), Value::of(t));
    const std::string today = QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy")).toStdString();
    v.report.put(store::Key(today + "/9:10:0"),
                 Value(store::Map{{Value("Teacher Name"), Value("Mr. Omar")}, {Value("Stage"), Value("First Primary")},
                                  {Value("Students Count"), Value(std::int64_t{1})}, {Value("Total"), Value("100")}}));
    v.total.put(store::Key(today), Value("100.0"));
  });
  const QJsonObject texts{
      {QStringLiteral("showAll"), qs(S::current().showAll())},
      {QStringLiteral("thirdSecondary"), qs(stageByDisplayText("Third Secondry")->text())},
      {QStringLiteral("chartByHour"), qs(S::current().chartByHour())},
      {QStringLiteral("chartHour"), qs(S::current().chartHour())},
  };
  std::printf("%s\n", QJsonDocument(texts).toJson(QJsonDocument::Compact).constData());
  std::fflush(stdout);
  return app.exec();
}
