/*
 * Shows one ready-made text in a window-modal card that returns at once; the text wraps and can be
 * selected with the mouse.
 */
#include "screens/students/student_teachers_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

#include "screens/students/all_students_card.h"

namespace ordavo {

QDialog* openStudentTeachers(const QString& teachers, int screenWidth, QWidget* parent) {
  auto* dialog = new AllStudentsCard(QStringLiteral("Teachers"), QStringLiteral("teachersDialog"), parent);
  auto* label = dialog->textLabel(teachers, QStringLiteral("teachersDialogText"),
                                  QStringLiteral("color: black; font-size: 20px; padding: 4px 16px 12px 16px;"));
  label->setAccessibleName(QStringLiteral("Teachers"));
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  dialog->body()->addWidget(label, 1);
  dialog->setMinimumWidth(360);
  // The inner maximum keeps the upper limit from falling below the minimum width: 1024 gives 824,
  // while 500 would give 300 and is raised to 360.
  dialog->setMaximumWidth(qMax(360, screenWidth - 200));
  dialog->open();
  return dialog;
}

}  // namespace ordavo
