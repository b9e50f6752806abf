/*
 * Builds a small window-modal question with two buttons and returns while it is still open. The
 * answer arrives later through the clicked signals: one button runs the caller's `save` and
 * accepts, the other only rejects.
 */
#include "screens/students/already_exists_dialog.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "classes/common/styles.h"
#include "screens/students/registration_look.h"
#include "widgets/palette.h"

namespace ordavo {

// Since the call returns before the user answers, `save` must not refer to locals of the caller,
// and it must hold a function, because an empty one throws when called. The returned pointer is
// valid only until the dialog closes, as WA_DeleteOnClose then deletes it.
QDialog* askAlreadyExists(const QString& studentName, QWidget* parent, std::function<void()> save) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(QStringLiteral("alreadyExistsDialog"));
  const QString title = studentName + QStringLiteral(" Already Exists");
  dialog->setWindowTitle(title);
  dialog->setAccessibleName(title);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 20, 24, 20);
  column->setSpacing(12);
  auto* heading = new QLabel(title, dialog);
  heading->setObjectName(QStringLiteral("alreadyExistsTitle"));
  heading->setStyleSheet(Styles().style(kBrand, true, 22).css());
  heading->setAlignment(Qt::AlignCenter);
  column->addWidget(heading);

  auto* saveButton = new QPushButton(QStringLiteral("Save With This Data"), dialog);
  saveButton->setObjectName(QStringLiteral("saveWithThisData"));
  saveButton->setAccessibleName(saveButton->text());
  saveButton->setStyleSheet(formButtonCss(kBrand, 18));
  column->addWidget(saveButton);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
  cancel->setObjectName(QStringLiteral("cancelAlreadyExists"));
  cancel->setAccessibleName(cancel->text());
  cancel->setStyleSheet(formButtonCss(kGrey, 18));
  column->addWidget(cancel);

  // `save` is moved into the connection and lives as long as it does. It runs while the dialog is
  // still open; accept() comes last because it also sets off the deletion.
  QObject::connect(saveButton, &QPushButton::clicked, dialog, [dialog, save = std::move(save)] {
    save();
    dialog->accept();
  });
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  dialog->open();
  return dialog;
}

}  // namespace ordavo
