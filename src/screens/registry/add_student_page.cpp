/*
 * Registers a new student or corrects a stored one through a single form. What is typed or chosen
 * goes straight into state_.registration, and refresh() copies that state back into the widgets,
 * so code that changes the texts, the stage or the correction calls refresh() afterwards. Activate
 * turns the state into a Student, lets Registration refuse it or ask first, and saves it. The
 * field grid takes one or two columns depending on the page's height, and the Show All button is
 * placed over it by hand.
 */
#include "screens/registry/add_student_page.h"

#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "classes/common/styles.h"
#include "classes/common/variables.h"
#include "classes/registry/management.h"
#include "classes/registry/registration.h"
#include "generated/l10n.h"
#include "generated/stages.h"
#include "screens/app/app_window.h"
#include "screens/app/desk_state.h"
#include "widgets/flow_layout.h"
#include "widgets/outlined_box.h"
#include "widgets/teacher_card.h"
#include "widgets/ui_text.h"

namespace ordavo {

namespace {

const QColor kBrand = QColor::fromRgba(0xFF3F38A2);
const QColor kAccent = QColor::fromRgba(0xFF12B4FF);
const QColor kGreen = QColor::fromRgba(0xFF4CAF50);
const QColor kIndigo = QColor::fromRgba(0xFF3F51B5);
const QColor kGrey = QColor::fromRgba(0xFF757575);

// The values travel as plain int through outlinedField to lineIcon, whose switch draws nothing for
// a number outside this list and so returns a transparent picture.
enum Icon { Person, Phone, Briefcase, School, Eye, Clear };

// Small line icons for the form, drawn in `color`.
QPixmap lineIcon(int icon, const QColor& color, int size = 24) {
  // The pixmap has twice the pixels in each direction and says so through its ratio: size 24 is
  // drawn on 48 by 48 pixels but laid out as 24.
  const qreal dpr = 2.0;
  QPixmap pm(QSize(size, size) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // The shapes below are given in a 24 by 24 box whatever size is asked for. At size 20 the factor
  // is 0.833, so the clear disc of radius 9 comes out with radius 7.5.
  p.scale(size / 24.0, size / 24.0);
  QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (icon) {
    case Person:
      p.setBrush(color);
      p.drawEllipse(QPointF(12, 7.5), 4, 4);
      p.drawRoundedRect(QRectF(5, 14, 14, 7), 3.5, 3.5);
      break;
    case Phone:
      p.drawRoundedRect(QRectF(7, 2, 10, 20), 2, 2);
      p.drawLine(QPointF(10.5, 18.5), QPointF(13.5, 18.5));
      break;
    case Briefcase:
      p.drawRoundedRect(QRectF(3, 7.5, 18, 13), 2, 2);
      p.drawRoundedRect(QRectF(9, 4, 6, 3.5), 1, 1);
      p.drawLine(QPointF(3, 13), QPointF(21, 13));
      break;
    case School: {
      QPainterPath roof;
      roof.moveTo(2, 10);
      roof.lineTo(12, 4);
      roof.lineTo(22, 10);
      p.drawPath(roof);
      p.drawRect(QRectF(4, 10, 16, 10));
      p.drawRect(QRectF(10, 14, 4, 6));
      break;
    }
    case Eye:
      p.drawEllipse(QPointF(12, 12), 10, 6);
      p.setBrush(color);
      p.drawEllipse(QPointF(12, 12), 3, 3);
      break;
    case Clear:
      p.setBrush(color);
      p.drawEllipse(QPointF(12, 12), 9, 9);
      // The cross needs its own pen; in the outline pen's colour it would vanish against the
      // filled disc.
      p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
      p.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
      break;
  }
  return pm;
}

// Appends its own rule to the shared button style. Where both set the same property for the same
// selector, the later rule wins in a style sheet, so the order of the two parts matters.
QString buttonCss(const QColor& background, double size) {
  return Styles().buttonStyle(background, Qt::white, 10, background) +
         QStringLiteral("QPushButton { color: white; font-weight: 700; font-size: %1px; }")
             .arg(qRound(size));
}

}  // namespace

AddStudentPage::AddStudentPage(AppWindow& window, DeskState& state, QWidget* parent)
    : Page(window, state, parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("registrationScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  // buildForm leaves the two lists empty; the refresh() at the end of the constructor fills them,
  // which is why it comes after form_, holder_ and showAll_ are set.
  form_ = buildForm();
  scroll->setWidget(form_);
  column->addWidget(scroll);

  // "Show All" floats at the bottom right over the form.
  showAll_ = new QPushButton(qs(S::current().showAll()), this);
  showAll_->setObjectName(QStringLiteral("showAll"));
  showAll_->setAccessibleName(showAll_->text());
  showAll_->setIcon(QIcon(lineIcon(Eye, Qt::white)));
  showAll_->setIconSize(QSize(26, 26));
  showAll_->setCursor(Qt::PointingHandCursor);
  showAll_->setStyleSheet(buttonCss(kIndigo, 25));
  showAll_->adjustSize();
  connect(showAll_, &QPushButton::clicked, this, [this] { window_.openAllStudents(); });
  refresh();
}

// Builds the form from top to bottom and fills two lists that other methods work from: fields_
// pairs each line edit with the state string it shows, for refresh(), and fieldCells_ holds what
// placeFields() arranges. The returned widget has no parent until the scroll area takes it.
QWidget* AddStudentPage::buildForm() {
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
  holder_ = holder;
  outer->addWidget(holder);
  const S s = S::current();

  // Logo and title.
  auto* titleRow = new QHBoxLayout;
  auto* logo = new QLabel(holder);
  logo->setObjectName(QStringLiteral("registrationLogo"));
  logo->setAccessibleName(QStringLiteral("Logo"));
  const QPixmap picture(QStringLiteral(":/assets/") + Variables().logoFile);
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
  newStudent->setStyleSheet(buttonCss(QColor(0xef, 0x6c, 0x00), 15));
  bannerRow->addWidget(newStudent);
  connect(newStudent, &QPushButton::clicked, this, &AddStudentPage::leaveEdit);
  form->addWidget(editBanner_);

  // The five outlined fields, then stage and branch, placed by fitForm.
  fieldGrid_ = new QGridLayout;
  fieldGrid_->setHorizontalSpacing(16);
  fieldGrid_->setVerticalSpacing(8);
  form->addLayout(fieldGrid_);
  // The fields are bound to the strings inside this object by reference and by pointer, so it has
  // to outlive the page and may only be changed in place.
  RegistrationState& r = state_.registration;
  outlinedField(holder, QStringLiteral("studentName"), qs(s.studentName()), Person, r.stdName);
  outlinedField(holder, QStringLiteral("studentPhone"), qs(s.studentPhone()), Phone, r.stdPhone);
  outlinedField(holder, QStringLiteral("parentPhone"), qs(s.parentPhone()), Phone,
                r.stdParrentPhone);
  outlinedField(holder, QStringLiteral("parentJob"), qs(s.parentJob()), Briefcase,
                r.stdParrentJob);
  outlinedField(holder, QStringLiteral("school"), qs(s.school()), School, r.school);

  // Stage and, when the stage has branches, the branch.
  const QString listCss = QStringLiteral(
      "QComboBox { background: white; border: 1px solid #9e9e9e; border-radius: 5px; "
      "padding: 6px 10px; font-size: 18px; min-width: 220px; }"
      "QComboBox::drop-down { border: none; width: 28px; }");
  auto* choicesRow = new QWidget(holder);
  choicesRow->setObjectName(QStringLiteral("stageAndBranch"));
  auto* choices = new QHBoxLayout(choicesRow);
  choices->setContentsMargins(0, 0, 0, 0);
  stage_ = new QComboBox(holder);
  stage_->setObjectName(QStringLiteral("stage"));
  stage_->setAccessibleName(QStringLiteral("Stage"));
  stage_->setStyleSheet(listCss);
  choices->addWidget(stage_);
  branch_ = new QComboBox(holder);
  branch_->setObjectName(QStringLiteral("branch"));
  branch_->setAccessibleName(QStringLiteral("Branch"));
  branch_->setStyleSheet(listCss);
  choices->addWidget(branch_);
  choices->addStretch(1);
  // Last in fieldCells_, because placeFields follows the order of appending: with two columns this
  // sixth cell lands in the third row, second column, next to the school field.
  fieldCells_.append(choicesRow);
  placeFields(1);
  // activated fires for a choice by the user but not for setCurrentIndex, so refresh() can refill
  // both lists without calling chooseStage or chooseBranch again.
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
  selectTeacher->setStyleSheet(buttonCss(kBrand, 25));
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
  // Bound like the outlined fields but without leaveEditWhenCleared, because the card id is not
  // one of the four texts that end a correction.
  connect(cardId, &QLineEdit::textChanged, this, [this](const QString& t) { state_.registration.id = t; });
  fields_.append({cardId, &r.id});
  cardRow->addWidget(cardId);
  actions->addWidget(card, 0, Qt::AlignVCenter);

  auto* activateButton = new QPushButton(qs(s.activate()), holder);
  activateButton->setObjectName(QStringLiteral("activate"));
  activateButton->setAccessibleName(activateButton->text());
  activateButton->setCursor(Qt::PointingHandCursor);
  activateButton->setStyleSheet(buttonCss(kGreen, 22));
  actions->addWidget(activateButton, 0, Qt::AlignVCenter);
  connect(activateButton, &QPushButton::clicked, this, &AddStudentPage::activate);
  actions->addStretch(1);
  form->addLayout(actions);
  form->addStretch(1);
  return content;
}

// Makes one labelled box with icon, line edit and clear button, and ties the edit to `text`. The
// textChanged handler captures that reference and fields_ keeps its address, so the caller must
// pass a string that lives longer than the page; a local would dangle.
QLineEdit* AddStudentPage::outlinedField(QWidget* parent, const QString& objectName,
                                         const QString& label, int icon, QString& text) {
  auto* box = new OutlinedBox(label, parent);
  QHBoxLayout* row = box->row();
  auto* leading = new QLabel(box->frame());
  leading->setObjectName(QStringLiteral("leadingIcon"));
  leading->setPixmap(lineIcon(icon, kGrey));
  leading->setAlignment(Qt::AlignCenter);
  row->addWidget(leading);
  auto* edit = new QLineEdit(text, box->frame());
  edit->setObjectName(objectName);
  edit->setAccessibleName(label);
  edit->setStyleSheet(QStringLiteral(
      "QLineEdit { border: none; background: transparent; font-size: 18px; }"));
  row->addWidget(edit, 1);
  auto* clear = new QToolButton(box->frame());
  clear->setObjectName(QStringLiteral("clear ") + objectName);
  clear->setAccessibleName(QStringLiteral("Clear ") + label);
  clear->setIcon(QIcon(lineIcon(Clear, QColor(0x9e, 0x9e, 0x9e), 20)));
  clear->setIconSize(QSize(20, 20));
  clear->setAutoRaise(true);
  clear->setCursor(Qt::PointingHandCursor);
  // Tab goes from field to field; the clear button is for the mouse and
  // for accessibility, by its name.
  clear->setFocusPolicy(Qt::NoFocus);
  clear->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
  row->addWidget(clear);
  // Clearing the edit emits textChanged, so the handler below updates the state and checks for the
  // end of a correction just as it does for typing.
  connect(clear, &QToolButton::clicked, edit, &QLineEdit::clear);
  // The text lives in the desk state, so it outlives the page.
  connect(edit, &QLineEdit::textChanged, this, [this, &text](const QString& t) {
    text = t;
    leaveEditWhenCleared();
  });
  fields_.append({edit, &text});
  fieldCells_.append(box);
  return edit;
}

// Makes the widgets show what the state holds, whichever method changed it. The banner and the
// branch list are set before fitForm because they can change the height the form asks for.
void AddStudentPage::refresh() {
  const RegistrationState& r = state_.registration;
  if (r.correcting) {
    const QString text = QStringLiteral("Editing ") + qs(r.correcting->original.name);
    editLabel_->setText(text);
    editLabel_->setAccessibleName(text);
  }
  editBanner_->setVisible(r.correcting.has_value());
  for (auto& [edit, text] : fields_) {
    // Setting an equal text would still move the cursor to the end, so only edits that differ are
    // touched. A setText does emit textChanged, but the handler then writes back the same text,
    // and the check for emptied texts sees the complete new state, since the state was changed
    // before the widgets.
    if (edit->text() != *text) edit->setText(*text);
  }
  fillStages();
  fillBranches();
  fitForm();  // the banner takes room while a student is corrected
  placeShowAll();
}

// "Select Stage", then the twelve stages by their catalogue text carrying
// their display text. A stage that is none of these (a stored student's,
// through All Students) is shown as it stands.
void AddStudentPage::fillStages() {
  // Items are matched by their data, not by the text shown. kNoStage finds the prompt at index 0;
  // the twelve stages take 1 to 12, so an unlisted stage is appended at 13 and selected, and the
  // list shows the very stage the state holds.
  const QString chosen = state_.registration.stdStage;
  stage_->clear();
  stage_->addItem(QStringLiteral("Select Stage"), qs(kNoStage));
  for (const Stage& st : kStages) stage_->addItem(qs(st.text()), qs(st.displayText));
  int index = stage_->findData(chosen);
  if (index < 0) {
    stage_->addItem(chosen, chosen);
    index = stage_->count() - 1;
  }
  stage_->setCurrentIndex(index);
}

// A stage without branches empties and hides the list, while stdBranch stays in the state and is
// still passed on by form(). Otherwise a stdBranch that is not among the branches is appended and
// selected, as fillStages does with a stage.
void AddStudentPage::fillBranches() {
  const RegistrationState& r = state_.registration;
  const std::vector<std::string> branches = branchesOf(u8(r.stdStage));
  branch_->clear();
  for (const std::string& b : branches) branch_->addItem(qs(b), qs(b));
  if (!branches.empty()) {
    int index = branch_->findData(r.stdBranch);
    if (index < 0) {
      branch_->addItem(r.stdBranch, r.stdBranch);
      index = branch_->count() - 1;
    }
    branch_->setCurrentIndex(index);
  }
  branch_->setVisible(!branches.empty());
}

// Reads the item's data before refresh(), which clears the very list the index points into. The
// branch goes back to kDefaultBranch because the old one may not belong to the new stage, and the
// teachers are fetched last since the query uses both values.
void AddStudentPage::chooseStage(int index) {
  state_.registration.stdStage = stage_->itemData(index).toString();
  state_.registration.stdBranch = qs(kDefaultBranch);
  refresh();
  getTeachers();
}

void AddStudentPage::chooseBranch(int index) {
  state_.registration.stdBranch = branch_->itemData(index).toString();
  refresh();
  getTeachers();
}

// Keeps the teachers of the chosen stage and branch in the state for openTeacherDialog. When the
// query throws, the failure is shown and the assignment is not reached, so the earlier list stays.
void AddStudentPage::getTeachers() {
  const RegistrationState& r = state_.registration;
  try {
    state_.registration.teachersFromDB = Management().getTeachers(u8(r.stdStage), u8(r.stdBranch));
  } catch (const std::exception& e) {
    window_.showFailure(QString::fromUtf8(e.what()));
  }
}

// Shows as tiles what teachersOffered returns for the list already in the state; getTeachers is
// not called here. open() returns at once, so the dialog lives on the heap and deletes itself when
// closed.
void AddStudentPage::openTeacherDialog() {
  auto* dialog = new QDialog(this, Qt::Dialog | Qt::FramelessWindowHint);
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
  close->setIcon(QIcon(lineIcon(Clear, kBrand, 24)));
  close->setIconSize(QSize(24, 24));
  close->setAutoRaise(true);
  close->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
  connect(close, &QToolButton::clicked, dialog, &QDialog::accept);
  head->addWidget(close);
  column->addLayout(head);

  auto* scroll = new QScrollArea(frame);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: white; }"));
  auto* tiles = new QWidget;
  tiles->setObjectName(QStringLiteral("teacherTiles"));
  auto* flow = new FlowLayout(tiles, 14, 12);
  const RegistrationState& r = state_.registration;
  for (const Teacher& t : teachersOffered(r.teachersFromDB, u8(r.stdStage))) {
    auto* tile = new TeacherCard(t, tiles);
    tile->setMinimumSize(160, 64);
    flow->addWidget(tile);
  }
  scroll->setWidget(tiles);
  column->addWidget(scroll, 1);

  // The window itself is cut to the rounded card, so no corners show
  // without a compositor.
  const QSize room = window_.size();
  // At most 760 by 460, and 80 less than the window where that is smaller: a window of 800 by 500
  // gives 720 by 420. The size comes before the mask, which is computed from it once.
  dialog->resize(std::min(760, room.width() - 80), std::min(460, room.height() - 80));
  QPainterPath rounded;
  rounded.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(dialog->size())), 18, 18);
  dialog->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
  dialog->open();
}

// The eight strings are given by position and share one type, so the compiler cannot notice a
// swap: the order has to follow the members of StudentForm.
StudentForm AddStudentPage::form() const {
  const RegistrationState& r = state_.registration;
  return {u8(r.stdName),   u8(r.stdPhone), u8(r.stdParrentPhone), u8(r.stdParrentJob),
          u8(r.school),    u8(r.id),       u8(r.stdStage),        u8(r.stdBranch)};
}

// A missing stage stops the attempt before a Student is built. Then the record is made, from the
// original as well when correcting, and a non-empty refusal text ends the attempt with the form
// untouched. A student for whom asksFirst is true waits for the answer in askAlreadyExists; any
// other is saved straight away.
void AddStudentPage::activate() {
  RegistrationState& r = state_.registration;
  if (!hasStage(u8(r.stdStage))) {
    window_.showFailure(QStringLiteral("Please select stage"));
    return;
  }
  const Registration registration;
  try {
    const Student student = r.correcting ? registration.corrected(r.correcting->original, form())
                                         : registration.student(form());
    const std::string refusal = r.correcting
                                    ? registration.correctionRefusal(r.correcting->original, student)
                                    : registration.registrationRefusal(student);
    if (!refusal.empty()) {
      window_.showFailure(qs(refusal));
      return;
    }
    // The dialog does not block: this method returns while the question is open, and the dialog's
    // own button does the saving.
    if (registration.asksFirst(student)) {
      askAlreadyExists(student);
      return;
    }
    saveAtOnce(student, true);
  } catch (const std::exception& e) {
    window_.showFailure(QString::fromUtf8(e.what()));
  }
}

// Stores the student and returns whether that worked; both ways to save, straight from activate
// and through the already-exists dialog, end here. The state is cleared only after the store call,
// so when storing throws, the typed texts are still there for another try.
bool AddStudentPage::saveAtOnce(const Student& student, bool welcome) {
  RegistrationState& r = state_.registration;
  try {
    if (r.correcting) {
      // A correction is no new student: no welcome.
      Registration().saveCorrection(r.correcting->original, student);
      // Only now may the correction go: the call above still reads the original record from it.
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
  window_.showDone(qs(student.name) + QStringLiteral(" Added"));
  refresh();
  return true;
}

// Reached from the New Student button and from emptied texts. refresh() runs after a failure too,
// so the form shows whatever the state holds by then.
void AddStudentPage::leaveEdit() {
  try {
    leaveCorrection(state_.registration);
  } catch (const std::exception& e) {
    window_.showFailure(QString::fromUtf8(e.what()));
  }
  refresh();
}

// Emptying the student's four texts while correcting means the desk has
// left the correction for a new registration.
void AddStudentPage::leaveEditWhenCleared() {
  // Runs after each change of an outlined field. School and card id do not count: with the four
  // texts empty and the school still filled, the correction ends all the same.
  const RegistrationState& r = state_.registration;
  if (r.correcting && r.stdName.isEmpty() && r.stdPhone.isEmpty() && r.stdParrentPhone.isEmpty() &&
      r.stdParrentJob.isEmpty()) {
    leaveEdit();
  }
}

// Cancel only closes the question: nothing is stored, and the form keeps what was typed.
void AddStudentPage::askAlreadyExists(const Student& student) {
  auto* dialog = new QDialog(this);
  dialog->setObjectName(QStringLiteral("alreadyExistsDialog"));
  const QString title = qs(student.name) + QStringLiteral(" Already Exists");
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

  auto* save = new QPushButton(QStringLiteral("Save With This Data"), dialog);
  save->setObjectName(QStringLiteral("saveWithThisData"));
  save->setAccessibleName(save->text());
  save->setStyleSheet(buttonCss(kBrand, 18));
  column->addWidget(save);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
  cancel->setObjectName(QStringLiteral("cancelAlreadyExists"));
  cancel->setAccessibleName(cancel->text());
  cancel->setStyleSheet(buttonCss(QColor(0x75, 0x75, 0x75), 18));
  column->addWidget(cancel);

  // Correcting a stored student: stored again, no welcome message.
  connect(save, &QPushButton::clicked, dialog, [this, dialog, student] {
    // The student is captured by value, because the record built in activate is gone by the time
    // the button is pressed.
    saveAtOnce(student);
    dialog->accept();
  });
  connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  dialog->open();
}

// The page's size decides both the number of columns and the place of the floating button, which
// no layout moves along.
void AddStudentPage::resizeEvent(QResizeEvent* e) {
  Page::resizeEvent(e);
  fitForm();
  placeShowAll();
}

// Widgets get their final style before they are first shown, so the sizes measured in the
// constructor can differ from those at this point.
void AddStudentPage::showEvent(QShowEvent* e) {
  Page::showEvent(e);
  fitForm();
}

// Takes one column when the form fits the page's height that way and two otherwise. It starts from
// one column each time, so a page that has grown goes back to it; measuring the shorter two-column
// form instead could make the layout flip to and fro.
void AddStudentPage::fitForm() {
  // The height the column asks for, measured afresh: size hints cached
  // from the other arrangement, or from before the banner showed, would
  // mislead.
  auto needed = [this] {
    // The margins of the form, 12 and 16, are added to the column's hint: a column of 700 needs
    // 728, which fits a page 768 high but turns to two columns at 720.
    QLayout* column = holder_->layout();
    column->invalidate();
    const QMargins m = form_->layout()->contentsMargins();
    return column->sizeHint().height() + m.top() + m.bottom();
  };
  placeFields(1);
  if (needed() > height()) placeFields(2);
}

// Does nothing when the grid already has that many columns. Otherwise the cells all leave the grid
// before the first is added again, so none is in it twice.
void AddStudentPage::placeFields(int columns) {
  if (columns == fieldColumns_) return;
  fieldColumns_ = columns;
  for (QWidget* cell : fieldCells_) fieldGrid_->removeWidget(cell);
  // The index gives the place: with two columns, cells 0 and 1 share row 0 and cell 4 starts row
  // 2; with one column, cell 4 is in row 4.
  for (int i = 0; i < fieldCells_.size(); ++i) {
    // Stage and branch line up with the frames of the fields beside them.
    fieldGrid_->addWidget(fieldCells_[i], i / columns, i % columns, Qt::AlignBottom);
  }
  // Both stretches are set each time; left at 1, an empty second column would go on taking width
  // after a return to one column.
  for (int c = 0; c < 2; ++c) fieldGrid_->setColumnStretch(c, c < columns ? 1 : 0);
}

// Keeps the button 24 from the right edge and 16 from the bottom: on a page of 1366 by 768, a
// button of 200 by 50 goes to 1142, 702. raise() keeps it above the scroll area.
void AddStudentPage::placeShowAll() {
  if (!showAll_) return;
  showAll_->adjustSize();
  showAll_->move(width() - showAll_->width() - 24, height() - showAll_->height() - 16);
  showAll_->raise();
}

}  // namespace ordavo
