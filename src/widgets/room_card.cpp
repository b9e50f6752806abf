/*
 * Shows one room as a card and turns its buttons into calls on the room services, answering
 * through signals instead of touching the grid. The constructor fixes the name and the started
 * state, build() lays out the free or the running variant, and showRoom() then fills the labels.
 * The start dialog's slots share one copy of the stored room and pass each edit on as it is made.
 * Messages go out as failed or done, and changed asks for a new grid; nothing here uses the card
 * after emitting changed, since a listener may replace it.
 */
#include "widgets/room_card.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>
#include <memory>
#include <optional>

#include "classes/registry/management.h"
#include "classes/rooms/attendance.h"
#include "classes/rooms/rooms.h"
#include "classes/rooms/session_workbooks.h"
#include "generated/l10n.h"
#include "generated/stages.h"
#include "widgets/card_dialog.h"
#include "widgets/line_icons.h"
#include "widgets/palette.h"
#include "widgets/ui_text.h"

namespace ordavo {

namespace {

// The first arg call fills %1 to %3 in one go, which leaves %4 for the pixel size. The pressed
// rule stands after the hover rule because a pressed button is usually hovered as well, and of
// equally specific rules the last one wins.
QString buttonCss(const QColor& color, int pixels) {
  return QStringLiteral("QPushButton { background: %1; color: white; font-weight: bold; font-size: %4px; "
                        "border: none; border-radius: 10px; padding: 6px 14px; }"
                        "QPushButton:hover, QPushButton:focus { background: %2; }"
                        "QPushButton:pressed { background: %3; }")
      .arg(color.name(), color.darker(115).name(), color.darker(135).name())
      .arg(pixels);
}

QLabel* infoLine(const QString& objectName, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(objectName);
  label->setStyleSheet(QStringLiteral("QLabel { color: #212121; font-size: 17px; border: none; }"));
  return label;
}

// The text doubles as tooltip, so a line cut off by a narrow card can still be read in full.
void setLine(QLabel* label, const QString& text) {
  label->setText(text);
  label->setAccessibleName(text);
  label->setToolTip(text);
}

}  // namespace

// The start dialog's fields begin with what the room has stored; an empty share becomes "0", while
// an empty price stays empty. build() must run before showRoom(), which writes into the labels
// that build() creates.
RoomCard::RoomCard(const Room& room, QWidget* parent)
    : QFrame(parent),
      name_(room.name),
      started_(room.started),
      chosenTeacher_(room.teacher.name),
      chosenStage_(room.stage),
      fee_(qs(room.price)),
      share_(room.centerPercentage.empty() ? QStringLiteral("0") : qs(room.centerPercentage)) {
  setObjectName(QStringLiteral("roomCard ") + qs(room.name));
  setAccessibleName(qs(room.name));
  setAttribute(Qt::WA_StyledBackground);
  // Labels and the divider are QFrames too, so a plain QFrame rule would match them as well; the
  // property ties the border and radius to the card itself.
  setProperty("roomCard", true);
  setStyleSheet(QStringLiteral("QFrame[roomCard=\"true\"] { background: white; border: 2px solid %1; "
                               "border-radius: 18px; }")
                    .arg(kBrand.name()));
  // No drop shadow: blurring every card again each time a dialog closes
  // over the grid costs the desk more than the look is worth.
  build();
  showRoom(room);
}

// Compares before it writes, so a refusal leaves the card as it was. A card built for a free room
// gets false once the session has started, because it has no labels for the details. For a room
// that is still free it returns true with nothing to write. The dialog's kept choices are not
// refreshed here.
bool RoomCard::showRoom(const Room& room) {
  if (room.name != name_ || room.started != started_) return false;
  if (started_) {
    setLine(teacher_, QStringLiteral("Teacher: ") + qs(room.teacher.name));
    setLine(price_, QStringLiteral("Price: ") + qs(room.price));
    setLine(shareLine_, QStringLiteral("Center Percentage: ") + qs(room.centerPercentage));
    setLine(students_, qs(S::current().studentsCount()) + QStringLiteral(": ") + QString::number(room.attendance.size()));
  }
  return true;
}

// Runs once, from the constructor. The four detail labels are made only for a running room and
// stay null otherwise, so code that uses them must check started_ first, as showRoom() does.
void RoomCard::build() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 10, 14, 12);
  column->setSpacing(4);

  auto* top = new QHBoxLayout;
  auto* remove = new QPushButton(this);
  remove->setObjectName(QStringLiteral("deleteRoom"));
  remove->setAccessibleName(QStringLiteral("Delete ") + qs(name_));
  remove->setToolTip(QStringLiteral("Delete"));
  remove->setIcon(binIcon());
  remove->setIconSize(QSize(22, 22));
  remove->setFixedSize(40, 40);
  remove->setCursor(Qt::PointingHandCursor);
  remove->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 20px; }"
                                       "QPushButton:hover, QPushButton:focus { background: %2; }")
                            .arg(kRed.name(), kRed.darker(125).name()));
  connect(remove, &QPushButton::clicked, this, &RoomCard::remove);
  top->addWidget(remove);
  auto* name = new QLabel(qs(name_), this);
  name->setObjectName(QStringLiteral("roomName"));
  name->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 28px; font-weight: bold; border: none; }")
                          .arg(kBlue.name()));
  top->addWidget(name, 1);
  column->addLayout(top);

  if (started_) {
    teacher_ = infoLine(QStringLiteral("roomTeacher"), this);
    price_ = infoLine(QStringLiteral("roomPrice"), this);
    shareLine_ = infoLine(QStringLiteral("roomShare"), this);
    for (QLabel* line : {teacher_, price_, shareLine_}) column->addWidget(line);
  }
  // The stretch takes the spare height, which keeps the divider and the buttons at the bottom
  // however few lines stand above.
  column->addStretch(1);
  auto* divider = new QFrame(this);
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background: #e0e0e0; border: none;"));
  column->addWidget(divider);

  if (started_) {
    auto* row = new QHBoxLayout;
    students_ = new QLabel(this);
    students_->setObjectName(QStringLiteral("roomStudents"));
    students_->setStyleSheet(QStringLiteral("QLabel { color: #212121; font-size: 18px; font-weight: bold; border: none; }"));
    row->addWidget(students_, 1);
    auto* open = new QPushButton(this);
    open->setObjectName(QStringLiteral("openTable"));
    const QString openText = qs(S::current().openTable());
    open->setToolTip(openText);
    open->setAccessibleName(openText);
    open->setIcon(tableIcon());
    open->setIconSize(QSize(22, 22));
    open->setFixedSize(44, 36);
    open->setCursor(Qt::PointingHandCursor);
    open->setStyleSheet(buttonCss(kBrand, 16));
    connect(open, &QPushButton::clicked, this, [this] { emit openTable(qs(name_)); });
    row->addWidget(open);
    column->addLayout(row);
    auto* end = new QPushButton(QStringLiteral("End Session"), this);
    end->setObjectName(QStringLiteral("endSession"));
    end->setAccessibleName(end->text());
    end->setCursor(Qt::PointingHandCursor);
    end->setStyleSheet(buttonCss(kRed, 18));
    connect(end, &QPushButton::clicked, this, &RoomCard::endSession);
    column->addWidget(end);
  } else {
    auto* start = new QPushButton(QStringLiteral("Start Session"), this);
    start->setObjectName(QStringLiteral("startSession"));
    start->setAccessibleName(start->text());
    start->setCursor(Qt::PointingHandCursor);
    start->setStyleSheet(buttonCss(kBlue, 18));
    connect(start, &QPushButton::clicked, this, [this] { openStartDialog(); });
    column->addWidget(start);
  }
}

// Returns null when the room is no longer stored, after reporting it and asking for a new grid.
// Otherwise the dialog belongs to the window, not to the card; its slots have the card as context,
// so they are cut off if the card is deleted first.
QDialog* RoomCard::openStartDialog() {
  const S s = S::current();
  // The room as stored now; the dialog's changes go into it.
  auto room = std::make_shared<Room>();
  // The slots below hold this copy through the shared pointer, so it outlives this function and
  // each change builds on the ones before it.
  if (std::optional<Room> stored = storedRoom(name_)) {
    *room = std::move(*stored);
  } else {
    emit failed(qs(name_) + QStringLiteral(" is gone"));
    emit changed();
    return nullptr;
  }
  auto* dialog = new CardDialog(QStringLiteral("Start Session in ") + qs(name_),
                                QStringLiteral("startSessionDialog"), kBrand, window());
  QVBoxLayout* body = dialog->body();
  // Every change is stored with the room at once, Start or not; a failed
  // write is shown and the room stays as stored. The grid is drawn again
  // once the dialog has closed.
  auto store = [this](auto change) {
    try {
      change();
    } catch (const std::exception& e) {
      emit failed(QString::fromUtf8(e.what()));
    }
  };
  // finished comes after both accept and reject, so edits stored before a cancel reach the grid
  // too. No slot emits changed while the dialog is open, as a redraw then could delete the card
  // those slots work on.
  connect(dialog, &QDialog::finished, this, &RoomCard::changed);

  auto* lists = new QHBoxLayout;
  auto* teacher = new QComboBox(dialog);
  teacher->setObjectName(QStringLiteral("sessionTeacher"));
  teacher->setAccessibleName(qs(s.selectTeacher()));
  teacher->addItem(QStringLiteral("Select Teacher"), QString());
  // The teachers as stored now: one added since the grid was drawn is
  // offered, one deleted is not.
  for (const std::string& name : teacherNames()) teacher->addItem(qs(name), qs(name));
  // A teacher deleted since the last choice is not in the list: findData gives -1, the choice is
  // cleared, and qMax(0, -1) selects row 0, the placeholder. Without the clearing, Start would
  // still pass on a name the list no longer shows.
  if (teacher->findData(qs(chosenTeacher_)) < 0) chosenTeacher_.clear();
  teacher->setCurrentIndex(qMax(0, teacher->findData(qs(chosenTeacher_))));
  auto* stage = new QComboBox(dialog);
  stage->setObjectName(QStringLiteral("sessionStage"));
  stage->setAccessibleName(QStringLiteral("Grade"));
  stage->addItem(QStringLiteral("Select Grade"), QString());
  // The item shows text() but carries displayText as its data, and it is the data that is kept,
  // stored and searched for, so the shown wording can differ from the stored one.
  for (const Stage& st : kStages) stage->addItem(qs(st.text()), qs(st.displayText));
  stage->setCurrentIndex(qMax(0, stage->findData(qs(chosenStage_))));
  for (QComboBox* list : {teacher, stage}) {
    list->setMinimumHeight(44);
    list->setMinimumWidth(240);
    list->setStyleSheet(QStringLiteral("QComboBox { font-size: 18px; padding: 4px 10px; }"));
    lists->addWidget(list, 1);
  }
  body->addLayout(lists);
  auto* amounts = new QHBoxLayout;
  QLineEdit* fee = outlinedField(amounts, qs(s.price()), QStringLiteral("sessionFee"), dialog);
  QLineEdit* share = outlinedField(amounts, qs(s.centerPercentage()), QStringLiteral("sessionShare"), dialog);
  fee->setText(fee_);
  share->setText(share_);
  body->addLayout(amounts);
  auto* start = new QPushButton(QStringLiteral("Start"), dialog);
  start->setObjectName(QStringLiteral("startSessionButton"));
  start->setAccessibleName(start->text());
  start->setCursor(Qt::PointingHandCursor);
  start->setStyleSheet(buttonCss(kBlue, 20));
  start->setAutoDefault(false);  // Enter in a field starts once, through the field
  body->addWidget(start, 0, Qt::AlignRight);

  // activated and textEdited come only from the user, not from setCurrentIndex or setText, so
  // filling the dialog stores nothing. The choice is kept in the card before the write, so it
  // stays even if the write fails, and Start passes it on again.
  connect(teacher, &QComboBox::activated, this, [this, teacher, store, room] {
    chosenTeacher_ = teacher->currentData().toString().toStdString();
    store([this, room] { chooseTeacher(*room, chosenTeacher_); });
  });
  connect(stage, &QComboBox::activated, this, [this, stage, store, room] {
    chosenStage_ = stage->currentData().toString().toStdString();
    store([this, room] { chooseStage(*room, chosenStage_); });
  });
  // Runs at each keystroke: typing 150 passes on "1", "15" and "150" in turn.
  connect(fee, &QLineEdit::textEdited, this, [this, store, room](const QString& text) {
    fee_ = text;
    store([this, room] { setRoomPrice(*room, fee_.toStdString()); });
  });
  connect(share, &QLineEdit::textEdited, this, [this, store, room](const QString& text) {
    share_ = text;
    store([this, room] { setRoomShare(*room, share_.toStdString()); });
  });
  // Start passes the kept choices again along with the room. An exception or a value that is not a
  // number leaves the dialog open; the other outcomes close it, and accept() then leads to changed
  // through finished.
  auto pressStart = [this, dialog, room] {
    StartOutcome outcome;
    try {
      outcome = startSession(*room, chosenTeacher_, chosenStage_, fee_.toStdString(), share_.toStdString());
    } catch (const std::exception& e) {
      emit failed(QString::fromUtf8(e.what()));
      return;
    }
    if (outcome == StartOutcome::NotANumber) {
      emit failed(QString::fromLatin1(kEnterValidNumber));  // the dialog stays for a correction
      return;
    }
    // This outcome is reported, yet the dialog closes all the same.
    if (outcome == StartOutcome::CheckDetails) emit failed(QStringLiteral("Check Room Details"));
    dialog->accept();
  };
  connect(start, &QPushButton::clicked, this, pressStart);
  connect(fee, &QLineEdit::returnPressed, this, pressStart);
  connect(share, &QLineEdit::returnPressed, this, pressStart);
  dialog->resize(600, dialog->sizeHint().height());
  // open() does not wait for the dialog to close, so the caller gets the pointer while it is still
  // showing.
  dialog->open();
  teacher->setFocus();
  return dialog;
}

// Ends the session on the room as stored now, not as last drawn. The message goes out first and
// changed follows, after a reported failure as well as after a success, so the grid shows what is
// stored either way.
void RoomCard::endSession() {
  try {
    std::optional<Room> room = storedRoom(name_);
    if (!room) throw SessionError(name_ + " is gone");
    const SessionEnd end = Sessions().endSession(*room);
    if (end.kind == SessionEnd::Kind::Saved && !end.centerMissing.empty()) {
      // Booked and freed, yet the desk must know the center's file is not there.
      emit failed(qs(end.message + ". " + end.centerMissing));
    } else if (end.kind == SessionEnd::Kind::Saved) {
      // done is kept for a save with nothing missing; a save without the center's file goes out
      // through failed, with both texts joined.
      emit done(qs(end.message));
    } else {
      emit failed(qs(end.message));
    }
  } catch (const std::exception& e) {
    emit failed(QString::fromUtf8(e.what()));
  }
  emit changed();
}

// The click leads here directly, with no question asked first. Unlike endSession(), a failure
// returns before changed, so the card stays in the grid.
void RoomCard::remove() {
  try {
    deleteRoom(name_);
  } catch (const std::exception& e) {
    emit failed(QString::fromUtf8(e.what()));
    return;
  }
  emit changed();
}

}  // namespace ordavo
