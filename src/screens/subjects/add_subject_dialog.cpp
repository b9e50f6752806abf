/*
 * Puts the shared name dialog together for a new subject: frame, name field, then the "Add"
 * handler that passes the name to addSubject.
 */
#include "screens/subjects/add_subject_dialog.h"

#include <QVBoxLayout>

#include "classes/subjects/subjects.h"
#include "screens/app/desk_state.h"
#include "screens/teachers/name_dialog.h"
#include "widgets/card_dialog.h"
#include "widgets/ui_text.h"

namespace ordavo {

using namespace name_dialog;

QDialog* openAddSubjectDialog(AppWindow& window, DeskState& state, QWidget* parent) {
  const DialogParts parts = dialogFrame(parent, QStringLiteral("addSubjectDialog"),
                                        QStringLiteral("Add Subject"), QStringLiteral("addSubject"),
                                        QSize(620, 300));
  // A reference into the desk state, written on each edit and read by "Add", so `state` has to
  // outlive the dialog.
  QString& name = state.dialogs.subjectname;
  QLineEdit* edit = nameField(parts.content, parts.content->parentWidget(), QStringLiteral("subjectName"), name);
  parts.content->addStretch(1);

  return openWithAdd(window, parts, edit, [&name] { addSubject(u8(name)); });
}

}  // namespace ordavo
