/*
 * Registers a new student or corrects a stored one from a single form. The desk state's
 * registration is the source of truth: typing and choices are written to it at once, and showForm
 * copies it back into the widgets, so code that changes the state calls showForm afterwards.
 * Activating builds a student from the state, checks for a refusal, may ask about an existing
 * student, and then saves. The layout is fitted to the page's height again whenever it is resized,
 * shown or refilled.
 */
#include "screens/students/add_student_page.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

#include "classes/common/styles.h"
#include "classes/registry/management.h"
#include "classes/students/registration.h"
#include "generated/l10n.h"
#include "screens/app/app_window.h"
#include "screens/app/desk_state.h"
#include "screens/students/already_exists_dialog.h"
#include "screens/students/print_cards_dialog.h"
#include "screens/students/registration_look.h"
#include "screens/students/stage_choice.h"
#include "screens/students/teacher_choice_dialog.h"
#include "widgets/logo.h"
#include "widgets/outlined_field.h"
#include "widgets/palette.h"
#include "widgets/ui_text.h"

namespace ordavo {

AddStudentPage::AddStudentPage(AppWindow& window, DeskState& state, QWidget* parent)
    : Page(window, state, parent) {
  auto* column = new QVBoxLayout(this);
  // With no margins and no frame the scroll area is as high as the page, which is why fitForm can
  // compare the form with the page's own height.
  column->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("registrationScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  form_ = buildForm();
  scroll->setWidget(form_);
  column->addWidget(scroll);

  // "Show All" floats at the bottom right over the form.
  showAll_ = new QPushButton(qs(S::current().showAll()), this);
  showAll_->setObjectName(QStringLiteral("showAll"));
  showAll_->setAccessibleName(showAll_->text());
  showAll_->setIcon(QIcon(formIcon(FormIcon::Eye, Qt::white)));
  showAll_->setIconSize(QSize(26, 26));
  showAll_->setCursor(Qt::PointingHandCursor);
  showAll_->setStyleSheet(formButtonCss(kIndigo, 25));
  showAll_->adjustSize();
  connect(showAll_, &QPushButton::clicked, this, [this] { window_.openAllStudents(); });
  // Comes last because it uses the widgets made above, "Show All" among them.
  showForm();
}

QWidget* AddStudentPage::buildForm() {
  // Made without a parent; the scroll area takes ownership when the constructor hands it over with
  // setWidget.
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("registrationForm"));
  content->setAttribute(Qt::WA_StyledBackground);
  content->setStyleSheet(QStringLiteral("#registrationForm { background: white; }"));
  // The form fits a 1366x768 desk screen without scrolling; "Show All"
  // floats beside it at the bottom, clear of the form's column.
  auto* outer = new QHBoxLayout(content);
  outer->setContentsMargins(24, 12, 24, 16);
  auto* form = new QVBoxLayout;
  form->setSpacing(8);
  auto* holder = new QWidget(content);
  holder->setLayout(form);
  holder->setMaximumWidth(720);
  // Kept for fitForm, which measures this column.
  holder_ = holder;
  outer->addWidget(holder);
  const S s = S::current();

  // Logo and title.
  auto* titleRow = new QHBoxLayout;
  auto* logo = new QLabel(holder);
  logo->setObjectName(QStringLiteral("registrationLogo"));
  logo->setAccessibleName(QStringLiteral("Logo"));
  const QPixmap picture = logoPicture();
  if (!picture.isNull()) logo->setPixmap(picture.scaledToHeight(56, Qt::SmoothTransformation));
  titleRow->addWidget(logo);
  auto* title = new QLabel(qs(s.registerNewStudent()), holder);
  title->setObjectName(QStringLiteral("registrationTitle"));
  title->setStyleSheet(Styles().style(kBrand, true, 30).css());
  titleRow->addWidget(title);
  titleRow->addStretch(1);
  form->addLayout(titleRow);

  // While a stored student is being corrected: whose record this is, and
  // the way back to a new registration.
  editBanner_ = new QFrame(holder);
  editBanner_->setObjectName(QStringLiteral("editBanner"));
  editBanner_->setStyleSheet(QStringLiteral("#editBanner { background: #fff3e0; border: 1px solid #ef6c00; "
                                            "border-radius: 8px; }"));
  auto* bannerRow = new QHBoxLayout(editBanner_);
  bannerRow->setContentsMargins(12, 4, 8, 4);
  editLabel_ = new QLabel(editBanner_);
  editLabel_->setObjectName(QStringLiteral("editLabel"));
  editLabel_->setStyleSheet(QStringLiteral("color: #e65100; font-size: 16px; font-weight: 700;"));
  bannerRow->addWidget(editLabel_, 1);
  auto* newStudent = new QPushButton(QStringLiteral("New Student"), editBanner_);
  newStudent->setObjectName(QStringLiteral("leaveEdit"));
  newStudent->setAccessibleName(newStudent->text());
  newStudent->setCursor(Qt::PointingHandCursor);
  newStudent->setStyleSheet(formButtonCss(QColor(0xef, 0x6c, 0x00), 15));
  bannerRow->addWidget(newStudent);
  connect(newStudent, &QPushButton::clicked, this, &AddStudentPage::leaveEdit);
  form->addWidget(editBanner_);

  // The five outlined fields, then stage and branch, placed by fitForm.
  fieldGrid_ = new QGridLayout;
  fieldGrid_->setHorizontalSpacing(16);
  fieldGrid_->setVerticalSpacing(8);
  form->addLayout(fieldGrid_);
  // A reference, not a copy: addField binds each text of it to its input, so a copy would be gone
  // once this function returns.
  RegistrationState& r = state_.registration;
  addField(holder, QStringLiteral("studentName"), qs(s.studentName()), FormIcon::Person, r.stdName);
  addField(holder, QStringLiteral("studentPhone"), qs(s.studentPhone()), FormIcon::Phone, r.stdPhone);
  addField(holder, QStringLiteral("parentPhone"), qs(s.parentPhone()), FormIcon::Phone, r.stdParrentPhone);
  addField(holder, QStringLiteral("parentJob"), qs(s.parentJob()), FormIcon::Briefcase, r.stdParrentJob);
  addField(holder, QStringLiteral("school"), qs(s.school()), FormIcon::School, r.school);

  // Stage and, when the stage has branches, the branch.
  const StageChoice choice = makeStageChoice(holder);
  stage_ = choice.stage;
  branch_ = choice.branch;
  // The stage row joins the cells after the five inputs, so it is laid out with them as the sixth.
  // The order of the calls above is the order on screen.
  fieldCells_.append(choice.row);
  placeFields(1);
  // `activated` fires when the user picks an item, not when code changes the list. With
  // `currentIndexChanged`, refilling the lists in showForm could call these handlers again.
  connect(stage_, &QComboBox::activated, this, &AddStudentPage::chooseStage);
  connect(branch_, &QComboBox::activated, this, &AddStudentPage::chooseBranch);

  auto* divider = new QFrame(holder);
  divider->setFrameShape(QFrame::HLine);
  divider->setStyleSheet(QStringLiteral("color: #d0d0d0;"));
  form->addWidget(divider);

  // "Select Teacher", the card id and "Activate" share the last row, in the
  // order the desk uses them.
  auto* actions = new QHBoxLayout;
  actions->setSpacing(16);
  actions->addStretch(1);
  auto* selectTeacher = new QPushButton(qs(s.selectTeacher()), holder);
  selectTeacher->setObjectName(QStringLiteral("selectTeacher"));
  selectTeacher->setAccessibleName(selectTeacher->text());
  selectTeacher->setCursor(Qt::PointingHandCursor);
  selectTeacher->setStyleSheet(formButtonCss(kBrand, 25));
  actions->addWidget(selectTeacher, 0, Qt::AlignVCenter);
  connect(selectTeacher, &QPushButton::clicked, this, &AddStudentPage::openTeacherDialog);

  // The card id, in its blue-bordered card.
  auto* card = new QFrame(holder);
  card->setObjectName(QStringLiteral("cardIdCard"));
  card->setStyleSheet(QStringLiteral(
                          "#cardIdCard { background: white; border: 2px solid %1; border-radius: 10px; }")
                          .arg(kAccent.name()));
  auto* cardRow = new QHBoxLayout(card);
  cardRow->setContentsMargins(8, 6, 8, 6);
  auto* cardId = new QLineEdit(r.id, card);
  cardId->setObjectName(QStringLiteral("cardId"));
  cardId->setAccessibleName(qs(s.id()));
  cardId->setPlaceholderText(qs(s.id()));
  cardId->setFixedWidth(300);
  cardId->setAlignment(Qt::AlignCenter);
  cardId->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; "
                                       "color: %1; font-size: 24px; font-weight: 700; }")
                            .arg(kBrand.name()));
  connect(cardId, &QLineEdit::textChanged, this, [this](const QString& t) { state_.registration.id = t; });
  // Listed for refilling by showForm but not among the cells, because the card id sits in the
  // action row and does not move with the columns. Its handler does not check for leaving a
  // correction either, so emptying the id alone never ends one.
  fields_.append({cardId, &r.id});
  cardRow->addWidget(cardId);
  actions->addWidget(card, 0, Qt::AlignVCenter);

  auto* activateButton = new QPushButton(qs(s.activate()), holder);
  activateButton->setObjectName(QStringLiteral("activate"));
  activateButton->setAccessibleName(activateButton->text());
  activateButton->setCursor(Qt::PointingHandCursor);
  activateButton->setStyleSheet(formButtonCss(kGreen, 22));
  actions->addWidget(activateButton, 0, Qt::AlignVCenter);
  connect(activateButton, &QPushButton::clicked, this, &AddStudentPage::activate);
  actions->addStretch(1);
  form->addLayout(actions);
  // The card of the student just stored, under Activate.
  printCard_ = new QPushButton(QStringLiteral("Print card"), holder);
  printCard_->setObjectName(QStringLiteral("printNewCard"));
  printCard_->setAccessibleName(printCard_->text());
  printCard_->setCursor(Qt::PointingHandCursor);
  printCard_->setStyleSheet(formButtonCss(kIndigo, 18));
  form->addWidget(printCard_, 0, Qt::AlignHCenter);
  // The phone is read from the state at the click, so the button prints the card of the latest
  // student stored, not of one known when the form was built.
  connect(printCard_, &QPushButton::clicked, this,
          [this] { openPrintCardsDialog(window_, this, u8(state_.registration.lastActivated)); });
  form->addStretch(1);
  return content;
}

// Ties one input to one text of the state and enters it in two lists: `fields_` lets showForm
// write the state back into it, and `fieldCells_` lets placeFields move it. `text` is kept by
// reference in the handler and must outlive the input.
void AddStudentPage::addField(QWidget* parent, const QString& objectName, const QString& label, FormIcon icon,
                              QString& text) {
  // The form's clear buttons draw its own cross, show no tooltip and leave
  // the keys where they are.
  const FieldClearing clearing{formIcon(FormIcon::Clear, kLightGrey, 20), false, false};
  auto* field = new OutlinedField(label, formIcon(icon, kGrey), parent, clearing);
  QLineEdit* edit = field->edit();
  edit->setObjectName(objectName);
  // Set before the handler is connected, so filling in the stored text does not count as typing
  // and cannot end a correction.
  edit->setText(text);
  field->clearButton()->setObjectName(QStringLiteral("clear ") + objectName);
  // The text lives in the desk state, so it outlives the page.
  connect(edit, &QLineEdit::textChanged, this, [this, &text](const QString& t) {
    text = t;
    leaveEditWhenCleared();
  });
  fields_.append({edit, &text});
  fieldCells_.append(field);
}

// Brings the widgets in line with the state and can be called at any time: the inputs write each
// change to the state as it happens, so no typing is lost.
void AddStudentPage::showForm() {
  const RegistrationState& r = state_.registration;
  if (r.correcting) {
    const QString text = QStringLiteral("Editing ") + qs(r.correcting->original.name);
    editLabel_->setText(text);
    editLabel_->setAccessibleName(text);
  }
  editBanner_->setVisible(r.correcting.has_value());
  // Looked up afresh by phone, so "Print card" is offered only while that student is still found
  // in the store, and with the name as it is now.
  const std::optional<Student> last = r.lastActivated.isEmpty() ? std::nullopt : storedStudent(u8(r.lastActivated));
  printCard_->setVisible(last.has_value());
  if (last) printCard_->setAccessibleDescription(QStringLiteral("The card of ") + qs(last->name));
  for (auto& [edit, text] : fields_) {
    // setText moves the cursor to the end and drops the undo history, so an input that already
    // shows the right text is left alone.
    if (edit->text() != *text) edit->setText(*text);
  }
  fillStages(stage_, r.stdStage);
  fillBranches(branch_, r.stdStage, r.stdBranch);
  fitForm();  // the banner takes room while a student is corrected
  placeShowAll();
}

void AddStudentPage::chooseStage(int index) {
  state_.registration.stdStage = stage_->itemData(index).toString();
  // The old branch belonged to the previous stage and may not exist in the new one, so it goes
  // back to the default before the branch list is filled.
  state_.registration.stdBranch = qs(kDefaultBranch);
  showForm();
  getTeachers();
}

void AddStudentPage::chooseBranch(int index) {
  state_.registration.stdBranch = branch_->itemData(index).toString();
  showForm();
  // The teachers depend on stage and branch together, so they are fetched again although the stage
  // is the same.
  getTeachers();
}

void AddStudentPage::getTeachers() {
  const RegistrationState& r = state_.registration;
  try {
    // The list goes into the registration state, which openTeacherDialog hands to the teacher
    // dialog; both choices must be in the state before this call.
    state_.registration.teachersFromDB = Management().getTeachers(u8(r.stdStage), u8(r.stdBranch));
  } catch (const std::exception& e) {
    window_.showFailure(QString::fromUtf8(e.what()));
  }
}

void AddStudentPage::openTeacherDialog() { openTeacherChoice(state_.registration, window_.size(), this); }

StudentForm AddStudentPage::form() const {
  const RegistrationState& r = state_.registration;
  // Filled by position from texts alike in type, so this order has to follow the members of
  // StudentForm; the compiler would not notice two swapped.
  return {u8(r.stdName),   u8(r.stdPhone), u8(r.stdParrentPhone), u8(r.stdParrentJob),
          u8(r.school),    u8(r.id),       u8(r.stdStage),        u8(r.stdBranch)};
}

// The checks run in a fixed order: a stage must be chosen, the student is built, a refusal stops
// it, and a possible duplicate is put to the user. Each of these can return early, and what was
// typed stays in the form.
void AddStudentPage::activate() {
  RegistrationState& r = state_.registration;
  if (!hasStage(u8(r.stdStage))) {
    window_.showFailure(QStringLiteral("Please select stage"));
    return;
  }
  const Registration registration;
  try {
    // Whether a correction is under way decides both how the student is built and which check
    // applies. A correction passes the original record along, so the service can tell the change
    // from a new registration.
    const Student student = r.correcting ? registration.corrected(r.correcting->original, form())
                                         : registration.student(form());
    const std::string refusal = r.correcting
                                    ? registration.correctionRefusal(r.correcting->original, student)
                                    : registration.registrationRefusal(student);
    if (!refusal.empty()) {
      window_.showFailure(qs(refusal));
      return;
    }
    if (registration.asksFirst(student)) {
      askAlreadyExists(student);
      // Nothing is stored yet at this point; the save happens in the dialog's callback, if the
      // user agrees.
      return;
    }
    saveAtOnce(student, true);
  } catch (const std::exception& e) {
    window_.showFailure(QString::fromUtf8(e.what()));
  }
}

// Returns true when the student was stored. A failure returns before the success message and the
// refill, leaving the last activated student as it was.
bool AddStudentPage::saveAtOnce(const Student& student, bool welcome) {
  RegistrationState& r = state_.registration;
  try {
    if (r.correcting) {
      // A correction is no new student: no welcome.
      Registration().saveCorrection(r.correcting->original, student);
      // Only after the save has gone through: the call above still needs the original, and a
      // failed save leaves the correction open for another try.
      leaveCorrection(r);
    } else {
      // Messages go through the gateway of the working folder.
      if (welcome) {
        Registration().saveAndWelcome(student);
      } else {
        Registration().save(student);
      }
      r.clearStudent();
    }
  } catch (const std::exception& e) {
    window_.showFailure(QString::fromUtf8(e.what()));
    return false;
  }
  // Must be set before showForm, which uses this phone to decide whether "Print card" appears and
  // whose card it names.
  r.lastActivated = qs(student.phone);
  window_.showDone(qs(student.name) + QStringLiteral(" Added"));
  showForm();
  return true;
}

void AddStudentPage::leaveEdit() {
  try {
    leaveCorrection(state_.registration);
  } catch (const std::exception& e) {
    window_.showFailure(QString::fromUtf8(e.what()));
  }
  // Runs after a failure too, so the form shows whatever the state now holds.
  showForm();
}

// Emptying the student's four texts while correcting means the desk has
// left the correction for a new registration.
void AddStudentPage::leaveEditWhenCleared() {
  // The school and the card id are not part of the test. It reads the state and not the inputs, so
  // when showForm refills them one by one, a half-filled form is not taken for an emptied one.
  const RegistrationState& r = state_.registration;
  if (r.correcting && r.stdName.isEmpty() && r.stdPhone.isEmpty() && r.stdParrentPhone.isEmpty() &&
      r.stdParrentJob.isEmpty()) {
    leaveEdit();
  }
}

void AddStudentPage::askAlreadyExists(const Student& student) {
  // Correcting a stored student: stored again, no welcome message.
  ordavo::askAlreadyExists(qs(student.name), this, [this, student] { saveAtOnce(student); });
}

void AddStudentPage::resizeEvent(QResizeEvent* e) {
  Page::resizeEvent(e);
  // The height decides between one and two columns, and the floating button is placed from the
  // page's size, so both follow a resize.
  fitForm();
  placeShowAll();
}

void AddStudentPage::showEvent(QShowEvent* e) {
  Page::showEvent(e);
  // Before the page is shown its height may not be final and the fonts of the style sheets may not
  // be applied, so the arrangement chosen earlier is checked again.
  fitForm();
}

// Tries one column first and changes to two if that is too tall. Starting from one each time lets
// the form return to a single column when the window grows. Two columns are not measured: if they
// do not fit either, the page scrolls.
void AddStudentPage::fitForm() {
  // The height the column asks for, measured afresh: size hints cached
  // from the other arrangement, or from before the banner showed, would
  // mislead.
  auto needed = [this] {
    QLayout* column = holder_->layout();
    column->invalidate();
    const QMargins m = form_->layout()->contentsMargins();
    // The margins around the column count too, here 12 above and 16 below. A column asking for 700
    // needs 728, so a page 720 high gets two columns although 700 alone would fit.
    return column->sizeHint().height() + m.top() + m.bottom();
  };
  placeFields(1);
  if (needed() > height()) placeFields(2);
}

void AddStudentPage::placeFields(int columns) {
  // Nothing is moved when the arrangement is already right, which matters because fitForm calls
  // this on every resize.
  if (columns == fieldColumns_) return;
  fieldColumns_ = columns;
  // This takes the cells out of the grid without deleting them; they keep their parent and their
  // text and are added again below.
  for (QWidget* cell : fieldCells_) fieldGrid_->removeWidget(cell);
  for (int i = 0; i < fieldCells_.size(); ++i) {
    // Stage and branch line up with the frames of the fields beside them.
    fieldGrid_->addWidget(fieldCells_[i], i / columns, i % columns, Qt::AlignBottom);
  }
  // Both stretches are set each time, because a grid keeps the stretch of a column that has become
  // empty. In one column the second gets 0 and takes no share of the width; in two, both get 1 and
  // share it equally.
  for (int c = 0; c < 2; ++c) fieldGrid_->setColumnStretch(c, c < columns ? 1 : 0);
}

void AddStudentPage::placeShowAll() {
  if (!showAll_) return;
  // Sized first, since the position is worked out from the button's width and height. On a page of
  // 1366 by 768, a button of 160 by 50 goes to x 1182 and y 702, which leaves 24 at the right and
  // 16 below.
  showAll_->adjustSize();
  showAll_->move(width() - showAll_->width() - 24, height() - showAll_->height() - 16);
  // Keeps the button above the scroll area, a sibling that covers the whole page.
  showAll_->raise();
}

}  // namespace ordavo
