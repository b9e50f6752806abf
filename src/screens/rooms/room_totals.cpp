/*
 * Builds a row of figures once and then only rewrites its texts. The constructor creates the
 * button and the framed labels and keeps the labels in member pointers, so it must have run in
 * full before showSession fills them. Each showSession call replaces all the texts from a room and
 * the walk over its attendances. Nothing is added up here: the figures arrive ready made. A press
 * on the button leaves as the marksPressed signal, so whoever owns the row decides what opens.
 */
#include "screens/rooms/room_totals.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "generated/l10n.h"
#include "widgets/palette.h"
#include "widgets/ui_text.h"

namespace ordavo {

namespace {

const QColor kTotalsGreen(0x43, 0xA0, 0x47);

// The style names the frame by its object name, so the border stays on the frame and isn't
// inherited by the labels placed inside it.
QFrame* block(QWidget* parent) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(QStringLiteral("roomBlock"));
  frame->setStyleSheet(QStringLiteral("#roomBlock { background: white; border: 2px solid %1; border-radius: 14px; }")
                           .arg(kIndigo.name()));
  return frame;
}

QLabel* blockText(const QString& objectName, int pixels, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(objectName);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: %2px; font-weight: bold; border: none; }")
                           .arg(kIndigo.name())
                           .arg(pixels));
  return label;
}

}  // namespace

RoomTotals::RoomTotals(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);

  auto* marks = new QPushButton(QStringLiteral("Marks Screen"), this);
  marks->setObjectName(QStringLiteral("openMarks"));
  marks->setAccessibleName(marks->text());
  marks->setCursor(Qt::PointingHandCursor);
  // A push button keeps its own height by default; expanding both ways lets it fill the row like
  // the blocks beside it.
  marks->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  marks->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; font-size: 22px; font-weight: bold; "
                                      "border: none; border-radius: 14px; padding: 8px; }"
                                      "QPushButton:hover, QPushButton:focus { background: %2; }")
                           .arg(kTotalsGreen.name(), kTotalsGreen.darker(120).name()));
  connect(marks, &QPushButton::clicked, this, &RoomTotals::marksPressed);
  // The stretch factors are 2 here and 3 for each of the four blocks, so the button gets about
  // 2/14 of the width.
  layout->addWidget(marks, 2);

  auto* counts = block(this);
  auto* grid = new QGridLayout(counts);
  grid->setContentsMargins(10, 6, 10, 6);
  grid->setVerticalSpacing(0);
  count_ = blockText(QStringLiteral("attendanceCount"), 18, counts);
  grid->addWidget(count_, 0, 0, 1, 2);
  // The total spans row 0, and the notes follow in pairs: i = 1 lands in row 1, column 1, and i =
  // 4 in row 3, column 0.
  for (int i = 0; i < 5; ++i) {
    noteCounts_[i] = blockText(QStringLiteral("noteCount %1").arg(i), 15, counts);
    grid->addWidget(noteCounts_[i], 1 + i / 2, i % 2);
  }
  layout->addWidget(counts, 3);

  // Each pair holds the address of a member pointer, so the loop sets the member itself when it
  // writes through it.
  for (auto [label, objectName] : {std::pair{&feeTotal_, QStringLiteral("feeTotal")},
                                   std::pair{&mrTotal_, QStringLiteral("mrTotal")},
                                   std::pair{&centerTotal_, QStringLiteral("centerTotal")}}) {
    auto* frame = block(this);
    auto* l = new QVBoxLayout(frame);
    l->setContentsMargins(8, 6, 8, 6);
    *label = blockText(objectName, 20, frame);
    l->addWidget(*label);
    layout->addWidget(frame, 3);
  }
  setFixedHeight(112);
}

// The attendance count and two of the totals come from the room, the fee total and note counts
// from the walk, so both arguments must describe the same session.
void RoomTotals::showSession(const Room& room, const SessionWalk& walk) {
  const S s = S::current();
  const QString total = qs(s.total());
  count_->setText(total + QStringLiteral(": ") + QString::number(room.attendance.size()));
  const auto& notes = specialNotes();
  // A note and its count are matched by position alone, so both lists need at least five entries
  // in the same order.
  for (int i = 0; i < 5; ++i) {
    noteCounts_[i]->setText(qs(notes[static_cast<std::size_t>(i)]) + QStringLiteral(": ") +
                            QString::number(walk.noteCounts[static_cast<std::size_t>(i)]));
  }
  feeTotal_->setText(total + QStringLiteral(" : ") + qs(walk.feeTotal) + QStringLiteral(" EGP"));
  mrTotal_->setText(qs(s.mr()) + QStringLiteral(" : ") + qs(room.mrTotal) + QStringLiteral(" EGP"));
  centerTotal_->setText(qs(s.center()) + QStringLiteral(" : ") + qs(room.centerTotal) + QStringLiteral(" EGP"));
  // Accessible names are copies of the text, so they are set after it on each call; otherwise a
  // screen reader would go on reading the old figures.
  for (QLabel* l : {count_, feeTotal_, mrTotal_, centerTotal_}) l->setAccessibleName(l->text());
  for (QLabel* l : noteCounts_) l->setAccessibleName(l->text());
}

}  // namespace ordavo
