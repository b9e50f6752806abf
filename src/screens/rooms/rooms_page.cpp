#include "screens/rooms/rooms_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

#include "classes/rooms/rooms.h"
#include "generated/l10n.h"
#include "screens/app/app_window.h"
#include "screens/app/desk_state.h"
#include "screens/rooms/attend_dialog.h"
#include "screens/rooms/desk_attendance.h"
#include "screens/rooms/room_screen.h"
#include "screens/rooms/start_session_dialog.h"
#include "widgets/palette.h"
#include "widgets/room_card.h"
#include "widgets/tile_grid.h"
#include "widgets/ui_text.h"

namespace ordavo {

namespace {
constexpr int kRadius = 18;
constexpr int kSearchWidth = 350;
constexpr int kResultsShown = 5;  // results in view at once, at least
}  // namespace

void runStudentSearch(SearchState& state, const QString& q) {
  state.selectedStudent = emptyStudent();
  state.searchResults = state.index.search(u8(q));
}

RoomsPage::RoomsPage(AppWindow& window, DeskState& state, QWidget* parent) : Page(window, state, parent) {
  const S s = S::current();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* row = new QHBoxLayout;
  row->setContentsMargins(16, 12, 16, 0);
  row->setSpacing(16);

  auto* fieldColumn = new QVBoxLayout;
  fieldColumn->setSpacing(4);
  auto* label = new QLabel(qs(s.search()), this);
  label->setObjectName(QStringLiteral("searchLabel"));
  label->setStyleSheet(QStringLiteral("color: black; font-size: 18px;"));
  field_ = new QLineEdit(this);
  field_->setObjectName(QStringLiteral("studentSearch"));
  field_->setAccessibleName(qs(s.search()));
  field_->setPlaceholderText(qs(s.search()));
  field_->setFixedWidth(kSearchWidth);
  field_->setStyleSheet(
      QStringLiteral("QLineEdit { background: white; border: 2px solid %1; border-radius: %2px; "
                     "font-size: 22px; padding: 8px 14px; }")
          .arg(kDarkBlue.name())
          .arg(kRadius));
  label->setBuddy(field_);
  fieldColumn->addWidget(label);
  fieldColumn->addWidget(field_);
  desk_ = new DeskAttendance(window_, state_, this);
  auto* privateLesson = new QPushButton(QStringLiteral("private/american"), this);
  privateLesson->setObjectName(QStringLiteral("privateAmerican"));
  privateLesson->setAccessibleName(privateLesson->text());
  privateLesson->setCursor(Qt::PointingHandCursor);
  privateLesson->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: bold; font-size: 18px; "
                                              "background: transparent; border: none; padding: 6px; }"
                                              "QPushButton:hover, QPushButton:focus { text-decoration: underline; }")
                                   .arg(kIndigo.name()));
  connect(privateLesson, &QPushButton::clicked, desk_, [this] { desk_->openPrivateLesson(); });
  fieldColumn->addStretch(1);
  row->addLayout(fieldColumn);

  // While the field holds text, tall enough for five results, each with the
  // line under its name; empty, only as high as "Start Searching", so the
  // room tiles have the rest of the page.
  auto* resultsArea = new QWidget(this);
  resultsArea->setObjectName(QStringLiteral("resultsArea"));
  resultsArea->setFixedWidth(kSearchWidth);
  resultsArea_ = resultsArea;
  auto* stack = new QVBoxLayout(resultsArea);
  stack->setContentsMargins(0, 0, 0, 0);
  startSearching_ = new QLabel(qs(s.startSearching()), resultsArea);
  startSearching_->setObjectName(QStringLiteral("startSearching"));
  startSearching_->setAlignment(Qt::AlignCenter);
  startSearching_->setStyleSheet(QStringLiteral("color: %1; font-size: 22px;").arg(kIndigo.name()));
  results_ = new StudentResultList(resultsArea);
  results_->setObjectName(QStringLiteral("searchResults"));
  results_->setAccessibleName(QStringLiteral("Search results"));
  startSearching_->setContentsMargins(0, 8, 0, 0);
  stack->addWidget(startSearching_, 0, Qt::AlignTop);
  stack->addWidget(results_);
  row->addWidget(resultsArea, 0, Qt::AlignTop);
  // Beside the results rather than under the field, so the search row is no
  // higher than the field and the tiles keep the page.
  row->addWidget(privateLesson, 0, Qt::AlignTop);
  row->addStretch(1);
  column->addLayout(row);

  grid_ = new TileGrid(3, 1.4, this);
  grid_->setObjectName(QStringLiteral("roomGrid"));
  column->addWidget(grid_, 1);

  // A change made by the desk searches; emptying the field after an action
  // does not, so the student chosen stays selected.
  connect(field_, &QLineEdit::textEdited, this, &RoomsPage::search);
  connect(field_, &QLineEdit::textChanged, this, [this](const QString& t) {
    state_.search.text = t;
    showResults();
  });
  connect(field_, &QLineEdit::returnPressed, this, &RoomsPage::enterPressed);
  field_->installEventFilter(this);
  connect(results_, &StudentResultList::picked, this, &RoomsPage::pickResult);
  connect(results_, &StudentResultList::leftAtTop, field_,
          [this] { field_->setFocus(Qt::BacktabFocusReason); });
  // An attendance redraws the cards at once (in place: no card is replaced).
  follow(Change::Rooms, [this] { drawRooms(); });

  showAgain();
}

void RoomsPage::showAgain() {
  if (field_->text() != state_.search.text) field_->setText(state_.search.text);
  results_->setResults(&state_.search.searchResults);
  showResults();
  drawRooms();
  field_->setFocus();
}

void RoomsPage::drawRooms() {
  const std::vector<std::shared_ptr<const Room>> rooms = roomsInOrder();
  // The same rooms in the same states: the cards show the new details in
  // place, which is what an attendance changes.
  // Nothing drawn yet (the first draw, also of an empty box) lays the grid
  // out, so the add tile is always there.
  // The same rooms with one started or ended (what starting and ending a
  // session change): only that room's card is made again.
  bool sameRooms = grid_->cellCount() > 0 && rooms.size() == cards_.size();
  for (std::size_t i = 0; sameRooms && i < rooms.size(); ++i) sameRooms = cards_[i]->roomName() == rooms[i]->name;
  if (sameRooms) {
    for (std::size_t i = 0; i < rooms.size(); ++i) {
      if (cards_[i]->showRoom(*rooms[i])) continue;
      cards_[i] = cardFor(*rooms[i]);
      grid_->replaceTile(static_cast<int>(i), cards_[i]);
    }
    return;
  }

  cards_.clear();
  startChoices_.clear();
  std::vector<QWidget*> tiles;
  for (const auto& room : rooms) {
    cards_.push_back(cardFor(*room));
    tiles.push_back(cards_.back());
  }
  auto* add = new AddTile(qs(S::current().addRoom()));
  add->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; font-weight: bold; font-size: 35px; "
                                    "border: 2px solid %1; border-radius: 18px; }"
                                    "QPushButton:hover, QPushButton:focus { background: %2; }")
                         .arg(kIndigo.name(), kIndigoTint.name()));
  connect(add, &QPushButton::clicked, this, &RoomsPage::addRoom);
  grid_->setTiles(std::move(tiles), add);
}

RoomCard* RoomsPage::cardFor(const Room& room) {
  auto* card = new RoomCard(room);
  connect(card, &RoomCard::startPressed, this, &RoomsPage::openStartDialog);
  connect(card, &RoomCard::endPressed, this, &RoomsPage::endSession);
  connect(card, &RoomCard::deletePressed, this, &RoomsPage::removeRoom);
  connect(card, &RoomCard::openTable, this, &RoomsPage::openRoomScreen);
  startChoices_[room.name] = std::make_shared<StartChoices>(StartChoices::of(room));
  return card;
}

void RoomsPage::addRoom() {
  try {
    createRoom();
  } catch (const std::exception& e) {
    window_.showFailure(QString::fromUtf8(e.what()));
  }
}

void RoomsPage::openRoomScreen(const QString& roomName) {
  auto* screen = ordavo::openRoomScreen(window_, state_, u8(roomName));
  // Back on the Rooms page: the cards show what the room screen changed.
  if (screen) connect(screen, &RoomScreen::closed, this, [this] { showAgain(); });
}

void RoomsPage::openStartDialog(const QString& roomName) {
  std::shared_ptr<StartChoices>& kept = startChoices_[u8(roomName)];
  if (!kept) kept = std::make_shared<StartChoices>();
  openStartSessionDialog(window_, u8(roomName), kept);
}

void RoomsPage::endSession(const QString& roomName) {
  try {
    std::optional<Room> room = storedRoom(u8(roomName));
    if (!room) throw DeskError(u8(roomName) + " is gone");
    const SessionEnd end = Sessions().endSession(*room);
    if (end.kind == SessionEnd::Kind::Saved && !end.centerMissing.empty()) {
      // Booked and freed, yet the desk must know the center's file is not there.
      window_.showFailure(qs(end.message + ". " + end.centerMissing));
    } else if (end.kind == SessionEnd::Kind::Saved) {
      window_.showDone(qs(end.message));
    } else {
      window_.showFailure(qs(end.message));
    }
  } catch (const std::exception& e) {
    window_.showFailure(QString::fromUtf8(e.what()));
  }
}

void RoomsPage::removeRoom(const QString& roomName) {
  try {
    deleteRoom(u8(roomName));
  } catch (const std::exception& e) {
    window_.showFailure(QString::fromUtf8(e.what()));
  }
}

void RoomsPage::showEvent(QShowEvent* e) {
  Page::showEvent(e);
  // The keys go to the search as soon as the page shows.
  field_->setFocus();
}

void RoomsPage::search(const QString& q) {
  // The list lets go of the old results before they are replaced.
  results_->setResults(nullptr);
  runStudentSearch(state_.search, q);
  results_->setResults(&state_.search.searchResults);
  showResults();
}

void RoomsPage::showResults() {
  const bool typed = !field_->text().isEmpty();
  results_->setVisible(typed);
  startSearching_->setVisible(!typed);
  resultsArea_->setFixedHeight(typed ? kResultsShown * results_->rowHeight() + 2 * results_->frameWidth() + 2
                                     : startSearching_->sizeHint().height());
  // The tiles move at once with the results' new height, never lying under
  // them until the next layout pass.
  layout()->activate();
}

bool RoomsPage::eventFilter(QObject* watched, QEvent* event) {
  return results_->takeDownFrom(watched, field_, event) || Page::eventFilter(watched, event);
}

void RoomsPage::pickResult(int row) {
  auto& results = state_.search.searchResults;
  if (row < 0 || static_cast<std::size_t>(row) >= results.size()) return;
  state_.search.selectedStudent = *results[static_cast<std::size_t>(row)];
  openPicker(PickerForm::Priced);
}

void RoomsPage::enterPressed() {
  // An empty field matches every name: Enter there would pick whichever
  // student comes first, so it picks nobody.
  if (field_->text().isEmpty()) return;
  const QString typed = field_->text();
  search(typed);
  const auto& results = state_.search.searchResults;
  if (results.empty()) return;
  // Enter attends only a student it is sure of: the one whose card id or
  // phone was typed (a barcode scanner's card id), or the only one found.
  // Several names: the keys go to the list to choose from.
  const Student& last = *results.back();
  const std::string q = u8(typed);
  if (equalsWithoutSpaces(last.cardId, q) || equalsWithoutSpaces(last.phone, q)) {
    state_.search.selectedStudent = last;
  } else if (results.size() == 1) {
    state_.search.selectedStudent = last;
  } else {
    results_->setFocus(Qt::TabFocusReason);
    results_->setCurrentIndex(results_->model()->index(0, 0));
    return;
  }
  openPicker(PickerForm::Running);
}

void RoomsPage::openPicker(PickerForm form) {
  auto lines = pickerLinesInOrder(state_.search.selectedStudent, form);
  auto* picker = new RoomPicker(
      std::move(lines), form, [this](const PickerLine& line) { pressRoom(line); }, &window_);
  // Closed without a choice: back to the search as it was.
  connect(picker, &QDialog::rejected, field_, [this] { focusSearch(); });
  picker->open();
}

void RoomsPage::pressRoom(const PickerLine& line) {
  if (!line.room) return;
  if (line.inRoom) {
    desk_->giveBack(line.room->name);
    readyForNextStudent();
    return;
  }
  QDialog* dialog = desk_->openAttendDialog(line.room->name);
  // The search is emptied at once and has the keys back once the dialog
  // has closed, attended or not.
  field_->clear();
  if (dialog) {
    connect(dialog, &QDialog::finished, this, [this] { focusSearch(); });
  } else {
    focusSearch();
  }
}

void RoomsPage::readyForNextStudent() {
  field_->clear();
  focusSearch();
}

void RoomsPage::focusSearch() {
  // The picker just closed: make sure the keys come back to this window.
  field_->window()->activateWindow();
  field_->setFocus();
}

}  // namespace ordavo
