/*
 * Turns a click in a small calendar into the day held in ExportState, and hands the download
 * itself to a callback. A click writes both selectedDay and focusedDay and then calls showDay(),
 * which copies the state back into the calendar and the label; turning the month writes focusedDay
 * alone. The constructor leaves the label empty, so the owner has to call showDay() once after
 * making the card, and again when the state changes elsewhere.
 */
#include "screens/export/date_card.h"

#include <QCalendarWidget>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "generated/l10n.h"
#include "screens/app/desk_state.h"
#include "widgets/busy_button.h"
#include "widgets/ui_text.h"

namespace ordavo {

using namespace export_cards;

namespace {

// A month that fits a narrow card. Its day columns would otherwise be no
// narrower than the Arabic font's widest glyph.
class CompactCalendar : public QCalendarWidget {
 public:
  explicit CompactCalendar(QWidget* parent) : QCalendarWidget(parent) {
    // These are object names Qt gives the calendar's inner widgets, not part of its API. If a
    // lookup finds nothing, that adjustment is skipped and the calendar still works.
    if (auto* days = findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"))) {
      days->horizontalHeader()->setMinimumSectionSize(8);
      days->verticalHeader()->setMinimumSectionSize(8);
    }
    // The month arrows are icons only: named for screen readers.
    const std::pair<const char*, const char*> arrows[] = {{"qt_calendar_prevmonth", "Previous Month"},
                                                          {"qt_calendar_nextmonth", "Next Month"}};
    for (const auto& [name, text] : arrows) {
      if (auto* arrow = findChild<QToolButton*>(QString::fromLatin1(name))) arrow->setAccessibleName(QString::fromLatin1(text));
    }
  }
};

}  // namespace

// The state is kept by reference, so it must outlive the card. The callback is copied into the two
// connections below, so the caller's own copy may go.
DateCard::DateCard(ExportState& state, std::function<void()> download, QWidget* parent)
    : ExportCard(QStringLiteral("summaryOfDateCard"), qs(S::current().summaryofdate()), parent), state_(state) {
  calendar_ = new CompactCalendar(this);
  calendar_->setObjectName(QStringLiteral("calendar"));
  calendar_->setAccessibleName(qs(S::current().summaryofdate()));
  calendar_->setMinimumDate(QDate(2020, 1, 1));
  calendar_->setMaximumDate(QDate(2030, 12, 31));
  calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  calendar_->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
  // A single arg() fills both places marked %1, so the selected day and the navigation bar share
  // the brand colour.
  calendar_->setStyleSheet(QStringLiteral("QCalendarWidget QAbstractItemView { font-size: 13px; "
                                          "selection-background-color: %1; selection-color: white; }"
                                          "QCalendarWidget QWidget#qt_calendar_navigationbar { background: %1; }"
                                          "QCalendarWidget QToolButton { color: white; font-weight: 700; "
                                          "font-size: 14px; background: transparent; }")
                               .arg(kBrand.name()));
  calendar_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  calendar_->setFixedHeight(186);
  column()->addWidget(calendar_);
  pickedDay_ = label(QString(), QStringLiteral("color: black; font-size: 18px; font-weight: 700;"), this);
  pickedDay_->setObjectName(QStringLiteral("pickedDay"));
  pickedDay_->setAlignment(Qt::AlignCenter);
  column()->addWidget(pickedDay_);
  download_ = greenButton(QStringLiteral("downloadDate"), qs(S::current().download()), accessibleName(), this);
  column()->addWidget(download_);
  // A click picks the day: only the day shown here follows it.
  connect(calendar_, &QCalendarWidget::clicked, this, [this](QDate day) {
    state_.selectedDay = day;
    state_.focusedDay = day;
    showDay();
  });
  connect(calendar_, &QCalendarWidget::activated, this, [download] { download(); });
  // Only the month matters here, so its first day stands for it: turning to May 2024 stores
  // 2024-05-01. selectedDay stays as it is, which lets the user browse without losing the picked
  // day.
  connect(calendar_, &QCalendarWidget::currentPageChanged, this,
          [this](int year, int month) { state_.focusedDay = QDate(year, month, 1); });
  connect(download_, &QPushButton::clicked, this, [download] { download(); });
}

void DateCard::showDay() {
  {
    // setCurrentPage() emits currentPageChanged when the month changes, and the handler above
    // would then cut a focusedDay of 2024-05-17 down to 2024-05-01. With signals blocked, showing
    // the state does not alter it.
    const QSignalBlocker quiet(calendar_);
    calendar_->setSelectedDate(state_.selectedDay);
    // The page is set after the selection, so the month in view comes from focusedDay even when
    // the picked day lies in another month.
    if (state_.focusedDay.isValid()) calendar_->setCurrentPage(state_.focusedDay.year(), state_.focusedDay.month());
  }
  pickedDay_->setText(state_.selectedDay.toString(QStringLiteral("yyyy-MM-dd")));
  pickedDay_->setAccessibleName(pickedDay_->text());
}

}  // namespace ordavo
