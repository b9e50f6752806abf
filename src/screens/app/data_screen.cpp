/*
 * Builds the main screen, a rail of buttons beside a stack of pages, and keeps the two in step.
 * One index ties them together: it is the position in pageLabels(), the button's id and the page's
 * place in the stack. A checked button leads to selectPage(), which stores the index in the desk's
 * state, switches the stack, refreshes the page and checks the matching button. The stored index
 * lets a main screen built later open on the same page. Start-up notices also wait in that state
 * until showNotice() takes them out and queues them for the window.
 */
#include "screens/app/data_screen.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QTimer>
#include <QVBoxLayout>

#include "classes/backups/backups.h"
#include "generated/l10n.h"
#include "screens/app/app_window.h"
#include "screens/export/export_page.h"
#include "screens/figures/charts_page.h"
#include "screens/rooms/rooms_page.h"
#include "screens/sales/books_page.h"
#include "screens/sales/online_codes_page.h"
#include "screens/students/add_student_page.h"
#include "screens/subjects/subjects_page.h"
#include "screens/teachers/teachers_page.h"
#include "widgets/logo.h"
#include "widgets/palette.h"
#include "widgets/rail_icons.h"
#include "widgets/title_strip.h"
#include "widgets/ui_text.h"

namespace ordavo {

// The order here is shared with the page list in the constructor and the icons in buildRail(), so
// the three change together. Index 3, for example, is "Rooms", RoomsPage and the MeetingRoom icon.
const QStringList& DataScreen::pageLabels() {
  static const QStringList labels = {
      QStringLiteral("Books"),        QStringLiteral("Teachers"),    QStringLiteral("Subjects"),
      QStringLiteral("Rooms"),        QStringLiteral("Add Student"), QStringLiteral("Online Codes"),
      QStringLiteral("Export Data"),  QStringLiteral("Charts")};
  return labels;
}

DataScreen::DataScreen(AppWindow& window, DeskState& state) : window_(window), state_(state) {
  setObjectName(QStringLiteral("dataScreen"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // The rail is built before pages_ is set, which works because buildRail() checks no button: its
  // toggle handler reads pages_.
  row->addWidget(buildRail());

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::VLine);
  divider->setFixedWidth(1);
  row->addWidget(divider);

  auto* right = new QVBoxLayout;
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(0);
  auto* band = new QWidget(this);
  band->setObjectName(QStringLiteral("titleBand"));
  band->setAttribute(Qt::WA_StyledBackground);
  band->setStyleSheet(QStringLiteral("#titleBand { background: %1; }").arg(kBrand.name()));
  auto* bandLayout = new QVBoxLayout(band);
  bandLayout->setContentsMargins(8, 8, 8, 8);
  bandLayout->addWidget(new TitleStrip(true, band));
  right->addWidget(band);

  pages_ = new QStackedWidget(this);
  pages_->setObjectName(QStringLiteral("pages"));
  // All the pages are built up front and stay in the stack, so switching between them does not
  // rebuild them.
  const QList<Page*> pages = {
      new BooksPage(window_, state_),
      new TeachersPage(window_, state_),
      new SubjectsPage(window_, state_),
      new RoomsPage(window_, state_),
      new AddStudentPage(window_, state_),
      new OnlineCodesPage(window_, state_),
      new ExportPage(window_, state_),
      new ChartsPage(window_, state_)};
  for (int i = 0; i < pages.size(); ++i) {
    pages[i]->setObjectName(QStringLiteral("page ") + pageLabels()[i]);
    pages_->addWidget(pages[i]);
  }
  right->addWidget(pages_, 1);
  row->addLayout(right, 1);

  // Needs both the buttons and the filled stack, so it comes after them.
  selectPage(state_.selectedPage);
  // Picks up a backup failure that was stored while the login screen was up; one that comes later
  // reaches showNotice() from App.
  showNotice();
}

// A repaired box file is told once; a failed backup once a day.
void DataScreen::showNotice() {
  if (!state_.damagedNotice.isEmpty()) {
    const QString damaged = state_.damagedNotice;
    state_.damagedNotice.clear();
    // Waits for the event loop, as this can run inside the constructor, before the window has put
    // the screen in place. The window is captured instead of this screen, which may be gone by
    // then.
    QTimer::singleShot(0, &window_, [w = &window_, damaged] {
      w->messageBar().enqueue(damaged, MessageBar::Kind::Failure);
    });
  }
  if (state_.backupFailure.isEmpty()) return;
  const QString text = QStringLiteral("Backup failed: ") + state_.backupFailure;
  // Cleared before the once-a-day check, so a failure that the check holds back is dropped and not
  // kept for later.
  state_.backupFailure.clear();
  if (!Backups::tellFailureToday()) return;
  QTimer::singleShot(0, &window_, [w = &window_, text] { w->showFailure(text); });
}

QWidget* DataScreen::buildRail() {
  auto* rail = new QWidget(this);
  rail->setObjectName(QStringLiteral("navigationRail"));
  rail->setFixedWidth(190);
  auto* column = new QVBoxLayout(rail);
  column->setContentsMargins(8, 8, 8, 8);
  column->setSpacing(2);

  auto* logo = new QLabel(rail);
  logo->setObjectName(QStringLiteral("logo"));
  logo->setAccessibleName(QStringLiteral("Logo"));
  logo->setPixmap(circularLogo(64));
  logo->setAlignment(Qt::AlignCenter);
  column->addWidget(logo);
  column->addSpacing(6);

  // Needs one icon per label: the loop below counts labels, so a ninth label without a ninth icon
  // would read past the end.
  const RailIcon icons[] = {RailIcon::Book,        RailIcon::Briefcase, RailIcon::SubjectLines,
                            RailIcon::MeetingRoom, RailIcon::PersonAdd, RailIcon::Dashboard,
                            RailIcon::Download,    RailIcon::BarChart};
  destinations_ = new QButtonGroup(rail);
  // Exclusive, so checking one button unchecks the last, and a click on the checked button leaves
  // it checked.
  destinations_->setExclusive(true);
  for (int i = 0; i < pageLabels().size(); ++i) {
    auto* b = new QToolButton(rail);
    b->setObjectName(QStringLiteral("destination ") + pageLabels()[i]);
    b->setText(pageLabels()[i]);
    b->setAccessibleName(pageLabels()[i]);
    b->setIcon(railIcon(icons[i], QColor(0x55, 0x55, 0x55), kBrand));
    b->setIconSize(QSize(26, 26));
    b->setCheckable(true);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setStyleSheet(QStringLiteral(
                         "QToolButton { border: none; border-radius: 14px; padding: 3px; font-size: 20px; "
                         "color: #555; }"
                         "QToolButton:checked { color: %1; background: #e6e4fa; }")
                         .arg(kBrand.name()));
    // The id is the page index, which idToggled hands back.
    destinations_->addButton(b, i);
    column->addWidget(b);
  }
  column->addStretch(1);
  // A destination opens its page however it gets checked: a click, the
  // keyboard, or an accessibility press or toggle.
  connect(destinations_, &QButtonGroup::idToggled, this, [this](int index, bool checked) {
    // A switch also reports the button being unchecked, which is ignored. The index test ends the
    // loop with selectPage(): when that opens page 4 it moves the stack first, then checks button
    // 4, and the toggle finds page 4 already current.
    if (checked && index != currentPage()) selectPage(index);
  });
  return rail;
}

// An index outside the stack, such as -1 or 8, falls back to 3, the Rooms page.
void DataScreen::selectPage(int index) {
  if (index < 0 || index >= pages_->count()) index = 3;
  state_.selectedPage = index;
  pages_->setCurrentIndex(index);
  // Runs even if the page was already current; AppWindow relies on that to redraw it when All
  // Students closes. The cast holds because the stack is filled from a list of Page pointers.
  static_cast<Page*>(pages_->currentWidget())->showAgain();
  if (auto* b = destinations_->button(index)) b->setChecked(true);
}

int DataScreen::currentPage() const { return pages_->currentIndex(); }

}  // namespace ordavo
