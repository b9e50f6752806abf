/*
 * Runs the screen of one session: finds a student, attends them or gives the attendance back, and
 * imports rows from a dropped workbook. Enter or a pick in the results fills selectedStudent in
 * state_.roomScreen, and then either giveBack or the attend dialog follows; both store through
 * attendance_ inside act. Those methods do not redraw anything themselves: a Rooms change calls
 * reload, which replaces room_ with the stored room and refreshes totals, stage line and table.
 * Search text, results and dialog values live in the shared state, not in the screen.
 */
#include "screens/rooms/room_screen.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <exception>

#include "classes/files/workbook_reader.h"
#include "classes/rooms/rooms.h"
#include "classes/rooms/session_entries.h"
#include "classes/students/student_search.h"
#include "generated/l10n.h"
#include "screens/app/app_window.h"
#include "screens/app/desk_state.h"
#include "screens/app/follow_changes.h"
#include "screens/app/overlay.h"
#include "screens/rooms/attend_dialog.h"
#include "screens/rooms/marks_screen.h"
#include "screens/rooms/room_totals.h"
#include "screens/rooms/session_table.h"
#include "screens/rooms/student_result_list.h"
#include "widgets/palette.h"
#include "widgets/ui_text.h"

namespace ordavo {

namespace {
// The field and the results area share this width.
constexpr int kSearchWidth = 350;
}  // namespace

RoomScreen::RoomScreen(AppWindow& window, DeskState& state, const Room& room, Attendance attendance,
                       QWidget* parent)
    : QWidget(parent), window_(window), state_(state), room_(room), attendance_(std::move(attendance)) {
  setObjectName(QStringLiteral("roomScreen"));
  setAccessibleName(qs(room_.name));
  // A plain QWidget subclass does not paint a style sheet background without this attribute, and
  // the drag colour would not show.
  setAttribute(Qt::WA_StyledBackground, true);
  setDragging(false);
  RoomScreenState& rs = state_.roomScreen;
  rs.dropEnabled = true;  // a room screen takes dropped workbooks while it is open
  setAcceptDrops(true);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(overlayTopBar(qs(room_.name), QStringLiteral("roomScreen"), this, [this] { goBack(); }));

  auto* content = new QVBoxLayout;
  content->setContentsMargins(16, 10, 16, 12);
  content->setSpacing(8);
  totals_ = new RoomTotals(this);
  connect(totals_, &RoomTotals::marksPressed, this, &RoomScreen::openMarks);
  content->addWidget(totals_);

  stageLine_ = new QLabel(this);
  stageLine_->setObjectName(QStringLiteral("stageLine"));
  stageLine_->setStyleSheet(QStringLiteral("color: black; font-size: 20px; font-weight: bold;"));

  const S s = S::current();
  auto* searchRow = new QHBoxLayout;
  searchRow->setSpacing(16);
  auto* fieldColumn = new QVBoxLayout;
  fieldColumn->setSpacing(4);
  auto* label = new QLabel(qs(s.search()), this);
  label->setStyleSheet(QStringLiteral("color: black; font-size: 18px;"));
  // The text left in the state goes in before the signals are connected, so restoring it does not
  // start a search; the earlier results are handed to the list below.
  field_ = new QLineEdit(rs.search, this);
  field_->setObjectName(QStringLiteral("roomSearch"));
  field_->setAccessibleName(qs(s.search()));
  field_->setPlaceholderText(qs(s.search()));
  field_->setFixedWidth(kSearchWidth);
  field_->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 2px solid %1; border-radius: 18px; "
                                       "font-size: 22px; padding: 8px 14px; }")
                            .arg(kDarkBlue.name()));
  label->setBuddy(field_);
  fieldColumn->addWidget(label);
  fieldColumn->addWidget(field_);
  fieldColumn->addStretch(1);
  searchRow->addLayout(fieldColumn);
  auto* resultsArea = new QWidget(this);
  // The fixed size keeps the layout still while the prompt and the list take turns in this area.
  resultsArea->setFixedSize(kSearchWidth, 130);
  auto* stack = new QVBoxLayout(resultsArea);
  stack->setContentsMargins(0, 0, 0, 0);
  startSearching_ = new QLabel(qs(s.startSearching()), resultsArea);
  startSearching_->setObjectName(QStringLiteral("roomStartSearching"));
  startSearching_->setAlignment(Qt::AlignCenter);
  startSearching_->setStyleSheet(QStringLiteral("color: %1; font-size: 22px;").arg(kIndigo.name()));
  results_ = new StudentResultList(resultsArea);
  results_->setObjectName(QStringLiteral("roomResults"));
  results_->setAccessibleName(QStringLiteral("Search results"));
  results_->setResults(&rs.searchResults);
  stack->addWidget(startSearching_);
  stack->addWidget(results_);
  searchRow->addWidget(resultsArea);
  searchRow->addStretch(1);
  // The session's stage and teacher, beside the search to leave the table room.
  searchRow->addWidget(stageLine_, 0, Qt::AlignTop);
  content->addLayout(searchRow);

  auto* frame = new QFrame(this);
  frame->setObjectName(QStringLiteral("roomTableFrame"));
  frame->setStyleSheet(QStringLiteral("#roomTableFrame { background: white; border: 2px solid %1; border-radius: 18px; }")
                           .arg(kIndigo.name()));
  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->setContentsMargins(8, 8, 8, 8);
  table_ = new SessionTable(frame);
  table_->setObjectName(QStringLiteral("roomTable"));
  table_->setAccessibleName(QStringLiteral("Attendance"));
  frameLayout->addWidget(table_);
  content->addWidget(frame, 1);
  column->addLayout(content, 1);

  // textEdited comes only from the user's typing, while textChanged also comes from clear().
  // Clearing the field in code therefore hides the results but does not run search, which would
  // empty selectedStudent.
  connect(field_, &QLineEdit::textEdited, this, &RoomScreen::search);
  connect(field_, &QLineEdit::textChanged, this, [this](const QString& t) {
    state_.roomScreen.search = t;
    showResults();
  });
  connect(field_, &QLineEdit::returnPressed, this, &RoomScreen::enterPressed);
  field_->installEventFilter(this);
  connect(results_, &StudentResultList::picked, this, &RoomScreen::pickResult);
  connect(results_, &StudentResultList::leftAtTop, field_, [this] { field_->setFocus(Qt::BacktabFocusReason); });

  showResults();
  walkAndShow();
  // The room as stored, each time a service stores rooms: an attendance
  // here, a mark on the marks screen over it.
  followChanges(this, Change::Rooms, [this] { reload(); });
  field_->setFocus();
}

void RoomScreen::reload() {
  // If the room is no longer stored, the last copy stays on screen.
  if (std::optional<Room> stored = storedRoom(room_.name)) room_ = *stored;
  walkAndShow();
}

void RoomScreen::walkAndShow() {
  const SessionWalk walk = walkSession(room_);
  // A store error is reported, but the rows the walk did return are still shown.
  if (!walk.storeError.empty()) window_.showFailure(qs(walk.storeError));
  totals_->showSession(room_, walk);
  stageLine_->setText(qs(room_.stage) + QStringLiteral(" With ") + qs(room_.teacher.name));
  table_->setRows(walk.rows);
}

void RoomScreen::search(const QString& q) {
  RoomScreenState& rs = state_.roomScreen;
  // The list works on a pointer to rs.searchResults, so it is detached before that vector is
  // replaced and attached again afterwards.
  results_->setResults(nullptr);
  rs.selectedStudent = emptyStudent();
  rs.searchResults = rs.index.search(u8(q));
  results_->setResults(&rs.searchResults);
  showResults();
}

// Exactly one of the two is visible, and only the text decides: a search that finds nothing shows
// an empty list, not the prompt.
void RoomScreen::showResults() {
  const bool typed = !field_->text().isEmpty();
  results_->setVisible(typed);
  startSearching_->setVisible(!typed);
}

bool RoomScreen::eventFilter(QObject* watched, QEvent* event) {
  // The results list is offered the field's events first; when it takes one, the field does not
  // get it.
  return results_->takeDownFrom(watched, field_, event) || QWidget::eventFilter(watched, event);
}

void RoomScreen::enterPressed() {
  const QString typed = field_->text();
  if (typed.isEmpty()) return;
  // Searched again so that the results match the text now in the field, even when that text was
  // restored and not typed.
  search(typed);
  RoomScreenState& rs = state_.roomScreen;
  // Nothing found means nothing to do, and back() below needs at least one result.
  if (rs.searchResults.empty()) return;
  const std::string q = u8(typed);
  // The card id of an attending student gives that attendance back.
  if (const Value* entry = attendanceEntry(room_, q)) {
    if (const Student* s = entryStudent(*entry)) {
      // A copy: the entry the student lives in goes with the give-back.
      rs.selectedStudent = *s;
      giveBack(rs.selectedStudent);
      readyForNextStudent();
      return;
    }
  }
  // Otherwise only a student it is sure of: the card id or phone typed, or
  // the only one found; several names send the keys to the list.
  const Student& last = *rs.searchResults.back();
  // Example: "12 34" typed and two results. If the last one has card id "1234", it goes on to the
  // dialog; if neither its card id nor its phone matches, the list takes the focus at its first
  // row. A single result goes on whatever was typed.
  if (!(equalsWithoutSpaces(last.cardId, q) || equalsWithoutSpaces(last.phone, q)) &&
      rs.searchResults.size() > 1) {
    results_->setFocus(Qt::TabFocusReason);
    results_->setCurrentIndex(results_->model()->index(0, 0));
    return;
  }
  rs.selectedStudent = last;
  openAttendDialog();
}

// Picking a row works as a switch: a student who already attends this room is given back, and one
// who does not gets the attend dialog. A row outside the results is ignored.
void RoomScreen::pickResult(int row) {
  RoomScreenState& rs = state_.roomScreen;
  if (row < 0 || static_cast<std::size_t>(row) >= rs.searchResults.size()) return;
  rs.selectedStudent = *rs.searchResults[static_cast<std::size_t>(row)];
  if (attendsRoom(room_, rs.selectedStudent.cardId)) {
    giveBack(rs.selectedStudent);
    readyForNextStudent();
    return;
  }
  openAttendDialog();
}

void RoomScreen::openAttendDialog() {
  RoomScreenState& rs = state_.roomScreen;
  // Each dialog starts from the room's normal price, whatever fee the previous student had. The
  // dialog receives pointers into the shared state, so these values must be set before it is
  // created.
  rs.specialFee = false;
  rs.fee = qs(room_.price);
  std::vector<QString> notes;
  for (std::string_view note : roomScreenNotes()) notes.push_back(qs(note));
  auto* dialog = new AttendDialog(qs(rs.selectedStudent.name) + QStringLiteral(" - ") + qs(room_.name),
                                  {&rs.fee, &rs.specialFee, &rs.note, &rs.mrShare, &rs.centerShare}, notes,
                                  qs(delayedLine(rs.selectedStudent)), &window_);
  connect(dialog, &AttendDialog::feeSubmitted, this, [this, dialog] { submitFee(dialog); });
  connect(dialog, &AttendDialog::addPressed, this, [this, dialog] { addSpecial(dialog); });
  // finished comes after both accept and cancel, so the field is made ready either way.
  connect(dialog, &QDialog::finished, this, [this] { readyForNextStudent(); });
  // Hides the results behind the dialog. selectedStudent survives because clear() does not trigger
  // search, and submitFee and addSpecial still need it.
  field_->clear();
  // open() returns at once, so the outcome arrives through the signals connected above.
  dialog->open();
}

void RoomScreen::submitFee(AttendDialog* dialog) {
  const std::optional<std::string> fee = roomFeeTyped(*dialog, room_, window_);
  // Without a fee nothing is stored.
  if (!fee) return;
  act(dialog, [&] {
    attendance_.attendAtRoomFee(room_, state_.roomScreen.selectedStudent, *fee, AttendPlace::RoomScreen);
  });
}

// Takes the fee, note and both shares as typed in the dialog, where submitFee passes on only the
// fee that roomFeeTyped returned.
void RoomScreen::addSpecial(AttendDialog* dialog) {
  act(dialog, [&] {
    attendance_.attendSpecial(room_, state_.roomScreen.selectedStudent, u8(dialog->fee()), u8(dialog->note()),
                              u8(dialog->mrShare()), u8(dialog->centerShare()), AttendPlace::RoomScreen);
  });
}

// There is no dialog to close here, hence the null. Callers go on to readyForNextStudent even when
// the give-back failed, as act reports the failure itself and returns nothing.
void RoomScreen::giveBack(const Student& student) {
  act(nullptr, [&] { attendance_.giveBack(room_, student, AttendPlace::RoomScreen); });
}

void RoomScreen::act(AttendDialog* dialog, const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    window_.showFailure(QString::fromUtf8(e.what()));
    return;
  }
  // The room was drawn anew as it was stored; the parent's message was
  // stored with the attendance and the outbox sends it.
  if (dialog) dialog->accept();
}

void RoomScreen::readyForNextStudent() {
  field_->clear();
  // The window is activated before the field takes the focus, because keys reach a focused widget
  // only in the active window.
  field_->window()->activateWindow();
  field_->setFocus();
}

void RoomScreen::openMarks() {
  // The marks screen keeps its own copy of the room. Marks stored there reach this screen through
  // reload, not through that copy.
  auto* marks = new MarksScreen(window_, state_, room_);
  connect(marks, &MarksScreen::closed, this, [this, marks] {
    closeOver(marks, this);  // the marks entered show in the table already
    field_->setFocus();
  });
  slideOver(window_, marks, this);
}

void RoomScreen::goBack() {
  // The flag lives in the shared state, not in this screen, so it has to be cleared on the way
  // out.
  state_.roomScreen.dropEnabled = false;
  emit closed();
}

void RoomScreen::setDragging(bool on) {
  dragging_ = on;
  // The selector limits the colour to this screen, so child widgets do not inherit it; it depends
  // on the object name set in the constructor. Each call replaces the whole style sheet.
  setStyleSheet(QStringLiteral("#roomScreen { background: %1; }").arg(on ? QStringLiteral("#B3E5FC") : QStringLiteral("#EEEEEE")));
}

void RoomScreen::dragEnterEvent(QDragEnterEvent* e) {
  // A drag that is not accepted on entering brings no drop event, so anything without URLs is
  // turned away here.
  if (!state_.roomScreen.dropEnabled || !e->mimeData()->hasUrls()) return;
  setDragging(true);
  e->acceptProposedAction();
}

void RoomScreen::dragLeaveEvent(QDragLeaveEvent* e) {
  setDragging(false);
  QWidget::dragLeaveEvent(e);
}

void RoomScreen::dropEvent(QDropEvent* e) {
  // A drop is not followed by a leave event, so the drag colour has to be reset here as well.
  setDragging(false);
  if (!state_.roomScreen.dropEnabled) return;
  QString first;
  // All names are recorded, but only the first local file is imported: a web link, a.xlsx and
  // b.xlsx dropped together add three names to dropped_ and import a.xlsx alone.
  for (const QUrl& url : e->mimeData()->urls()) {
    dropped_ << url.fileName();
    if (first.isEmpty() && url.isLocalFile()) first = url.toLocalFile();
  }
  e->acceptProposedAction();
  if (first.isEmpty()) {
    window_.showFailure(QStringLiteral("Only files on this computer can be dropped"));
    return;
  }
  importWorkbook(first);
}

void RoomScreen::importWorkbook(const QString& path) {
  ImportCount count;
  try {
    const std::vector<WorkbookRow> rows = readexcel(path.toStdString());
    // Rows go into a copy, so a failure partway through leaves the room on screen as it was. The
    // copy is then dropped, and room_ gets the new rows through reload.
    Room changed = room_;
    count = importRows(changed, rows);
  } catch (const std::exception& e) {
    window_.showFailure(QString::fromUtf8(e.what()));
    return;
  }
  // The rows taken were stored with the room, which was drawn anew.
  window_.showDone(QStringLiteral("%1 students added from %2").arg(count.attended).arg(QFileInfo(path).fileName()));
}

// Returns nullptr, after showing a message, when no room has that name, so callers must check the
// result.
RoomScreen* openRoomScreen(AppWindow& window, DeskState& state, const std::string& roomName) {
  const std::optional<Room> room = storedRoom(roomName);
  if (!room) {
    window.showFailure(qs(roomName) + QStringLiteral(" is gone"));
    return nullptr;
  }
  auto* screen = new RoomScreen(window, state, *room, Attendance(), &window);
  // Read before slideOver puts the new screen on top, since closing has to return to the screen
  // that was showing until now.
  QWidget* covered = window.currentScreen();
  // With the screen itself as context, the connection ends when the screen is destroyed. The
  // covered screen is held as a bare pointer and must outlive this one.
  QObject::connect(screen, &RoomScreen::closed, screen, [screen, covered] { closeOver(screen, covered); });
  slideOver(window, screen, covered);
  return screen;
}

}  // namespace ordavo
