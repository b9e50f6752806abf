#include "screens/teachers/registry_dialogs.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>
#include <functional>

#include "classes/common/styles.h"
#include "classes/subjects/subjects.h"
#include "classes/teachers/teachers.h"
#include "generated/l10n.h"
#include "generated/stages.h"
#include "screens/app/app_window.h"
#include "screens/app/desk_state.h"
#include "screens/app/follow_changes.h"
#include "screens/students/registration_look.h"
#include "screens/teachers/choice_tiles.h"
#include "widgets/card_dialog.h"
#include "widgets/flow_layout.h"
#include "widgets/grade_card.h"
#include "widgets/icon_picture.h"
#include "widgets/outlined_box.h"
#include "widgets/palette.h"
#include "widgets/selectable_card.h"
#include "widgets/subject_card.h"
#include "widgets/ui_text.h"

namespace ordavo {

namespace {

QPixmap crossIcon(const QColor& disc, const QColor& cross, int size) {
  return iconPicture(size, [&](QPainter& p) {
    p.scale(size / 24.0, size / 24.0);
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(QPointF(12, 12), 10, 10);
    p.setPen(QPen(cross, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
    p.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
  });
}

// The name field: briefcase, the text (kept in `text`), a clear button.
QLineEdit* nameField(QVBoxLayout* column, QWidget* parent, const QString& objectName,
                     QString& text) {
  const QString label = qs(S::current().name());
  auto* box = new OutlinedBox(label, parent);
  QHBoxLayout* row = box->row();
  auto* icon = new QLabel(box->frame());
  icon->setObjectName(QStringLiteral("leadingIcon"));
  icon->setPixmap(formIcon(FormIcon::Briefcase, kGrey));
  row->addWidget(icon);
  auto* edit = new QLineEdit(text, box->frame());
  edit->setObjectName(objectName);
  edit->setAccessibleName(label);
  edit->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; font-size: 18px; }"));
  row->addWidget(edit, 1);
  auto* clear = new QToolButton(box->frame());
  clear->setObjectName(QStringLiteral("clear ") + objectName);
  clear->setAccessibleName(QStringLiteral("Clear name"));
  clear->setIcon(QIcon(crossIcon(kLightGrey, Qt::white, 20)));
  clear->setIconSize(QSize(20, 20));
  clear->setAutoRaise(true);
  clear->setCursor(Qt::PointingHandCursor);
  clear->setFocusPolicy(Qt::NoFocus);  // Tab goes from field to field
  clear->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
  row->addWidget(clear);
  QObject::connect(clear, &QToolButton::clicked, edit, &QLineEdit::clear);
  QObject::connect(edit, &QLineEdit::textChanged, edit, [&text](const QString& t) { text = t; });
  column->addWidget(box);
  return edit;
}

QLabel* heading(const QString& text, double size, bool bold, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setStyleSheet(Styles().style(Qt::black, bold, size).css());
  return label;
}

const QString kThinScrollBar = QStringLiteral(
    "QScrollBar:vertical { width: 8px; background: transparent; margin: 0; }"
    "QScrollBar::handle:vertical { background: #c5cae9; border-radius: 4px; min-height: 24px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }");

struct DialogParts {
  CardDialog* dialog;
  QScrollArea* scroll;
  QVBoxLayout* content;  // the scrolling part
  QPushButton* add;
};

// The card both dialogs share: a thick indigo border, the title large and
// black at the start of its row, a white cross in an indigo disc to close,
// which Tab reaches too.
CardLook registryCardLook() {
  CardLook look;
  look.borderWidth = 5;
  look.padding = QMargins(24, 18, 24, 18);
  look.spacing = 12;
  look.bodyMargins = QMargins();
  look.titleCss = Styles().style(Qt::black, true, 30).css();
  look.titleAtRowStart = true;
  look.closeIcon = crossIcon(kIndigo, Qt::white, 26);
  look.closeAlignment = {};
  look.frameName = QStringLiteral("registryDialogFrame");
  look.titleName = QStringLiteral("dialogTitle");
  look.closeName = QStringLiteral("closeDialog");
  look.closeInTabOrder = true;
  look.closeToolTip = false;
  return look;
}

// The card with scrolling content and "Add" at the bottom right.
DialogParts dialogFrame(QWidget* parent, const QString& objectName, const QString& title,
                        const QString& addName, QSize size) {
  auto* dialog = new CardDialog(title, objectName, kIndigo, parent, registryCardLook());
  QVBoxLayout* column = dialog->body();
  QWidget* frame = column->parentWidget();

  auto* scroll = new QScrollArea(frame);
  scroll->setObjectName(QStringLiteral("dialogScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: white; }") +
                        kThinScrollBar);
  auto* body = new QWidget;
  auto* content = new QVBoxLayout(body);
  content->setContentsMargins(4, 4, 12, 12);
  content->setSpacing(12);
  scroll->setWidget(body);
  column->addWidget(scroll, 1);

  auto* add = new QPushButton(qs(S::current().add()), frame);
  add->setObjectName(addName);
  add->setAccessibleName(add->text());
  add->setCursor(Qt::PointingHandCursor);
  add->setStyleSheet(Styles().buttonStyle(Qt::white, kLightBlue, 10, kIndigo) +
                     QStringLiteral("QPushButton { color: %1; font-weight: 700; font-size: 22px; }")
                         .arg(kIndigo.name()));
  column->addWidget(add, 0, Qt::AlignRight | Qt::AlignAbsolute);

  const QSize room = parent->window()->size();
  dialog->resize(std::min(size.width(), room.width() - 80), std::min(size.height(), room.height() - 40));
  return {dialog, scroll, content, add};
}

// Opens a dialog whose "Add" runs `add`: on success the name field is
// emptied and the dialog closes; a failure shows in red.
QDialog* openWithAdd(AppWindow& window, const DialogParts& parts, QLineEdit* edit, std::function<void()> add) {
  QDialog* dialog = parts.dialog;
  QObject::connect(parts.add, &QPushButton::clicked, dialog, [&window, edit, dialog, add] {
    try {
      add();
    } catch (const std::exception& e) {
      window.showFailure(QString::fromUtf8(e.what()));
      return;
    }
    edit->clear();
    dialog->accept();
  });
  dialog->open();
  edit->setFocus();
  return dialog;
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

QDialog* openAddSubjectDialog(AppWindow& window, DeskState& state, QWidget* parent) {
  const DialogParts parts = dialogFrame(parent, QStringLiteral("addSubjectDialog"),
                                        QStringLiteral("Add Subject"), QStringLiteral("addSubject"),
                                        QSize(620, 300));
  QString& name = state.dialogs.subjectname;
  QLineEdit* edit = nameField(parts.content, parts.content->parentWidget(), QStringLiteral("subjectName"), name);
  parts.content->addStretch(1);

  return openWithAdd(window, parts, edit, [&name] { addSubject(u8(name)); });
}

}  // namespace ordavo
