#include "screens/teachers/add_teacher_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "classes/common/styles.h"
#include "classes/subjects/subjects.h"
#include "classes/teachers/teachers.h"
#include "generated/l10n.h"
#include "generated/stages.h"
#include "screens/app/desk_state.h"
#include "screens/app/follow_changes.h"
#include "screens/teachers/choice_tiles.h"
#include "screens/teachers/name_dialog.h"
#include "widgets/card_dialog.h"
#include "widgets/flow_layout.h"
#include "widgets/grade_card.h"
#include "widgets/selectable_card.h"
#include "widgets/subject_card.h"
#include "widgets/ui_text.h"

namespace ordavo {

using namespace name_dialog;

namespace {

QLabel* heading(const QString& text, double size, bool bold, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setStyleSheet(Styles().style(Qt::black, bold, size).css());
  return label;
}

}  // namespace

QDialog* openAddTeacherDialog(AppWindow& window, DeskState& state, QWidget* parent) {
  const S s = S::current();
  const DialogParts parts = dialogFrame(parent, QStringLiteral("addTeacherDialog"), qs(s.addTeacher()),
                                        QStringLiteral("addTeacher"), QSize(980, 760));
  QWidget* body = parts.content->parentWidget();
  QString& name = state.dialogs.teachername;
  QLineEdit* edit = nameField(parts.content, body, QStringLiteral("teacherName"), name);

  auto* subjectHeading = heading(qs(s.subject()), 22, false, body);
  auto* subjects = new QWidget(body);
  subjects->setObjectName(QStringLiteral("subjectTiles"));
  auto* subjectFlow = new FlowLayout(subjects, 12, 4);
  for (const std::string& subject : subjectNames()) subjectFlow->addWidget(subjectChoiceTile(qs(subject), subjects));

  auto* gradesHeading = heading(qs(s.grades()), 22, false, body);
  auto* grades = new QWidget(body);
  grades->setObjectName(QStringLiteral("gradeTiles"));
  // Three stages to a row in school order: the primary stages fill two
  // rows, the preparatory and the secondary one each.
  auto* gradeGrid = new QGridLayout(grades);
  gradeGrid->setContentsMargins(4, 4, 4, 4);
  gradeGrid->setSpacing(12);
  for (std::size_t i = 0; i < kStages.size(); ++i) {
    gradeGrid->addWidget(gradeChoiceTile(qs(kStages[i].text()), grades), static_cast<int>(i) / 3,
                         static_cast<int>(i) % 3);
  }
  // A tap on one tile can change how others of the same text look (a
  // subject listed twice): every tile asks its choice again.
  followChanges(parts.dialog, Change::Choices, [subjects, grades] {
    for (QWidget* tiles : {subjects, grades}) {
      for (SelectableCard* card : tiles->findChildren<SelectableCard*>()) card->showSelection();
    }
  });

  // The subjects and then the stages under the name; when the window is too
  // low for that, the stages take a column of their own beside the name and
  // the subjects, so every tile shows without scrolling.
  auto* columns = new QHBoxLayout;
  columns->setSpacing(24);
  auto* left = new QVBoxLayout;
  left->setSpacing(12);
  columns->addLayout(left, 1);
  parts.content->addLayout(columns);
  parts.content->addStretch(1);
  left->addWidget(subjectHeading);
  left->addWidget(subjects);
  const auto heightFor = [&](int width) {
    return subjectHeading->sizeHint().height() +
           subjectFlow->heightForWidth(width) + gradesHeading->sizeHint().height() + gradeGrid->sizeHint().height() +
           3 * 12;
  };
  // What the dialog holds besides the tiles: its border, title, name
  // field, "Add" and the spaces between them.
  parts.dialog->ensurePolished();
  const int chrome = parts.dialog->sizeHint().height() - parts.scroll->sizeHint().height() +
                     parts.content->contentsMargins().top() + parts.content->contentsMargins().bottom() +
                     edit->parentWidget()->parentWidget()->sizeHint().height() + 2 * parts.content->spacing();
  const int inner = parts.dialog->width() - 2 * 24 - 10 - 16;  // the frame's margins, border and scroll bar
  if (chrome + heightFor(inner) <= parts.dialog->height()) {
    left->addWidget(gradesHeading);
    left->addWidget(grades);
    left->addStretch(1);
  } else {
    // The name heads the subjects' column, so the stages start level with it.
    QWidget* nameBox = edit->parentWidget()->parentWidget();
    parts.content->removeWidget(nameBox);
    left->insertWidget(0, nameBox);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->setSpacing(12);
    right->addWidget(gradesHeading);
    right->addWidget(grades);
    right->addStretch(1);
    columns->addLayout(right, 2);
    const QSize room = parent->window()->size();
    parts.dialog->resize(std::max(parts.dialog->width(), std::min(1240, room.width() - 80)), parts.dialog->height());
  }

  return openWithAdd(window, parts, edit, [&name] { addTeacherFromChoices(u8(name)); });
}

}  // namespace ordavo
