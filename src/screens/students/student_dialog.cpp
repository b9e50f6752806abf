/*
 * Lays out four captioned values of one student side by side above a row of buttons, and connects
 * the buttons to the callbacks it is given. The row's texts are copied into labels while the
 * dialog is built, so the row is not needed after the call and later changes to it do not show.
 * The dialog does no storing, editing or printing itself. It opens window-modal and returns at
 * once, and the callbacks run later from the clicks.
 */
#include "screens/students/student_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "classes/students/student_rows.h"
#include "screens/students/all_students_card.h"
#include "screens/students/all_students_look.h"
#include "widgets/ui_text.h"

namespace ordavo {

using namespace all_students;

namespace {

// The height is fixed, so long values have to find room by wrapping within it.
constexpr int kDialogHeight = 300;

QString buttonCss(const QColor& color) {
  return QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 10px; "
                        "font-weight: bold; font-size: 16px; padding: 8px 22px; }"
                        "QPushButton:hover, QPushButton:focus { background: %2; }"
                        "QPushButton:pressed { background: %3; }")
      .arg(color.name(), color.darker(115).name(), color.darker(135).name());
}

}  // namespace

// `parent` must not be null, since it is the context object of the three button connections and
// connect() fails without one. The callbacks outlive this call, so they must not refer to locals
// of the caller.
QDialog* openStudentDialog(const StudentRow& row, int screenWidth, QWidget* parent, std::function<void()> remove,
                           std::function<void()> edit, std::function<void()> print) {
  auto* dialog = new AllStudentsCard(QStringLiteral("Student"), QStringLiteral("studentDialog"), parent);
  dialog->setFixedHeight(kDialogHeight);
  // Takes the screen width less 200, held between 760 and 1000: 800 gives 760, 1024 gives 824 and
  // 1920 gives 1000.
  dialog->setMinimumWidth(qMin(1000, qMax(760, screenWidth - 200)));

  const QString labelCss = QStringLiteral("color: %1; font-weight: bold; font-size: 30px;").arg(kIndigo.name());
  const QString valueCss = QStringLiteral("color: %1; font-size: 20px;").arg(kIndigo.name());
  // Only this dialog says "Unknown" for a missing parent phone; the table leaves its cell empty.
  const QString parentPhone = row.parent().empty() ? QStringLiteral("Unknown") : qs(row.parent());
  const std::pair<QString, QString> lines[] = {{QStringLiteral("Name"), qs(row.name())},
                                               {QStringLiteral("ID"), qs(row.id)},
                                               {QStringLiteral("Phone"), qs(row.phone())},
                                               {QStringLiteral("Parent Phone"), parentPhone}};
  // Runs parallel to `lines` and is read with the same index, so an entry added to one needs its
  // partner in the other. The names form the object names, such as "studentDialogLabelId" for a
  // caption and "studentDialogId" for its value.
  const QString names[] = {QStringLiteral("Name"), QStringLiteral("Id"), QStringLiteral("Phone"),
                           QStringLiteral("ParentPhone")};
  auto* spread = new QHBoxLayout;
  spread->setSpacing(24);
  int n = 0;
  for (const auto& [label, value] : lines) {
    auto* pair = new QVBoxLayout;
    pair->setSpacing(6);
    pair->addWidget(dialog->textLabel(label, QStringLiteral("studentDialogLabel") + names[n], labelCss));
    auto* v = dialog->textLabel(value, QStringLiteral("studentDialog") + names[n], valueCss);
    v->setAccessibleName(label);
    v->setWordWrap(true);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pair->addWidget(v);
    // Takes up the spare height below the value, so captions stay level at the top even when one
    // value wraps over more lines than the others.
    pair->addStretch(1);
    spread->addStretch(1);
    // Each column has stretch 4 and each of the five gaps 1, so spare width is shared in 21 parts,
    // four to a column.
    spread->addLayout(pair, 4);
    ++n;
  }
  spread->addStretch(1);
  dialog->body()->addLayout(spread, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* del = new QPushButton(kDelete, dialog);
  del->setObjectName(QStringLiteral("studentDialogDelete"));
  del->setAccessibleName(kDelete);
  del->setCursor(Qt::PointingHandCursor);
  del->setStyleSheet(buttonCss(kRed));
  auto* editButton = new QPushButton(kEdit, dialog);
  editButton->setObjectName(QStringLiteral("studentDialogEdit"));
  editButton->setAccessibleName(kEdit);
  editButton->setCursor(Qt::PointingHandCursor);
  editButton->setStyleSheet(buttonCss(kBlue));
  auto* printButton = new QPushButton(kPrintCard, dialog);
  printButton->setObjectName(QStringLiteral("studentDialogPrintCard"));
  printButton->setAccessibleName(kPrintCard);
  printButton->setCursor(Qt::PointingHandCursor);
  printButton->setStyleSheet(buttonCss(kIndigo));
  buttons->addWidget(del);
  buttons->addSpacing(16);
  buttons->addWidget(editButton);
  buttons->addSpacing(16);
  buttons->addWidget(printButton);
  buttons->addStretch(1);
  dialog->body()->addLayout(buttons);

  // The dialog stays open after a delete; an edit closes it first.
  QObject::connect(del, &QPushButton::clicked, parent, [remove = std::move(remove)] { remove(); });
  // An open window-modal dialog blocks its parent window, so it is closed before `edit` runs;
  // otherwise the user could not reach anything the edit shows there.
  QObject::connect(editButton, &QPushButton::clicked, parent, [dialog, edit = std::move(edit)] {
    dialog->close();
    edit();
  });
  QObject::connect(printButton, &QPushButton::clicked, parent, [print = std::move(print)] { print(); });
  dialog->open();
  // Given after the buttons exist and the dialog is open, so the keyboard starts on Edit and not
  // on Delete, which comes first in the row.
  editButton->setFocus();
  return dialog;
}

}  // namespace ordavo
