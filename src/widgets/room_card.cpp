/*
 * Builds one room's card in its constructor, in one of two forms: a started room gets detail lines
 * and buttons to open its table and end the session, a free room gets a start button. build()
 * makes the widgets and showRoom() fills in the texts that can change, so build() has to run
 * first. The name and the started flag are copied at construction, and later showRoom() calls
 * compare against them to decide whether this card still fits the room. The buttons emit signals
 * that carry the stored name.
 */
#include "widgets/room_card.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "generated/l10n.h"
#include "widgets/line_icons.h"
#include "widgets/palette.h"
#include "widgets/ui_text.h"

namespace ordavo {

namespace {

// The label starts without text; showRoom() fills it through setLine().
QLabel* infoLine(const QString& objectName, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(objectName);
  label->setStyleSheet(QStringLiteral("QLabel { color: #212121; font-size: 17px; border: none; }"));
  return label;
}

// Sets all three together, so the accessible name and the tooltip still match the visible text
// after an update in place.
void setLine(QLabel* label, const QString& text) {
  label->setText(text);
  label->setAccessibleName(text);
  label->setToolTip(text);
}

}  // namespace

QString roomButtonCss(const QColor& color, int pixels) {
  return QStringLiteral("QPushButton { background: %1; color: white; font-weight: bold; font-size: %4px; "
                        "border: none; border-radius: 10px; padding: 6px 14px; }"
                        "QPushButton:hover, QPushButton:focus { background: %2; }"
                        "QPushButton:pressed { background: %3; }")
      .arg(color.name(), color.darker(115).name(), color.darker(135).name())
      .arg(pixels);
}

RoomCard::RoomCard(const Room& room, QWidget* parent) : QFrame(parent), name_(room.name), started_(room.started) {
  setObjectName(QStringLiteral("roomCard ") + qs(room.name));
  setAccessibleName(qs(room.name));
  setAttribute(Qt::WA_StyledBackground);
  // Labels and the divider are QFrames too, so the style below selects on this property to keep
  // the card's border and rounding off them. It is set first so that the selector already matches
  // when the style is applied.
  setProperty("roomCard", true);
  setStyleSheet(QStringLiteral("QFrame[roomCard=\"true\"] { background: white; border: 2px solid %1; "
                               "border-radius: 18px; }")
                    .arg(kBrand.name()));
  // No drop shadow: blurring every card again each time a dialog closes
  // over the grid costs the desk more than the look is worth.
  build();
  // Fills the labels build() has just made. The room is the one the card was built from, so the
  // call cannot return false here.
  showRoom(room);
}

bool RoomCard::showRoom(const Room& room) {
  // Tested before any label is touched: the labels exist only on a card built as started, so a
  // free card handed a started room returns false here instead of reaching null pointers.
  if (room.name != name_ || room.started != started_) return false;
  if (started_) {
    setLine(teacher_, QStringLiteral("Teacher: ") + qs(room.teacher.name));
    setLine(price_, QStringLiteral("Price: ") + qs(room.price));
    setLine(shareLine_, QStringLiteral("Center Percentage: ") + qs(room.centerPercentage));
    // The count is the number of attendance entries, so a room with 12 of them ends this line in
    // ": 12".
    setLine(students_, qs(S::current().studentsCount()) + QStringLiteral(": ") + QString::number(room.attendance.size()));
  }
  return true;
}

// Lays the card out from top to bottom using only name_ and started_. For a free room the four
// label pointers stay null.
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
  // The 20px radius in the style below is half of this side, which makes the button round; change
  // the two together.
  remove->setFixedSize(40, 40);
  remove->setCursor(Qt::PointingHandCursor);
  remove->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 20px; }"
                                       "QPushButton:hover, QPushButton:focus { background: %2; }")
                            .arg(kRed.name(), kRed.darker(125).name()));
  connect(remove, &QPushButton::clicked, this, [this] { emit deletePressed(qs(name_)); });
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
  // Takes up the spare height, so the divider and the buttons sit at the bottom with or without
  // the detail lines.
  column->addStretch(1);
  auto* divider = new QFrame(this);
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background: #e0e0e0; border: none;"));
  column->addWidget(divider);

  // A second started_ block, because the student count shares its row with the open button below
  // the divider.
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
    open->setStyleSheet(roomButtonCss(kBrand, 16));
    connect(open, &QPushButton::clicked, this, [this] { emit openTable(qs(name_)); });
    row->addWidget(open);
    column->addLayout(row);
    auto* end = new QPushButton(QStringLiteral("End Session"), this);
    end->setObjectName(QStringLiteral("endSession"));
    end->setAccessibleName(end->text());
    end->setCursor(Qt::PointingHandCursor);
    end->setStyleSheet(roomButtonCss(kRed, 18));
    connect(end, &QPushButton::clicked, this, [this] { emit endPressed(qs(name_)); });
    column->addWidget(end);
  } else {
    auto* start = new QPushButton(QStringLiteral("Start Session"), this);
    start->setObjectName(QStringLiteral("startSession"));
    start->setAccessibleName(start->text());
    start->setCursor(Qt::PointingHandCursor);
    start->setStyleSheet(roomButtonCss(kBlue, 18));
    connect(start, &QPushButton::clicked, this, [this] { emit startPressed(qs(name_)); });
    column->addWidget(start);
  }
}

}  // namespace ordavo
