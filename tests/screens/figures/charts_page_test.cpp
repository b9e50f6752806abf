// The Charts page on the offscreen platform at 1366x768: reached from the
// rail, each chart read over accessibility as its table (header cells and
// cells named by their texts) in Arabic and in English, every chart and
// every bar inside the window, and the page following a sale while it shows.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QToolButton>

#include "classes/sales/sales.h"
#include "generated/l10n.h"
#include "generated/stages.h"
#include "screen_fixture.h"
#include "widgets/bar_chart.h"
#include "widgets/ui_text.h"

using namespace ordavo;
using ordavo::testing::DeskUnderTest;

namespace {

// Object names of the charts that theChartsFitADeskScreen measures. A chart added to the page is
// checked for size and place only once its name stands here too.
const char* const kCharts[] = {"chartByHour", "chartLastDays", "chartTeachers", "chartOwed"};

QString today() { return QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy")); }
QString yesterday() { return QDate::currentDate().addDays(-1).toString(QStringLiteral("dd-MM-yyyy")); }

// The stamp is the key, a date, a slash and an unpadded time such as 9:10:0. The student count is
// stored as an integer while the total is stored as text.
void putReport(Variables& v, const QString& stamp, const char* teacher, const char* total) {
  v.report.put(store::Key(stamp.toStdString()),
               store::Value(store::Map{{store::Value("Teacher Name"), store::Value(teacher)},
                                       {store::Value("Stage"), store::Value("Third Prep")},
                                       {store::Value("Students Count"), store::Value(std::int64_t{4})},
                                       {store::Value("Total"), store::Value(total)}}));
}

// Both phones are built from the card id, so card 1001 gives 0101001 and 0111001. prepare stores
// students under their phone, so two students need different card ids or the second replaces the
// first.
Student owing(const std::string& card, const std::string& stage, const char* amount) {
  Student s;
  s.name = "Student " + card;
  s.phone = "010" + card;
  s.parrentPhone = "011" + card;
  s.stage = stage;
  s.cardId = card;
  s.delayed = true;
  s.delayedAmount = amount;
  return s;
}

// A day this month, sessions this morning and this afternoon, yesterday's
// earnings, a book to sell and three students owing.
void prepare(Variables& v) {
  putReport(v, today() + "/9:10:0", "Mr. A", "100");
  putReport(v, today() + "/2:5:0", "Mr. A", "60");  // written after 9:10: 14:05
  // addMonths moves a day the shorter month lacks back to that month's last day, so this entry
  // falls in the previous calendar month whatever today is. Its 500 must appear in none of the
  // figures read below.
  putReport(v, QDate::currentDate().addMonths(-1).toString(QStringLiteral("dd-MM-yyyy")) + "/9:0:0", "Mr. Old",
            "500");
  // 160.0 is the sum of today's two report entries, 100 and 60. Yesterday has a total but no
  // report entry, so its 70.5 can reach the chart of days only from here.
  v.total.put(store::Key(today().toStdString()), store::Value("160.0"));
  v.total.put(store::Key(yesterday().toStdString()), store::Value("70.5"));
  // First Prep owes 100 + 50.5 = 150.5 from two students and the other stage 30 from one, 180.5
  // together. The odd spelling of the third stage is the stored one and has to match it exactly.
  for (const Student& s : {owing("1001", "First Prep", "100"), owing("1002", "First Prep", "50.5"),
                           owing("1003", "Third Secondry", "30")}) {
    v.students.put(store::Key(s.phone), store::Value::of(s));
  }
  Book book;
  book.name = "Algebra/Mr. A/First Prep";
  book.stage = "First Prep";
  book.teacher.name = "Mr. A";
  book.price = "120";
  // The sale test expects this number to be added as an amount: one sale takes the day from 160.0
  // to 180.0, not to the 184 that 20 percent of 120 would give.
  book.centerPercentage = "20";
  book.sold = "0";
  book.quantity = "10";
  book.remaining = "10";
  v.books.put(store::Key(book.name), store::Value::of(book));
}

// Qt's accessibility cache owns the interface returned, so callers must not delete it.
QAccessibleInterface* accessibleOf(DeskUnderTest& desk, const char* chart) {
  return QAccessible::queryAccessibleInterface(desk.find<BarChart>(QString::fromLatin1(chart)));
}

// The names of the cells of the row whose first cell reads `label`, as a
// reader walks the table; empty when there is none.
QStringList rowOf(QAccessibleInterface* chart, const QString& label) {
  // A missing chart, or one without a table interface, gives an empty list, which then fails the
  // caller's comparison.
  QAccessibleTableInterface* table = chart ? chart->tableInterface() : nullptr;
  if (!table) return {};
  for (int row = 0; row < table->rowCount(); ++row) {
    QAccessibleInterface* first = table->cellAt(row, 0);
    if (!first || first->text(QAccessible::Name) != label) continue;
    QStringList cells;
    for (int column = 0; column < table->columnCount(); ++column) {
      cells << table->cellAt(row, column)->text(QAccessible::Name);
    }
    return cells;
  }
  return {};
}

// The header cells, the first children of the table.
QStringList headersOf(QAccessibleInterface* chart) {
  QStringList names;
  QAccessibleTableInterface* table = chart ? chart->tableInterface() : nullptr;
  for (int column = 0; table && column < table->columnCount(); ++column) {
    // A child with another role is left out, so a missing header makes the list shorter and the
    // comparison fails.
    QAccessibleInterface* h = chart->child(column);
    if (h && h->role() == QAccessible::ColumnHeader) names << h->text(QAccessible::Name);
  }
  return names;
}

// Pads to two digits, 9 becoming 09:00, because rowOf compares the whole label.
QString hourLabel(int hour) { return QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0')); }

// Where the desk's day puts the first entry of a day written at `hour`: 8 to
// 11 in the morning, 12 and 1 to 7 in the afternoon.
int deskHour(int hour) {
  // The result lies between 8 and 19, the rows the chart has. Hour 9 stays 9 and 14 goes through 2
  // back to 14, while 20 gives 8 and midnight gives 12, so the sale test finds a row at whatever
  // time it runs.
  const int h12 = hour % 12;
  return h12 >= 8 ? h12 : h12 + 12;
}

}  // namespace

class ChartsPageTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this after each test, a failed one included, so the English loaded by the first
  // test does not reach the next.
  void cleanup() { S::load(kAppLocale); }

  void theChartsReadAsTablesInBothLanguages() {
    DeskUnderTest desk(prepare);
    desk.window().resize(1366, 768);
    auto* destination = desk.find<QToolButton>(QStringLiteral("destination Charts"));
    QVERIFY(destination);
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(destination);
    QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Charts"));
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(desk.find<BarChart>(QStringLiteral("chartByHour"))->isVisible());

    // Pairs the locale handed to S::load with the catalogue the expected texts come from. Inside
    // this function the name hides ordavo::Language, which is why the member's type is written in
    // full.
    struct Language {
      Locale locale;
      ordavo::Language catalogue;
    };
    for (const Language& language : {Language{kAppLocale, ordavo::Language::Arabic},
                                     Language{Locale{"en", ""}, ordavo::Language::English}}) {
      S::load(language.locale);
      // Going to another page and back shows Charts, page 7, again after the language was loaded,
      // so the texts read below belong to this pass of the loop.
      desk.main().selectPage(6);
      desk.main().selectPage(7);
      auto text = [&](S::Key key) { return qs(S::catalogueText(language.catalogue, key)); };
      const QString money = text(S::Key::chartCurrency);

      QAccessibleInterface* hours = accessibleOf(desk, "chartByHour");
      QCOMPARE(hours->role(), QAccessible::Table);
      QCOMPARE(hours->text(QAccessible::Name), text(S::Key::chartByHour));
      QCOMPARE(hours->text(QAccessible::Description),
               text(S::Key::total) + QStringLiteral(" : 160.0 ") + money);
      QCOMPARE(headersOf(hours), (QStringList{text(S::Key::chartHour), text(S::Key::chartEarnings)}));
      QCOMPARE(hours->tableInterface()->rowCount(), 12);  // 08:00 to 19:00
      QCOMPARE(rowOf(hours, hourLabel(9)), (QStringList{hourLabel(9), QStringLiteral("100.0")}));
      QCOMPARE(rowOf(hours, hourLabel(14)), (QStringList{hourLabel(14), QStringLiteral("60.0")}));
      // An hour without entries keeps its row and reads 0.0.
      QCOMPARE(rowOf(hours, hourLabel(10)), (QStringList{hourLabel(10), QStringLiteral("0.0")}));

      QAccessibleInterface* days = accessibleOf(desk, "chartLastDays");
      QCOMPARE(days->text(QAccessible::Name), text(S::Key::chartLastDays));
      QCOMPARE(days->tableInterface()->rowCount(), 30);
      QCOMPARE(rowOf(days, yesterday()), (QStringList{yesterday(), QStringLiteral("70.5")}));
      QCOMPARE(rowOf(days, today()), (QStringList{today(), QStringLiteral("160.0")}));

      QAccessibleInterface* teachers = accessibleOf(desk, "chartTeachers");
      QCOMPARE(headersOf(teachers), (QStringList{text(S::Key::chartTeacher), text(S::Key::chartCenterShare),
                                                 text(S::Key::chartSessions)}));
      QCOMPARE(teachers->tableInterface()->rowCount(), 1);  // last month's teacher left out
      // The two entries are added into one row: 100 + 60 earned over 2 sessions.
      QCOMPARE(rowOf(teachers, QStringLiteral("Mr. A")),
               (QStringList{QStringLiteral("Mr. A"), QStringLiteral("160.0"), QStringLiteral("2")}));

      QAccessibleInterface* owed = accessibleOf(desk, "chartOwed");
      QCOMPARE(owed->text(QAccessible::Name), text(S::Key::chartOwed));
      QVERIFY2(owed->text(QAccessible::Description).contains(QStringLiteral("180.5")),
               qPrintable(owed->text(QAccessible::Description)));
      const QString firstPrep = text(S::Key::Firstprep);
      // The students carry the stored stage name in both passes, but the row is looked up by the
      // catalogue's text for it.
      QCOMPARE(rowOf(owed, firstPrep), (QStringList{firstPrep, QStringLiteral("150.5"), QStringLiteral("2")}));
      const QString thirdSecondary = text(S::Key::ThirdSecondry);
      QCOMPARE(rowOf(owed, thirdSecondary),
               (QStringList{thirdSecondary, QStringLiteral("30.0"), QStringLiteral("1")}));
    }
  }

  // Every chart lies whole inside a 1366x768 window, big enough to read,
  // and every bar a reader can point at lies inside its chart.
  void theChartsFitADeskScreen() {
    DeskUnderTest desk(prepare);
    desk.window().resize(1366, 768);
    desk.main().selectPage(7);
    QTRY_VERIFY(desk.find<BarChart>(QStringLiteral("chartOwed"))->isVisible());
    const QRect window(QPoint(0, 0), desk.window().size());
    // A window does not shrink below its minimum size, so this fails if the page's contents force
    // it to be larger than the desk's screen.
    QCOMPARE(window.size(), QSize(1366, 768));
    for (const char* name : kCharts) {
      auto* chart = desk.find<BarChart>(QString::fromLatin1(name));
      const QRect at(chart->mapTo(&desk.window(), QPoint(0, 0)), chart->size());
      QVERIFY2(window.contains(at), name);
      QVERIFY2(chart->width() >= 400 && chart->height() >= 250, name);
      QAccessibleInterface* table = QAccessible::queryAccessibleInterface(chart);
      // Accessible rectangles are in screen coordinates, for the table and for its cells alike, so
      // they can be compared directly. Rows worth 0.0 are measured as well and must still have an
      // area.
      const QRect onScreen = table->rect();
      for (int row = 0; row < table->tableInterface()->rowCount(); ++row) {
        const QRect bar = table->tableInterface()->cellAt(row, 0)->rect();
        QVERIFY2(!bar.isEmpty() && onScreen.contains(bar), qPrintable(QStringLiteral("%1 row %2").arg(name).arg(row)));
      }
    }
  }

  // A book sold while the page shows reaches the day's total and its hour.
  void thePageFollowsASale() {
    DeskUnderTest desk(prepare);
    desk.window().resize(1366, 768);
    desk.main().selectPage(7);
    QAccessibleInterface* hours = accessibleOf(desk, "chartByHour");
    // Waits for the prepared total before the hour's row is read, since the sale is measured
    // against that reading.
    QTRY_VERIFY(hours->text(QAccessible::Description).contains(QStringLiteral("160.0")));
    const int hour = deskHour(QTime::currentTime().hour());
    // The row may already hold a prepared amount, so the change is checked rather than a fixed
    // figure: a row at 60 must read 80 after the sale.
    const double before = rowOf(hours, hourLabel(hour)).value(1).toDouble();

    // Drops the message without calling Done. The sale is made through Sales and not through the
    // page, so the chart has to learn of it from the stored data.
    const MessageSend quiet = [](const std::string&, const std::string&, const std::string&, const std::string&,
                                 const std::string&, const std::string&, Gateway::Done) {};
    Sales(quiet).sellBook("Algebra/Mr. A/First Prep", owing("1001", "First Prep", "100"));

    QTRY_VERIFY2(hours->text(QAccessible::Description).contains(QStringLiteral("180.0")),
                 qPrintable(hours->text(QAccessible::Description)));
    QCOMPARE(rowOf(hours, hourLabel(hour)).value(1).toDouble(), before + 20);
  }
};

ORDAVO_SCREEN_TEST_MAIN(ChartsPageTest)
#include "charts_page_test.moc"
