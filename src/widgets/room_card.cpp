#include "widgets/room_card.h"

#include <QComboBox>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "classes/attendance.h"
#include "classes/rooms.h"
#include "classes/session_workbooks.h"
#include "generated/l10n.h"
#include "generated/stages.h"
#include "widgets/card_dialog.h"
#include "widgets/line_icons.h"

namespace ordavo {

namespace {

const QColor kBrand = QColor::fromRgba(0xFF3F38A2);
const QColor kBlue(0x21, 0x96, 0xF3);
const QColor kRed(0xF4, 0x43, 0x36);
const QColor kGreen(0x2E, 0x7D, 0x32);

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QString buttonCss(const QColor& color, int pixels) {
  return QStringLiteral("QPushButton { background: %1; color: white; font-weight: bold; font-size: %4px; "
                        "border: none; border-radius: 10px; padding: 6px 14px; }"
                        "QPushButton:hover, QPushButton:focus { background: %2; }"
                        "QPushButton:pressed { background: %3; }")
      .arg(color.name(), color.darker(115).name(), color.darker(135).name())
      .arg(pixels);
}

QLabel* infoLine(const QString& caption, const QString& value, const QString& objectName, QWidget* parent) {
  auto* label = new QLabel(caption + value, parent);
  label->setObjectName(objectName);
  label->setAccessibleName(caption + value);
  label->setStyleSheet(QStringLiteral("QLabel { color: #212121; font-size: 17px; border: none; }"));
  label->setToolTip(value);
  return label;
}

}  // namespace

RoomCard::RoomCard(const Room& room, std::vector<std::string> teachers, QWidget* parent)
    : QFrame(parent),
      room_(room),
      teachers_(std::move(teachers)),
      chosenTeacher_(room.teacher.name),
      chosenStage_(room.stage),
      fee_(qs(room.price)),
      share_(room.centerPercentage.empty() ? QStringLiteral("0") : qs(room.centerPercentage)) {
  setObjectName(QStringLiteral("roomCard ") + qs(room.name));
  setAccessibleName(qs(room.name));
  setAttribute(Qt::WA_StyledBackground);
  setProperty("roomCard", true);
  setStyleSheet(QStringLiteral("QFrame[roomCard=\"true\"] { background: white; border: 2px solid %1; "
                               "border-radius: 18px; }")
                    .arg(kBrand.name()));
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(10);
  shadow->setOffset(0, 3);
  shadow->setColor(QColor(0, 0, 0, 60));
  setGraphicsEffect(shadow);
  build();
}

void RoomCard::build() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 10, 14, 12);
  column->setSpacing(4);

  auto* top = new QHBoxLayout;
  auto* remove = new QPushButton(this);
  remove->setObjectName(QStringLiteral("deleteRoom"));
  remove->setAccessibleName(QStringLiteral("Delete ") + qs(room_.name));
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
  auto* name = new QLabel(qs(room_.name), this);
  name->setObjectName(QStringLiteral("roomName"));
  name->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 28px; font-weight: bold; border: none; }")
                          .arg(kBlue.name()));
  top->addWidget(name, 1);
  column->addLayout(top);

  if (room_.started) {
    column->addWidget(infoLine(QStringLiteral("Teacher: "), qs(room_.teacher.name), QStringLiteral("roomTeacher"), this));
    column->addWidget(infoLine(QStringLiteral("Price: "), qs(room_.price), QStringLiteral("roomPrice"), this));
    column->addWidget(infoLine(QStringLiteral("Center Percentage: "), qs(room_.centerPercentage),
                               QStringLiteral("roomShare"), this));
  }
  column->addStretch(1);
  auto* divider = new QFrame(this);
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background: #e0e0e0; border: none;"));
  column->addWidget(divider);

  if (room_.started) {
    auto* row = new QHBoxLayout;
    const QString count = qs(S::current().studentsCount()) + QStringLiteral(": ") +
                          QString::number(room_.attendance.size());
    auto* students = new QLabel(count, this);
    students->setObjectName(QStringLiteral("roomStudents"));
    students->setAccessibleName(count);
    students->setStyleSheet(QStringLiteral("QLabel { color: #212121; font-size: 18px; font-weight: bold; border: none; }"));
    row->addWidget(students, 1);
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
    connect(open, &QPushButton::clicked, this, [this] { emit openTable(qs(room_.name)); });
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

QDialog* RoomCard::openStartDialog() {
  const S s = S::current();
  auto* dialog = new CardDialog(QStringLiteral("Start Session in ") + qs(room_.name),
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
  connect(dialog, &QDialog::finished, this, &RoomCard::changed);

  auto* lists = new QHBoxLayout;
  auto* teacher = new QComboBox(dialog);
  teacher->setObjectName(QStringLiteral("sessionTeacher"));
  teacher->setAccessibleName(qs(s.selectTeacher()));
  teacher->addItem(QStringLiteral("Select Teacher"), QString());
  for (const std::string& name : teachers_) teacher->addItem(qs(name), qs(name));
  teacher->setCurrentIndex(qMax(0, teacher->findData(qs(chosenTeacher_))));
  auto* stage = new QComboBox(dialog);
  stage->setObjectName(QStringLiteral("sessionStage"));
  stage->setAccessibleName(QStringLiteral("Grade"));
  stage->addItem(QStringLiteral("Select Grade"), QString());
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

  connect(teacher, &QComboBox::activated, this, [this, teacher, store] {
    chosenTeacher_ = teacher->currentData().toString().toStdString();
    store([this] { chooseTeacher(room_, chosenTeacher_); });
  });
  connect(stage, &QComboBox::activated, this, [this, stage, store] {
    chosenStage_ = stage->currentData().toString().toStdString();
    store([this] { chooseStage(room_, chosenStage_); });
  });
  connect(fee, &QLineEdit::textEdited, this, [this, store](const QString& text) {
    fee_ = text;
    store([this] { setRoomPrice(room_, fee_.toStdString()); });
  });
  connect(share, &QLineEdit::textEdited, this, [this, store](const QString& text) {
    share_ = text;
    store([this] { setRoomShare(room_, share_.toStdString()); });
  });
  auto pressStart = [this, dialog] {
    StartOutcome outcome;
    try {
      outcome = startSession(room_, chosenTeacher_, chosenStage_, fee_.toStdString(), share_.toStdString());
    } catch (const std::exception& e) {
      emit failed(QString::fromUtf8(e.what()));
      return;
    }
    if (outcome == StartOutcome::NotANumber) {
      emit failed(QString::fromLatin1(kEnterValidNumber));  // the dialog stays for a correction
      return;
    }
    if (outcome == StartOutcome::CheckDetails) emit failed(QStringLiteral("Check Room Details"));
    dialog->accept();
  };
  connect(start, &QPushButton::clicked, this, pressStart);
  connect(fee, &QLineEdit::returnPressed, this, pressStart);
  connect(share, &QLineEdit::returnPressed, this, pressStart);
  dialog->resize(600, dialog->sizeHint().height());
  dialog->open();
  teacher->setFocus();
  return dialog;
}

void RoomCard::endSession() {
  try {
    const SessionEnd end = Sessions().endSession(room_);
    if (end.kind == SessionEnd::Kind::Saved) {
      emit done(qs(end.message));
    } else {
      emit failed(qs(end.message));
    }
  } catch (const std::exception& e) {
    emit failed(QString::fromUtf8(e.what()));
  }
  emit changed();
}

void RoomCard::remove() {
  try {
    deleteRoom(room_.name);
  } catch (const std::exception& e) {
    emit failed(QString::fromUtf8(e.what()));
    return;
  }
  emit changed();
}

}  // namespace ordavo
