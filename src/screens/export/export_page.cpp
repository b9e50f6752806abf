/*
 * Lays out the export cards in a scrolling grid and ties them to the desk state and the services.
 * The constructor builds the cards, points the three filter cards at their fields in ExportState,
 * then places and fills them; that order matters, because filling reads through those pointers.
 * Choices, search text and busy flags live in the desk state, so the widgets mirror them and
 * showAgain can draw them again from there. While the page shows, follow refreshes the filters and
 * the earnings when a service tells of a change. Resizing only moves cards between grid cells.
 */
#include "screens/export/export_page.h"

#include <QComboBox>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "classes/branches/queue.h"
#include "classes/day/ledger.h"
#include "classes/files/exports.h"
#include "classes/messages/outbox.h"
#include "classes/registry/management.h"
#include "generated/l10n.h"
#include "generated/stages.h"
#include "screens/app/desk_state.h"
#include "screens/export/branches_card.h"
#include "screens/export/date_card.h"
#include "screens/export/export_card.h"
#include "screens/export/settings_card.h"
#include "screens/messages/outbox_panel.h"
#include "screens/rooms/rooms_page.h"
#include "widgets/busy_button.h"
#include "widgets/palette.h"
#include "widgets/ui_text.h"

namespace ordavo {

using namespace export_cards;

namespace {

// The narrowest a card may get before placeCards uses one column fewer.
constexpr int kMinCardWidth = 270;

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
  // The content takes the width of the view, so the columns share what there is; with the sideways
  // bar off, placeCards has to choose a column count that fits.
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
  // The order here is the reading order placeCards uses. settings_ and date_ are set along the way
  // because showAgain calls them later.
  cards_ = {settings_ = new SettingsCard(
                 state_.exportData, [this] { saveAdminPassword(); }, [this] { saveStageMove(); }, content_),
            buildFilterCard(QStringLiteral("allStudentsCard"), qs(s.allStudents()), QStringLiteral("students"),
                            students_),
            buildFilterCard(QStringLiteral("booksCard"), qs(s.books()), QStringLiteral("books"), books_),
            buildFilterCard(QStringLiteral("codesCard"), QStringLiteral("Online Codes"), QStringLiteral("codes"),
                            codes_),
            buildSummaryCard(),
            date_ = new DateCard(state_.exportData, [this] { downloadDate(); }, content_),
            buildHistoryCard()};
  {
    // The waiting messages and the days waiting for the central store share
    // the last place, one above the other, so every card still shows at once
    // on a desk screen.
    std::vector<QFrame*> waiting;
    // Either service may be absent, and its card is then left out. With neither, the page has
    // seven cards and no last place; with one or both it has eight, which fills two rows of four.
    if (Outbox* outbox = Outbox::current()) waiting.push_back(buildOutboxCard(*outbox));
    if (CentralSender* sender = CentralSender::current()) {
      waiting.push_back(new CentralCard(*sender, content_));
    }
    if (waiting.size() == 1) {
      cards_.push_back(waiting.front());
    } else if (waiting.size() > 1) {
      // The two cards were made as children of content_; adding them to this layout moves them
      // under the shared frame, which then counts as a single card in the grid.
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
  // The filter cards hold pointers into the desk state, so a choice is written straight there and
  // is still set when the page is made anew. They must be in place before showAgain below, since
  // fillFilters dereferences them.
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
    // The inner lambda reads the two choices when it is run, not when the button is connected.
    // Exports takes the teacher first and then the stage; both are plain strings, so the compiler
    // would not notice a swap.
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
  // Until this call the cards are children of content_ but sit in no grid cell.
  placeCards();
  showAgain();
  // Only the lists that offer teachers' names are filled again; the search and the picked day stay
  // as they are.
  follow(Change::Teachers, [this] {
    for (FilterCard* card : {&students_, &books_, &codes_}) fillFilters(*card);
  });
  follow(Change::Day, [this] { showEarnings(); });
}

// The messages still waiting for the gateway, with the list to resend or
// discard them.
QFrame* ExportPage::buildOutboxCard(Outbox& outbox) {
  auto* card = new ExportCard(QStringLiteral("outboxCard"), QStringLiteral("Waiting Messages"), content_);
  QVBoxLayout* column = card->column();
  column->addWidget(new OutboxPanel(outbox, card));
  column->addStretch(1);
  return card;
}

// Fills in `filter` and connects lambdas that keep a reference to it, so it has to be a member of
// the page and not a local. `prefix` starts the object names of the widgets inside, which keeps
// the three filter cards apart.
QFrame* ExportPage::buildFilterCard(const QString& name, const QString& heading, const QString& prefix,
                                    FilterCard& filter) {
  const S s = S::current();
  auto* card = new ExportCard(name, heading, content_);
  QVBoxLayout* column = card->column();
  column->addWidget(label(qs(s.filters()),
                          QStringLiteral("color: %1; font-size: 18px;").arg(kDarkIndigo.name()), card));

  // The filters sit on a raised card of their own.
  auto* raised = new QFrame(card);
  raised->setObjectName(prefix + QStringLiteral("Filters"));
  // Bound to the object name, so the rounded white background does not spread to the labels and
  // lists on the raised card.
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

  // activated comes only from the user's own choice, so filling a list by code never writes to the
  // state. What is stored is the item's value, which can differ from the text it shows.
  connect(filter.stage, &QComboBox::activated, this,
          [this, &filter] { *filter.stageValue = filter.stage->currentData().toString(); });
  connect(filter.teacher, &QComboBox::activated, this,
          [this, &filter] { *filter.teacherValue = filter.teacher->currentData().toString(); });

  // Only the students' button takes its text from the translations. The heading goes in as the
  // description, which tells the like-named buttons apart for a screen reader.
  filter.download = greenButton(prefix + QStringLiteral("Download"), prefix == QStringLiteral("students")
                                                                           ? qs(s.download())
                                                                           : QStringLiteral("Download"),
                                heading, card);
  column->addWidget(filter.download);
  column->addStretch(1);
  return card;
}

QFrame* ExportPage::buildSummaryCard() {
  // Made without a heading because the earnings come first on this card. The heading is added by
  // hand below, under the object name ExportCard would have given it, and the card's accessible
  // name has to be set afterwards.
  auto* card = new ExportCard(QStringLiteral("summaryCard"), QString(), content_);
  QVBoxLayout* column = card->column();
  earnings_ = label(QString(), QStringLiteral("color: %1; font-weight: 700; font-size: 20px;").arg(kDeepGreen.name()),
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
  whatsapp_->setMarkColor(kDeepGreen);
  // The two colours fill %1 and %2, the size %3. HexArgb is needed for the hover colour: an alpha
  // of 40 gives #280a0099, a light tint, while the plain name would drop the alpha and paint it
  // solid.
  whatsapp_->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; font-weight: 700; "
                                          "font-size: %3px; border: 2px solid %1; border-radius: 12px; "
                                          "padding: 2px 10px; }"
                                          "QPushButton:hover, QPushButton:pressed { background: %2; }"
                                          "QPushButton:focus { border: 3px solid %1; }")
                               .arg(kDeepGreen.name(), QColor(0x0A, 0x00, 0x99, 40).name(QColor::HexArgb))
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

QFrame* ExportPage::buildHistoryCard() {
  const S s = S::current();
  auto* card = new ExportCard(QStringLiteral("historyOfStudentCard"), qs(s.historyOfStudent()), content_);
  QVBoxLayout* column = card->column();
  historySearch_ = new QLineEdit(card);
  historySearch_->setObjectName(QStringLiteral("historySearch"));
  historySearch_->setAccessibleName(qs(s.search()));
  historySearch_->setPlaceholderText(qs(s.search()));
  historySearch_->setMaximumWidth(350);
  historySearch_->setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid %1; border-radius: %2px; "
                                               "font-size: 17px; padding: 1px 12px; }")
                                    .arg(kNavy.name())
                                    .arg(kRadius));
  column->addWidget(historySearch_);
  startSearching_ = label(qs(s.startSearching()), QStringLiteral("color: #3f51b5; font-size: 18px;"), card);
  startSearching_->setObjectName(QStringLiteral("historyStartSearching"));
  startSearching_->setAlignment(Qt::AlignCenter);
  column->addWidget(startSearching_);
  historyResults_ = new StudentResultList(card);
  historyResults_->setObjectName(QStringLiteral("historyResults"));
  historyResults_->setAccessibleName(QStringLiteral("Search results"));
  // A fixed height keeps the card the same size however many students are found.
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

  // Typing raises both textEdited and textChanged, setText only the second. So when showAgain puts
  // the shared text back, searchHistory does not run, yet the state and the shown parts still
  // follow.
  connect(historySearch_, &QLineEdit::textEdited, this, &ExportPage::searchHistory);
  connect(historySearch_, &QLineEdit::textChanged, this, [this](const QString& t) {
    state_.search.text = t;
    showHistoryResults();
  });
  connect(historyResults_, &StudentResultList::picked, this, &ExportPage::pickHistory);
  // Hands the keyboard back to the search field when the list reports it was left at the top, so
  // the two work as one control.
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
  // Whole-number division counts the cards that fit: 1100 pixels give 4 columns and 800 give 2.
  // The clamp keeps one column below 270 pixels, where the division gives 0, and stops at four on
  // wide windows.
  const int columns = std::clamp(width / kMinCardWidth, 1, 4);
  // Resize events come in a stream while a window is dragged; the grid is rebuilt only when the
  // number of columns changes.
  if (columns == columns_) return;
  columns_ = columns;
  // Takes the cards out of their old cells without deleting them; they remain children of
  // content_.
  for (QFrame* card : cards_) grid_->removeWidget(card);
  // All four columns are set each time, so one that is no longer used gives up its share of the
  // width.
  for (int c = 0; c < 4; ++c) grid_->setColumnStretch(c, c < columns ? 1 : 0);
  for (std::size_t i = 0; i < cards_.size(); ++i) {
    // Fills row by row: with four columns, card 5 goes to row 1, column 1, counting from 0.
    grid_->addWidget(cards_[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns);
  }
  // Adding columns - 1 rounds the division up to the number of rows in use: eight cards in four
  // columns give 11 / 4 = 2, the index of the first row below them.
  grid_->setRowStretch(static_cast<int>(cards_.size() + columns - 1) / columns, 1);
}

void ExportPage::resizeEvent(QResizeEvent* e) {
  Page::resizeEvent(e);
  placeCards();
}

// Rebuilds both lists from the stage table and the current teachers, then selects what the state
// holds. Each pair is the text shown and the value stored, and the values are what the downloads
// pass to Exports.
void ExportPage::fillFilters(FilterCard& card) {
  std::vector<std::pair<QString, QString>> stages = {{QStringLiteral("All"), QStringLiteral("All")}};
  for (const Stage& st : kStages) {
    // Every card shows the same stage text, but the value differs: books and codes store that
    // text, students store displayText. Changing one for the other would leave the stored choice
    // without a match in the list.
    stages.emplace_back(qs(st.text()), card.catalogueStages ? qs(st.text()) : qs(st.displayText));
  }
  fill(card.stage, stages, *card.stageValue);
  std::vector<std::pair<QString, QString>> teachers = {{QStringLiteral("All"), QStringLiteral("All")},
                                                       {QStringLiteral("Select a teacher"), QString()}};
  // Names are asked for at each call, so a teacher added since the last filling appears.
  for (const std::string& name : teacherNames()) teachers.emplace_back(qs(name), qs(name));
  fill(card.teacher, teachers, *card.teacherValue);
}

void ExportPage::showAgain() {
  settings_->showChoices();
  for (FilterCard* card : {&students_, &books_, &codes_}) fillFilters(*card);
  showEarnings();
  date_->showDay();

  // Setting the text only when it differs leaves the cursor alone if the field is already right. A
  // change made here raises textChanged, which stores the same text again.
  if (historySearch_->text() != state_.search.text) historySearch_->setText(state_.search.text);
  // These are the results of the shared search, so what was found for this text on another page
  // shows here without a new search.
  historyResults_->setResults(&state_.search.searchResults);
  // Called even though the textChanged handler does it too, because that signal stays silent when
  // the text was already the same, and the selected student may have changed meanwhile.
  showHistoryResults();
  showWork();
}

// Asks the ledger for the figure each time instead of keeping one, and serves both showAgain and
// the day's changes.
void ExportPage::showEarnings() {
  const QString earnings = QStringLiteral("Today`s Earnings : ") + qs(Ledger().todaysEarnings()) + QStringLiteral(" EGP");
  earnings_->setText(earnings);
  earnings_->setAccessibleName(earnings);
}

void ExportPage::showHistoryResults() {
  // The typed text decides what shows, not the number of hits: a search that finds nobody still
  // shows the empty list and not the hint.
  const bool typed = !historySearch_->text().isEmpty();
  historyResults_->setVisible(typed);
  startSearching_->setVisible(!typed);
  const Student& chosen = state_.search.selectedStudent;
  const QString text =
      chosen.name.empty() ? QString() : qs(chosen.name) + QLatin1Char(' ') + qs(S::current().selected());
  selected_->setText(text);
  selected_->setAccessibleName(text);
}

// Copies the busy flags from the desk state to the buttons. As the flags live there and not in the
// widgets, a page made while work is running shows that work as busy.
void ExportPage::showWork() {
  const ExportState& e = state_.exportData;
  students_.download->setBusy(e.exportingStudents);
  books_.download->setBusy(e.exportingBooks);
  codes_.download->setBusy(e.exportingCodes);
  whatsapp_->setBusy(e.sendingWhatsapp);
  summary_->setBusy(e.downloadingSummary);
  saveAndClear_->setBusy(e.savingDay);
  date_->downloadButton()->setBusy(e.downloadingDate);
  downloadHistory_->setBusy(e.downloadingHistory);
}

}  // namespace ordavo
