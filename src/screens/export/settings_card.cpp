/*
 * Builds the admin password field and the two stage lists, and keeps them in step with ExportState
 * in both directions. What the user types or picks is written to the state at once, and
 * showChoices copies the state back into the widgets. The card saves nothing itself: its buttons
 * call the two functions given to the constructor. The state is held by reference and must outlive
 * the card.
 */
#include "screens/export/settings_card.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "generated/l10n.h"
#include "generated/stages.h"
#include "screens/app/desk_state.h"
#include "widgets/busy_button.h"
#include "widgets/palette.h"
#include "widgets/ui_text.h"

namespace ordavo {

using namespace export_cards;

SettingsCard::SettingsCard(ExportState& state, std::function<void()> savePassword, std::function<void()> saveMove,
                           QWidget* parent)
    : ExportCard(QStringLiteral("settingsCard"), qs(S::current().settings()), parent), state_(state) {
  const S s = S::current();
  QVBoxLayout* column = this->column();

  password_ = new QLineEdit(this);
  password_->setObjectName(QStringLiteral("newAdminPassword"));
  password_->setAccessibleName(QStringLiteral("Admin Password"));
  password_->setPlaceholderText(QStringLiteral("Admin Password"));
  password_->setEchoMode(QLineEdit::Password);
  password_->setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid %1; border-radius: %2px; "
                                          "font-size: 17px; padding: 1px 12px; }")
                               .arg(kNavy.name())
                               .arg(kRadius));
  column->addWidget(password_);
  // Fires for changes made by code too, so clearing the field also empties the password in the
  // state.
  connect(password_, &QLineEdit::textChanged, this, [this](const QString& t) { state_.adminPassword = t; });
  // Return in the field and the Save button run the same function.
  connect(password_, &QLineEdit::returnPressed, this, [savePassword] { savePassword(); });
  auto* savePasswordButton = greenButton(QStringLiteral("saveAdminPassword"), qs(s.save()),
                                         QStringLiteral("Admin Password"), this);
  column->addWidget(savePasswordButton);
  connect(savePasswordButton, &QPushButton::clicked, this, [savePassword] { savePassword(); });

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setStyleSheet(QStringLiteral("color: %1;").arg(kBrand.name()));
  column->addWidget(divider);

  auto* fromRow = new QHBoxLayout;
  auto* from = label(QStringLiteral("From :"),
                     QStringLiteral("color: %1; font-weight: 700; font-size: 18px;").arg(kBrand.name()), this);
  moveFrom_ = list(QStringLiteral("moveFromStage"), QStringLiteral("From stage"), this);
  moveFrom_->setPlaceholderText(QStringLiteral("Select Stage"));
  from->setBuddy(moveFrom_);
  fromRow->addWidget(from);
  fromRow->addWidget(moveFrom_, 1);
  column->addLayout(fromRow);
  moveTo_ = list(QStringLiteral("moveToStage"), QStringLiteral("To stage"), this);
  moveTo_->setPlaceholderText(QStringLiteral("Select Stage"));
  column->addWidget(moveTo_);
  std::vector<std::pair<QString, QString>> stages;
  // The shown text doubles as the item's data, so the state holds display texts, and those are
  // what showChoices looks up.
  for (const Stage& st : kStages) stages.emplace_back(qs(st.displayText), qs(st.displayText));
  fill(moveFrom_, stages, state_.moveFromStage);
  fill(moveTo_, stages, state_.moveToStage);
  // activated is sent for a user's choice only, so setting the index in showChoices does not write
  // back to the state.
  connect(moveFrom_, &QComboBox::activated, this,
          [this] { state_.moveFromStage = moveFrom_->currentData().toString(); });
  connect(moveTo_, &QComboBox::activated, this, [this] { state_.moveToStage = moveTo_->currentData().toString(); });
  auto* saveMoveButton = greenButton(QStringLiteral("saveStageMove"), qs(s.save()), QStringLiteral("Move stage"), this);
  column->addWidget(saveMoveButton);
  connect(saveMoveButton, &QPushButton::clicked, this, [saveMove] { saveMove(); });
  column->addStretch(1);
}

void SettingsCard::showChoices() {
  // setText moves the cursor to the end and drops the selection, so it is skipped when the text
  // already matches.
  if (password_->text() != state_.adminPassword) password_->setText(state_.adminPassword);
  // findData gives -1 for a stage that is not in the list, and setting index -1 leaves nothing
  // chosen, so the placeholder shows.
  moveFrom_->setCurrentIndex(moveFrom_->findData(state_.moveFromStage));
  moveTo_->setCurrentIndex(moveTo_->findData(state_.moveToStage));
}

}  // namespace ordavo
