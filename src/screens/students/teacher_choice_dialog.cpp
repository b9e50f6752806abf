/*
 * Builds the dialog in which a teacher is picked for the student being registered. The offered
 * teachers are read once for the registration's stage and laid out as wrapping tiles in a scroll
 * area. A tile stores its choice itself when tapped, so closing has nothing left to save, and the
 * tiles look up their state again when the choices change. The window is sized, cut to the card's
 * shape and then opened, in that order.
 */
#include "screens/students/teacher_choice_dialog.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "classes/common/styles.h"
#include "classes/students/registration.h"
#include "generated/l10n.h"
#include "screens/app/desk_state.h"
#include "screens/app/follow_changes.h"
#include "screens/students/registration_look.h"
#include "screens/teachers/choice_tiles.h"
#include "widgets/flow_layout.h"
#include "widgets/palette.h"
#include "widgets/teacher_card.h"
#include "widgets/ui_text.h"

namespace ordavo {

// Nothing here keeps a reference to `registration` after returning. The returned pointer is good
// only until the dialog closes, because closing deletes it.
QDialog* openTeacherChoice(const RegistrationState& registration, const QSize& room, QWidget* parent) {
  auto* dialog = new QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint);
  dialog->setObjectName(QStringLiteral("teacherDialog"));
  dialog->setAccessibleName(qs(S::current().selectTeacher()));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* outer = new QVBoxLayout(dialog);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* frame = new QFrame(dialog);
  frame->setObjectName(QStringLiteral("teacherDialogFrame"));
  frame->setStyleSheet(QStringLiteral(
                           "#teacherDialogFrame { background: white; border: 2px solid %1; border-radius: 18px; }")
                           .arg(kBrand.name()));
  outer->addWidget(frame);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(16, 12, 16, 16);

  auto* head = new QHBoxLayout;
  auto* title = new QLabel(qs(S::current().selectTeacher()), frame);
  title->setStyleSheet(Styles().style(kBrand, true, 22).css());
  head->addWidget(title);
  head->addStretch(1);
  auto* close = new QToolButton(frame);
  close->setObjectName(QStringLiteral("closeTeacherDialog"));
  close->setAccessibleName(QStringLiteral("Close"));
  close->setIcon(QIcon(formIcon(FormIcon::Clear, kBrand, 24)));
  close->setIconSize(QSize(24, 24));
  close->setAutoRaise(true);
  close->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
  // Accepting is enough to close: the choices were stored as the tiles were tapped, and no result
  // is read here.
  QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::accept);
  head->addWidget(close);
  column->addLayout(head);

  auto* scroll = new QScrollArea(frame);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: white; }"));
  // Made without a parent because setWidget below hands it to the scroll area, which then owns it.
  // Its layout is set before that call, as QScrollArea needs.
  auto* tiles = new QWidget;
  tiles->setObjectName(QStringLiteral("teacherTiles"));
  auto* flow = new FlowLayout(tiles, 14, 12);
  // A snapshot of the teachers for this stage: a later change of stage or teachers doesn't alter
  // the tiles of an open dialog.
  for (const Teacher& t : teachersOffered(registration.teachersFromDB, u8(registration.stdStage))) {
    auto* tile = teacherChoiceTile(t, tiles);
    tile->setMinimumSize(160, 64);
    flow->addWidget(tile);
  }
  scroll->setWidget(tiles);
  followChanges(dialog, Change::Choices, [tiles] {
    for (TeacherCard* tile : tiles->findChildren<TeacherCard*>()) tile->showSelection();
  });
  column->addWidget(scroll, 1);

  // The window itself is cut to the rounded card, so no corners show
  // without a compositor.
  dialog->resize(std::min(760, room.width() - 80), std::min(460, room.height() - 80));
  // The mask uses the size just set, so resizing has to come first; a 1000 by 500 room gives
  // min(760, 920) by min(460, 420), that is 760 by 420. The radius of 18 repeats the one in the
  // frame's style sheet, and the two must stay equal.
  QPainterPath rounded;
  rounded.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(dialog->size())), 18, 18);
  dialog->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
  dialog->open();
  return dialog;
}

}  // namespace ordavo
