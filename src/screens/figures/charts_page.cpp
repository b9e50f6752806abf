/*
 * Turns the desk's figures into four bar charts in a grid of two by two. The constructor builds
 * the charts and registers for changes; showAgain fetches a full set of figures, and draw passes
 * each part through its own builder function to get a ChartTable for the chart. The page keeps no
 * figures between drawings, so a change of the day or the students redraws all four.
 */
#include "screens/figures/charts_page.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include "classes/common/decimal_text.h"
#include "classes/day/ledger.h"
#include "classes/figures/desk_figures.h"
#include "generated/l10n.h"
#include "generated/stages.h"
#include "screens/export/export_card.h"
#include "widgets/bar_chart.h"
#include "widgets/ui_text.h"

namespace ordavo {

namespace {

QString amount(double v) { return qs(formatDecimal(v)); }

// "Total : 640.0 EGP"
QString totalLine(const S& s, const QString& total) {
  return qs(s.total()) + QStringLiteral(" : ") + total + QLatin1Char(' ') + qs(s.chartCurrency());
}

// A value and a count beside its bar: "150.5 · 2".
QString pair(const QString& value, int count) { return value + QStringLiteral("  ·  ") + QString::number(count); }

ChartTable byHourTable(const S& s, const std::vector<EarnedHour>& hours) {
  ChartTable t;
  t.title = qs(s.chartByHour());
  // The total is the ledger's own text for today, not a sum of the bars below.
  t.summary = totalLine(s, qs(Ledger().todaysEarnings()));
  t.columns = {qs(s.chartHour()), qs(s.chartEarnings())};
  t.empty = qs(s.chartNothingYet());
  for (const EarnedHour& h : hours) {
    // Hour 9 gives the label "09:00", while the shorter text in the row is just "9".
    const QString label = QStringLiteral("%1:00").arg(h.hour, 2, 10, QLatin1Char('0'));
    t.rows.push_back({label, QString::number(h.hour), h.earned, {amount(h.earned)}, {}});
  }
  return t;
}

ChartTable lastDaysTable(const S& s, const std::vector<EarnedDay>& days) {
  ChartTable t;
  t.title = qs(s.chartLastDays());
  t.columns = {qs(s.chartDay()), qs(s.chartEarnings())};
  t.empty = qs(s.chartNothingYet());
  double sum = 0;
  for (const EarnedDay& d : days) {
    sum += d.earned;
    // Only the bars speak: 30 values do not fit above them.
    t.rows.push_back({d.day.toString(QStringLiteral("dd-MM-yyyy")), QString::number(d.day.day()), d.earned,
                      {amount(d.earned)}, QStringLiteral(" ")});
  }
  // The summary has to wait for the loop, since the sum is gathered there.
  t.summary = totalLine(s, amount(sum));
  return t;
}

// The summary's month is taken from `today`, not from the figures, so the caller must pass a date
// in the month the figures cover.
ChartTable teachersTable(const S& s, const TeachersMonth& month, const QDate& today) {
  ChartTable t;
  t.title = qs(s.chartTeachers());
  t.columns = {qs(s.chartTeacher()), qs(s.chartCenterShare()), qs(s.chartSessions())};
  t.empty = qs(s.chartNothingYet());
  double share = 0;
  int sessions = 0;
  // Named teachers and the combined rest go through the same step, so the totals include both. Top
  // shares of 100 and 50 with 2 and 1 sessions, plus 30 and 3 for the others, give 180 and 6.
  auto add = [&](const QString& name, const TeacherMonth& m) {
    share += m.centerShare;
    sessions += m.sessions;
    t.rows.push_back({name, {}, m.centerShare, {amount(m.centerShare), QString::number(m.sessions)},
                      pair(amount(m.centerShare), m.sessions)});
  };
  for (const TeacherMonth& m : month.top) add(qs(m.name), m);
  // The combined row appears when someone is left outside the top; with 4 such teachers its name
  // ends in "(4)".
  if (month.otherCount > 0) {
    add(qs(s.chartOtherTeachers()) + QStringLiteral(" (%1)").arg(month.otherCount), month.others);
  }
  t.summary = today.toString(QStringLiteral("MM-yyyy")) + QStringLiteral("  ·  ") + totalLine(s, amount(share)) +
              QStringLiteral("  ·  ") + qs(s.chartSessions()) + QStringLiteral(" : ") + QString::number(sessions);
  return t;
}

// A stage that is not known is shown as it is stored, so its debt still has a readable name.
QString stageName(const S& s, const std::string& stage) {
  if (stage.empty()) return qs(s.chartNoStage());
  if (auto known = stageByDisplayText(stage)) return qs(known->text());
  return qs(stage);
}

ChartTable owedTable(const S& s, const OwedFigures& owed) {
  ChartTable t;
  t.title = qs(s.chartOwed());
  // Total and student count come ready from the figures and are not added up from the stage rows.
  t.summary = totalLine(s, amount(owed.total)) + QStringLiteral("  ·  ") + qs(s.chartStudentsOwing()) +
              QStringLiteral(" : ") + QString::number(owed.students);
  t.columns = {qs(s.chartStage()), qs(s.chartOwedAmount()), qs(s.chartStudentsOwing())};
  t.empty = qs(s.chartNothingYet());
  for (const StageOwed& o : owed.stages) {
    t.rows.push_back({stageName(s, o.stage), {}, o.owed, {amount(o.owed), QString::number(o.students)},
                      pair(amount(o.owed), o.students)});
  }
  return t;
}

}  // namespace

ChartsPage::ChartsPage(AppWindow& window, DeskState& state, QWidget* parent) : Page(window, state, parent) {
  // A QWidget subclass needs this attribute to paint a style sheet background. In the selector, Qt
  // writes the namespace's "::" as "--", and naming the class keeps the white off the child
  // widgets.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("ordavo--ChartsPage { background: white; }"));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(12, 10, 12, 10);
  grid->setSpacing(12);
  // Holds the address of a chart member, so the loop below can create the chart and set the member
  // in one go.
  struct Place {
    BarChart** chart;
    const char* name;
    BarChart::Bars bars;
  };
  const Place places[] = {{&byHour_, "chartByHour", BarChart::Bars::Upright},
                          {&lastDays_, "chartLastDays", BarChart::Bars::Upright},
                          {&teachers_, "chartTeachers", BarChart::Bars::Across},
                          {&owed_, "chartOwed", BarChart::Bars::Across}};
  int at = 0;
  for (const Place& place : places) {
    auto* card = new ExportCard(QString::fromLatin1(place.name) + QStringLiteral("Card"), QString(), this);
    *place.chart = new BarChart(place.bars, card);
    (*place.chart)->setObjectName(QString::fromLatin1(place.name));
    card->column()->addWidget(*place.chart, 1);
    // The order in `places` decides the position: index 2, the teachers, lands in row 1, column 0.
    grid->addWidget(card, at / 2, at % 2);
    ++at;
  }
  grid->setRowStretch(0, 1);
  grid->setRowStretch(1, 1);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  // Registered after the loop because showAgain uses all four chart pointers.
  follow(Change::Day | Change::Students, [this] { showAgain(); });
}

void ChartsPage::showAgain() { draw(Figures().all()); }

void ChartsPage::draw(const DeskFigures& figures) {
  // One set of texts serves all four charts, so they are drawn in the same language.
  const S s = S::current();
  byHour_->setTable(byHourTable(s, figures.todayByHour));
  lastDays_->setTable(lastDaysTable(s, figures.lastDays));
  teachers_->setTable(teachersTable(s, figures.teachers, QDate::currentDate()));
  owed_->setTable(owedTable(s, figures.owed));
}

}  // namespace ordavo
