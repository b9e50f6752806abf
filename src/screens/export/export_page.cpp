#include "screens/export/export_page.h"

#include "classes/central/central_queue.h"
#include "classes/messages/outbox.h"
#include "screens/messages/outbox_panel.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

#include "classes/common/styles.h"
#include "classes/common/variables.h"
#include "classes/day/ledger.h"
#include "classes/files/exports.h"
#include "generated/l10n.h"
#include "generated/stages.h"
#include "screens/app/desk_state.h"
#include "screens/rooms/rooms_page.h"
#include "widgets/busy_button.h"
#include "widgets/ui_text.h"

namespace ordavo {

namespace {

const QColor kBrand = QColor::fromRgba(0xFF3F38A2);
const QColor kGreen = QColor::fromRgba(0xFF2E7D32);
const QColor kDarkGreen = QColor::fromRgba(0xFF1B5E20);
const QColor kDarkBlue = QColor::fromRgba(0xFF0A0099);
const QColor kDarkIndigo = QColor::fromRgba(0xFF1A237E);
constexpr int kRadius = 18;
constexpr int kHeadingPx = 21;
constexpr int kButtonPx = 18;
constexpr int kMinCardWidth = 270;

QString greenButtonCss() {
  return QStringLiteral("QPushButton { background: %1; color: white; font-weight: 700; font-size: %3px; "
                        "border: none; border-radius: 12px; padding: 2px 10px; }"
                        "QPushButton:hover { background: %2; }"
                        "QPushButton:pressed { background: %2; }"
                        "QPushButton:focus { border: 2px solid %4; }")
      .arg(kGreen.name(), kDarkGreen.name())
      .arg(kButtonPx)
      .arg(kBrand.name());
}

QString listCss() {
  return QStringLiteral(
      "QComboBox { background: white; border: 1px solid #9e9e9e; border-radius: 6px; padding: 0px 8px; "
      "font-size: 16px; }"
      "QComboBox:focus { border: 2px solid #3f38a2; }");
}

// A list as wide as its place, whatever the length of its items.
QComboBox* list(const QString& name, const QString& accessible, QWidget* parent) {
  auto* l = new QComboBox(parent);
  l->setObjectName(name);
  l->setAccessibleName(accessible);
  l->setStyleSheet(listCss());
  l->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  l->setMinimumContentsLength(6);
  l->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return l;
}

QLabel* label(const QString& text, const QString& css, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setStyleSheet(css);
  l->setAccessibleName(text);
  return l;
}

BusyButton* greenButton(const QString& name, const QString& text, const QString& description,
                        QWidget* parent) {
  auto* b = new BusyButton(text, parent);
  b->setObjectName(name);
  b->setAccessibleDescription(description);
  b->setStyleSheet(greenButtonCss());
  return b;
}

// Fills a list with (shown text, value) items and shows `value`, or no
// choice when it is not among them.
void fill(QComboBox* list, const std::vector<std::pair<QString, QString>>& items, const QString& value) {
  const QSignalBlocker quiet(list);
  list->clear();
  for (const auto& [text, data] : items) list->addItem(text, data);
  list->setCurrentIndex(list->findData(value));
}

// A month that fits a narrow card. Its day columns would otherwise be no
// narrower than the Arabic font's widest glyph.
class CompactCalendar : public QCalendarWidget {
 public:
  explicit CompactCalendar(QWidget* parent) : QCalendarWidget(parent) {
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

ExportPage::ExportPage(AppWindow& window, DeskState& state, QWidget* parent) : Page(window, state, parent) {
  // The calendar opens on today each time the main screen is made.
  state_.exportData.selectedDay = QDate::currentDate();
  state_.exportData.focusedDay = state_.exportData.selectedDay;

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("exportScroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  content_ = new QWidget;
  content_->setObjectName(QStringLiteral("exportCards"));
  content_->setAttribute(Qt::WA_StyledBackground);
  content_->setStyleSheet(QStringLiteral("#exportCards { background: white; }"));
  grid_ = new QGridLayout(content_);
  grid_->setContentsMargins(12, 10, 12, 10);
  grid_->setSpacing(12);
  scroll_->setWidget(content_);
  column->addWidget(scroll_);

  const S s = S::current();
  cards_ = {buildSettingsCard(),
            buildFilterCard(QStringLiteral("allStudentsCard"), qs(s.allStudents()), QStringLiteral("students"),
                            students_),
            buildFilterCard(QStringLiteral("booksCard"), qs(s.books()), QStringLiteral("books"), books_),
            buildFilterCard(QStringLiteral("codesCard"), QStringLiteral("Online Codes"), QStringLiteral("codes"),
                            codes_),
            buildSummaryCard(),
            buildDateCard(),
            buildHistoryCard()};
  {
    // The waiting messages and the days waiting for the central store share
    // the last place, one above the other, so every card still shows at once
    // on a desk screen.
    std::vector<QFrame*> waiting;
    if (Outbox* outbox = Outbox::current()) waiting.push_back(buildOutboxCard(*outbox));
    if (CentralSender* sender = CentralSender::current()) waiting.push_back(buildCentralCard(*sender));
    if (waiting.size() == 1) {
      cards_.push_back(waiting.front());
    } else if (waiting.size() > 1) {
      auto* both = new QFrame(content_);
      both->setObjectName(QStringLiteral("waitingCards"));
      auto* stack = new QVBoxLayout(both);
      stack->setContentsMargins(0, 0, 0, 0);
      stack->setSpacing(12);
      for (QFrame* card : waiting) stack->addWidget(card);
      stack->addStretch(1);
      cards_.push_back(both);
    }
  }
  ExportState& e = state_.exportData;
  students_.stageValue = &e.allStudentsStage;
  students_.teacherValue = &e.allStudentsTeacher;
  students_.busy = &e.exportingStudents;
  books_.stageValue = &e.booksStage;
  books_.teacherValue = &e.booksTeacher;
  books_.busy = &e.exportingBooks;
  books_.catalogueStages = true;
  codes_.stageValue = &e.codesStage;
  codes_.teacherValue = &e.codesTeacher;
  codes_.busy = &e.exportingCodes;
  codes_.catalogueStages = true;
  connect(students_.download, &QPushButton::clicked, this, [this] {
    downloadFilter(students_, [this] {
      return Exports().allStudents(u8(*students_.teacherValue), u8(*students_.stageValue));
    });
  });
  connect(books_.download, &QPushButton::clicked, this, [this] {
    downloadFilter(books_, [this] { return Exports().allBooks(u8(*books_.teacherValue), u8(*books_.stageValue)); });
  });
  connect(codes_.download, &QPushButton::clicked, this, [this] {
    downloadFilter(codes_,
                   [this] { return Exports().allOnlineCodes(u8(*codes_.teacherValue), u8(*codes_.stageValue)); });
  });
  placeCards();
  refresh();
}

QFrame* ExportPage::newCard(const QString& name, const QString& heading, QVBoxLayout** column) {
  auto* card = new QFrame(content_);
  card->setObjectName(name);
  card->setAccessibleName(heading);
  card->setStyleSheet(QStringLiteral("#%1 { background: white; border: 2px solid %2; border-radius: %3px; }")
                          .arg(name, kBrand.name())
                          .arg(kRadius));
  *column = new QVBoxLayout(card);
  (*column)->setContentsMargins(10, 4, 10, 8);
  (*column)->setSpacing(6);
  if (!heading.isEmpty()) {
    auto* title = label(heading, QStringLiteral("color: %1; font-weight: 700; font-size: %2px;")
                                     .arg(kBrand.name())
                                     .arg(kHeadingPx),
                        card);
    title->setObjectName(name + QStringLiteral("Heading"));
    title->setAlignment(Qt::AlignCenter);
    (*column)->addWidget(title);
  }
  return card;
}

// The messages still waiting for the gateway, with the list to resend or
// discard them.
QFrame* ExportPage::buildOutboxCard(Outbox& outbox) {
  QVBoxLayout* column = nullptr;
  QFrame* card = newCard(QStringLiteral("outboxCard"), QStringLiteral("Waiting Messages"), &column);
  column->addWidget(new OutboxPanel(outbox, card));
  column->addStretch(1);
  return card;
}

// The closed days waiting for the central store with "Push now" beside
// them, and the last failure in red below. It shares its place with the
// waiting messages, so it keeps to a few lines.
QFrame* ExportPage::buildCentralCard(CentralSender& sender) {
  central_ = &sender;
  QVBoxLayout* column = nullptr;
  QFrame* card = newCard(QStringLiteral("centralCard"), QStringLiteral("Central Store"), &column);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  centralWaiting_ = label(QString(), QStringLiteral("font-size: 16px; font-weight: 700; color: %1;").arg(kBrand.name()),
                          card);
  centralWaiting_->setObjectName(QStringLiteral("centralWaiting"));
  row->addWidget(centralWaiting_, 1);
  auto* pushNow = greenButton(QStringLiteral("centralPushNow"), QStringLiteral("Push now"),
                              QStringLiteral("Central Store"), card);
  pushNow->setAccessibleName(pushNow->text());
  row->addWidget(pushNow);
  column->addLayout(row);
  // Server messages are English: a Latin face keeps their lines close.
  centralError_ = label(QString(), QStringLiteral("font-family: 'DejaVu Sans'; font-size: 12px; color: #c62828;"), card);
  centralError_->setObjectName(QStringLiteral("centralError"));
  centralError_->setAlignment(Qt::AlignCenter);
  centralError_->setWordWrap(true);
  column->addWidget(centralError_);
  connect(pushNow, &QPushButton::clicked, this, [this] {
    if (central_) central_->pushNow();
  });
  connect(&sender, &CentralSender::changed, this, &ExportPage::showCentral);
  showCentral();
  return card;
}

void ExportPage::showCentral() {
  if (!central_ || !centralWaiting_) return;
  const QString waiting = QStringLiteral("Days waiting: %1").arg(static_cast<qulonglong>(central_->waiting()));
  centralWaiting_->setText(waiting);
  centralWaiting_->setAccessibleName(waiting);
  // The failure's first line (a server's hints follow on further lines),
  // kept to what two or three lines of the card hold; the whole text is the
  // label's tooltip and description.
  const QString& error = central_->lastError();
  QString shown = error.section(QLatin1Char('\n'), 0, 0).trimmed();
  constexpr int kMostShown = 110;
  if (shown.size() > kMostShown) shown = shown.left(kMostShown - 1).trimmed() + QChar(0x2026);
  centralError_->setText(shown);
  centralError_->setAccessibleName(shown);
  centralError_->setAccessibleDescription(error);
  centralError_->setToolTip(error == shown ? QString() : error);
  centralError_->setVisible(!error.isEmpty());
}

QFrame* ExportPage::buildSettingsCard() {
  const S s = S::current();
  QVBoxLayout* column = nullptr;
  QFrame* card = newCard(QStringLiteral("settingsCard"), qs(s.settings()), &column);

  adminPassword_ = new QLineEdit(card);
  adminPassword_->setObjectName(QStringLiteral("newAdminPassword"));
  adminPassword_->setAccessibleName(QStringLiteral("Admin Password"));
  adminPassword_->setPlaceholderText(QStringLiteral("Admin Password"));
  adminPassword_->setEchoMode(QLineEdit::Password);
  adminPassword_->setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid %1; border-radius: %2px; "
                                               "font-size: 17px; padding: 1px 12px; }")
                                    .arg(kDarkBlue.name())
                                    .arg(kRadius));
  column->addWidget(adminPassword_);
  connect(adminPassword_, &QLineEdit::textChanged, this,
          [this](const QString& t) { state_.exportData.adminPassword = t; });
  connect(adminPassword_, &QLineEdit::returnPressed, this, &ExportPage::saveAdminPassword);
  auto* savePassword = greenButton(QStringLiteral("saveAdminPassword"), qs(s.save()),
                                   QStringLiteral("Admin Password"), card);
  column->addWidget(savePassword);
  connect(savePassword, &QPushButton::clicked, this, &ExportPage::saveAdminPassword);

  auto* divider = new QFrame(card);
  divider->setFrameShape(QFrame::HLine);
  divider->setStyleSheet(QStringLiteral("color: %1;").arg(kBrand.name()));
  column->addWidget(divider);

  auto* fromRow = new QHBoxLayout;
  auto* from = label(QStringLiteral("From :"),
                     QStringLiteral("color: %1; font-weight: 700; font-size: 18px;").arg(kBrand.name()), card);
  moveFrom_ = list(QStringLiteral("moveFromStage"), QStringLiteral("From stage"), card);
  moveFrom_->setPlaceholderText(QStringLiteral("Select Stage"));
  from->setBuddy(moveFrom_);
  fromRow->addWidget(from);
  fromRow->addWidget(moveFrom_, 1);
  column->addLayout(fromRow);
  moveTo_ = list(QStringLiteral("moveToStage"), QStringLiteral("To stage"), card);
  moveTo_->setPlaceholderText(QStringLiteral("Select Stage"));
  column->addWidget(moveTo_);
  std::vector<std::pair<QString, QString>> stages;
  for (const Stage& st : kStages) stages.emplace_back(qs(st.displayText), qs(st.displayText));
  fill(moveFrom_, stages, state_.exportData.moveFromStage);
  fill(moveTo_, stages, state_.exportData.moveToStage);
  connect(moveFrom_, &QComboBox::activated, this,
          [this] { state_.exportData.moveFromStage = moveFrom_->currentData().toString(); });
  connect(moveTo_, &QComboBox::activated, this,
          [this] { state_.exportData.moveToStage = moveTo_->currentData().toString(); });
  auto* saveMove = greenButton(QStringLiteral("saveStageMove"), qs(s.save()), QStringLiteral("Move stage"), card);
  column->addWidget(saveMove);
  connect(saveMove, &QPushButton::clicked, this, &ExportPage::saveStageMove);
  column->addStretch(1);
  return card;
}

QFrame* ExportPage::buildFilterCard(const QString& name, const QString& heading, const QString& prefix,
                                    FilterCard& filter) {
  const S s = S::current();
  QVBoxLayout* column = nullptr;
  QFrame* card = newCard(name, heading, &column);
  column->addWidget(label(qs(s.filters()),
                          QStringLiteral("color: %1; font-size: 18px;").arg(kDarkIndigo.name()), card));

  // The filters sit on a raised card of their own.
  auto* raised = new QFrame(card);
  raised->setObjectName(prefix + QStringLiteral("Filters"));
  raised->setStyleSheet(QStringLiteral("#%1 { background: white; border-radius: 12px; }").arg(raised->objectName()));
  auto* shadow = new QGraphicsDropShadowEffect(raised);
  shadow->setBlurRadius(20);
  shadow->setOffset(0, 2);
  shadow->setColor(QColor(0x3F, 0x38, 0xA2, 110));
  raised->setGraphicsEffect(shadow);
  auto* rows = new QGridLayout(raised);
  rows->setContentsMargins(10, 8, 10, 8);
  rows->setHorizontalSpacing(8);
  rows->setVerticalSpacing(8);
  const QString rowCss = QStringLiteral("color: black; font-size: 16px;");
  auto* stageLabel = label(qs(s.stage()), rowCss, raised);
  filter.stage = list(prefix + QStringLiteral("Stage"), heading + QStringLiteral(" stage"), raised);
  stageLabel->setBuddy(filter.stage);
  auto* teacherLabel = label(qs(s.teacher()), rowCss, raised);
  filter.teacher = list(prefix + QStringLiteral("Teacher"), heading + QStringLiteral(" teacher"), raised);
  teacherLabel->setBuddy(filter.teacher);
  rows->addWidget(stageLabel, 0, 0);
  rows->addWidget(filter.stage, 0, 1);
  rows->addWidget(teacherLabel, 1, 0);
  rows->addWidget(filter.teacher, 1, 1);
  rows->setColumnStretch(1, 1);
  column->addWidget(raised);

  connect(filter.stage, &QComboBox::activated, this,
          [this, &filter] { *filter.stageValue = filter.stage->currentData().toString(); });
  connect(filter.teacher, &QComboBox::activated, this,
          [this, &filter] { *filter.teacherValue = filter.teacher->currentData().toString(); });

  filter.download = greenButton(prefix + QStringLiteral("Download"), prefix == QStringLiteral("students")
                                                                           ? qs(s.download())
                                                                           : QStringLiteral("Download"),
                                heading, card);
  column->addWidget(filter.download);
  column->addStretch(1);
  return card;
}

QFrame* ExportPage::buildSummaryCard() {
  QVBoxLayout* column = nullptr;
  QFrame* card = newCard(QStringLiteral("summaryCard"), QString(), &column);
  earnings_ = label(QString(), QStringLiteral("color: %1; font-weight: 700; font-size: 20px;").arg(kGreen.name()),
                    card);
  earnings_->setObjectName(QStringLiteral("todaysEarnings"));
  earnings_->setAlignment(Qt::AlignCenter);
  earnings_->setWordWrap(true);
  column->addWidget(earnings_);
  auto* heading = label(QStringLiteral("Summary of the day"),
                        QStringLiteral("color: %1; font-weight: 700; font-size: %2px;").arg(kBrand.name()).arg(kHeadingPx),
                        card);
  heading->setObjectName(QStringLiteral("summaryCardHeading"));
  heading->setAlignment(Qt::AlignCenter);
  column->addWidget(heading);
  card->setAccessibleName(heading->text());

  whatsapp_ = new BusyButton(QStringLiteral("Send Today`s Whastapp"), card);
  whatsapp_->setObjectName(QStringLiteral("sendWhatsapp"));
  whatsapp_->setMarkColor(kGreen);
  whatsapp_->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; font-weight: 700; "
                                          "font-size: %3px; border: 2px solid %1; border-radius: 12px; "
                                          "padding: 2px 10px; }"
                                          "QPushButton:hover, QPushButton:pressed { background: %2; }"
                                          "QPushButton:focus { border: 3px solid %1; }")
                               .arg(kGreen.name(), QColor(0x0A, 0x00, 0x99, 40).name(QColor::HexArgb))
                               .arg(kButtonPx));
  column->addWidget(whatsapp_);
  connect(whatsapp_, &QPushButton::clicked, this, &ExportPage::sendWhatsapp);
  summary_ = greenButton(QStringLiteral("downloadSummary"), QStringLiteral("Download"), heading->text(), card);
  column->addWidget(summary_);
  connect(summary_, &QPushButton::clicked, this, &ExportPage::downloadSummary);
  saveAndClear_ = greenButton(QStringLiteral("saveAndClear"), QStringLiteral("Save & Clear"), heading->text(), card);
  column->addWidget(saveAndClear_);
  connect(saveAndClear_, &QPushButton::clicked, this, &ExportPage::saveAndClear);
  column->addStretch(1);
  return card;
}

QFrame* ExportPage::buildDateCard() {
  QVBoxLayout* column = nullptr;
  QFrame* card = newCard(QStringLiteral("summaryOfDateCard"), qs(S::current().summaryofdate()), &column);
  calendar_ = new CompactCalendar(card);
  calendar_->setObjectName(QStringLiteral("calendar"));
  calendar_->setAccessibleName(qs(S::current().summaryofdate()));
  calendar_->setMinimumDate(QDate(2020, 1, 1));
  calendar_->setMaximumDate(QDate(2030, 12, 31));
  calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  calendar_->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
  calendar_->setStyleSheet(QStringLiteral("QCalendarWidget QAbstractItemView { font-size: 13px; "
                                          "selection-background-color: %1; selection-color: white; }"
                                          "QCalendarWidget QWidget#qt_calendar_navigationbar { background: %1; }"
                                          "QCalendarWidget QToolButton { color: white; font-weight: 700; "
                                          "font-size: 14px; background: transparent; }")
                               .arg(kBrand.name()));
  calendar_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  calendar_->setFixedHeight(186);
  column->addWidget(calendar_);
  pickedDay_ = label(QString(), QStringLiteral("color: black; font-size: 18px; font-weight: 700;"), card);
  pickedDay_->setObjectName(QStringLiteral("pickedDay"));
  pickedDay_->setAlignment(Qt::AlignCenter);
  column->addWidget(pickedDay_);
  downloadDate_ = greenButton(QStringLiteral("downloadDate"), qs(S::current().download()), card->accessibleName(), card);
  column->addWidget(downloadDate_);
  connect(calendar_, &QCalendarWidget::clicked, this, [this](QDate day) {
    state_.exportData.selectedDay = day;
    state_.exportData.focusedDay = day;
    refresh();
  });
  connect(calendar_, &QCalendarWidget::activated, this, &ExportPage::downloadDate);
  connect(calendar_, &QCalendarWidget::currentPageChanged, this, [this](int year, int month) {
    state_.exportData.focusedDay = QDate(year, month, 1);
  });
  connect(downloadDate_, &QPushButton::clicked, this, &ExportPage::downloadDate);
  return card;
}

QFrame* ExportPage::buildHistoryCard() {
  const S s = S::current();
  QVBoxLayout* column = nullptr;
  QFrame* card = newCard(QStringLiteral("historyOfStudentCard"), qs(s.historyOfStudent()), &column);
  historySearch_ = new QLineEdit(card);
  historySearch_->setObjectName(QStringLiteral("historySearch"));
  historySearch_->setAccessibleName(qs(s.search()));
  historySearch_->setPlaceholderText(qs(s.search()));
  historySearch_->setMaximumWidth(350);
  historySearch_->setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid %1; border-radius: %2px; "
                                               "font-size: 17px; padding: 1px 12px; }")
                                    .arg(kDarkBlue.name())
                                    .arg(kRadius));
  column->addWidget(historySearch_);
  startSearching_ = label(qs(s.startSearching()), QStringLiteral("color: #3f51b5; font-size: 18px;"), card);
  startSearching_->setObjectName(QStringLiteral("historyStartSearching"));
  startSearching_->setAlignment(Qt::AlignCenter);
  column->addWidget(startSearching_);
  historyResults_ = new StudentResultList(card);
  historyResults_->setObjectName(QStringLiteral("historyResults"));
  historyResults_->setAccessibleName(QStringLiteral("Search results"));
  historyResults_->setFixedHeight(112);
  column->addWidget(historyResults_);
  selected_ = label(QString(), QStringLiteral("color: %1; font-size: 17px; font-weight: 700;").arg(kBrand.name()), card);
  selected_->setObjectName(QStringLiteral("historySelected"));
  selected_->setAlignment(Qt::AlignCenter);
  selected_->setWordWrap(true);
  column->addWidget(selected_);
  downloadHistory_ = greenButton(QStringLiteral("downloadHistory"), qs(s.download()), card->accessibleName(), card);
  column->addWidget(downloadHistory_);
  column->addStretch(1);

  connect(historySearch_, &QLineEdit::textEdited, this, &ExportPage::searchHistory);
  connect(historySearch_, &QLineEdit::textChanged, this, [this](const QString& t) {
    state_.search.text = t;
    showHistoryResults();
  });
  connect(historyResults_, &StudentResultList::picked, this, &ExportPage::pickHistory);
  connect(historyResults_, &StudentResultList::leftAtTop, historySearch_,
          [this] { historySearch_->setFocus(Qt::BacktabFocusReason); });
  connect(downloadHistory_, &QPushButton::clicked, this, &ExportPage::downloadHistory);
  return card;
}

void ExportPage::placeCards() {
  // As many cards side by side as fit, in reading order: four on a desk
  // screen, so the whole page shows without scrolling.
  // The page's own width: a page sized while hidden gets its resize event
  // before its scroll area has been laid out again.
  const int width = this->width() - scroll_->verticalScrollBar()->sizeHint().width();
  const int columns = std::clamp(width / kMinCardWidth, 1, 4);
  if (columns == columns_) return;
  columns_ = columns;
  for (QFrame* card : cards_) grid_->removeWidget(card);
  for (int c = 0; c < 4; ++c) grid_->setColumnStretch(c, c < columns ? 1 : 0);
  for (std::size_t i = 0; i < cards_.size(); ++i) {
    grid_->addWidget(cards_[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns);
  }
  grid_->setRowStretch(static_cast<int>(cards_.size() + columns - 1) / columns, 1);
}

void ExportPage::resizeEvent(QResizeEvent* e) {
  Page::resizeEvent(e);
  placeCards();
}

void ExportPage::fillFilters(FilterCard& card) {
  std::vector<std::pair<QString, QString>> stages = {{QStringLiteral("All"), QStringLiteral("All")}};
  for (const Stage& st : kStages) {
    stages.emplace_back(qs(st.text()), card.catalogueStages ? qs(st.text()) : qs(st.displayText));
  }
  fill(card.stage, stages, *card.stageValue);
  std::vector<std::pair<QString, QString>> teachers = {{QStringLiteral("All"), QStringLiteral("All")},
                                                       {QStringLiteral("Select a teacher"), QString()}};
  for (const auto& key : Variables().teachers.keys()) {
    teachers.emplace_back(qs(key.toString()), qs(key.toString()));
  }
  fill(card.teacher, teachers, *card.teacherValue);
}

void ExportPage::refresh() {
  const ExportState& e = state_.exportData;
  if (adminPassword_->text() != e.adminPassword) adminPassword_->setText(e.adminPassword);
  moveFrom_->setCurrentIndex(moveFrom_->findData(e.moveFromStage));
  moveTo_->setCurrentIndex(moveTo_->findData(e.moveToStage));
  for (FilterCard* card : {&students_, &books_, &codes_}) fillFilters(*card);

  const QString earnings = QStringLiteral("Today`s Earnings : ") + qs(Ledger().todaysEarnings()) + QStringLiteral(" EGP");
  earnings_->setText(earnings);
  earnings_->setAccessibleName(earnings);

  {
    const QSignalBlocker quiet(calendar_);
    calendar_->setSelectedDate(e.selectedDay);
    if (e.focusedDay.isValid()) calendar_->setCurrentPage(e.focusedDay.year(), e.focusedDay.month());
  }
  pickedDay_->setText(e.selectedDay.toString(QStringLiteral("yyyy-MM-dd")));
  pickedDay_->setAccessibleName(pickedDay_->text());

  if (historySearch_->text() != state_.search.text) historySearch_->setText(state_.search.text);
  historyResults_->setResults(&state_.search.searchResults);
  showHistoryResults();
  showWork();
}

void ExportPage::showHistoryResults() {
  const bool typed = !historySearch_->text().isEmpty();
  historyResults_->setVisible(typed);
  startSearching_->setVisible(!typed);
  const Student& chosen = state_.search.selectedStudent;
  const QString text =
      chosen.name.empty() ? QString() : qs(chosen.name) + QLatin1Char(' ') + qs(S::current().selected());
  selected_->setText(text);
  selected_->setAccessibleName(text);
}

void ExportPage::showWork() {
  const ExportState& e = state_.exportData;
  students_.download->setBusy(e.exportingStudents);
  books_.download->setBusy(e.exportingBooks);
  codes_.download->setBusy(e.exportingCodes);
  whatsapp_->setBusy(e.sendingWhatsapp);
  summary_->setBusy(e.downloadingSummary);
  saveAndClear_->setBusy(e.savingDay);
  downloadDate_->setBusy(e.downloadingDate);
  downloadHistory_->setBusy(e.downloadingHistory);
  showCentral();
}

}  // namespace ordavo
