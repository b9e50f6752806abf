/*
 * Builds the add/edit, buyer and batch choice dialogs, each on a frameless rounded window whose
 * frame, title and close control come from one shared function. Typed text and chosen items go
 * straight through pointers into state the caller owns, so that state must outlive the dialog. In
 * the buyer dialog, an edit resets the pick, looks for an exact match and redraws the results, and
 * choosing a buyer runs the caller's action. In the add/edit and buyer dialogs the caller's
 * callback decides by its result whether the dialog closes; the batch dialog closes first and then
 * reports the position chosen.
 */
#include "screens/sales/sale_dialogs.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "classes/common/styles.h"
#include "classes/common/variables.h"
#include "classes/sales/sales.h"
#include "generated/l10n.h"
#include "screens/app/app_window.h"
#include "widgets/outlined_box.h"
#include "widgets/outlined_field.h"
#include "widgets/ui_text.h"

namespace ordavo {

namespace {

const QColor kIndigo = QColor::fromRgba(0xFF3F51B5);
const QColor kLightBlue = QColor::fromRgba(0xFF7B8FFF);
const QColor kGrey = QColor::fromRgba(0xFF757575);
const QColor kDarkBlue(0x0D, 0x47, 0xA1);
// Used both for the frame's border in the stylesheet and for the window's mask. The two must stay
// equal, or the mask cuts into the border or leaves corners showing.
constexpr int kRadius = 18;
// Shared by the field boxes and the results column, and the least width of the walk-in button, so
// that they line up under each other.
constexpr int kFieldWidth = 350;

// A frameless dialog cut to its rounded frame, so no corners show outside
// it even where windows cannot be translucent.
class RoundedDialog : public QDialog {
 public:
  explicit RoundedDialog(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    // Closing by accept or reject deletes the dialog too, once control is back in the event loop.
    // A pointer returned by the open functions must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
  }

 protected:
  // The mask is in window coordinates and does not follow the size by itself, so it is made anew
  // on every resize.
  void resizeEvent(QResizeEvent* e) override {
    QDialog::resizeEvent(e);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
  }
};

QLabel* textLabel(const QString& text, double size, bool bold, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setStyleSheet(Styles().style(color, bold, size).css());
  return label;
}

// The dialog's white frame with its border, the title and a close control;
// returns the column below the title.
QVBoxLayout* shell(QDialog* dialog, const QString& objectName, const QString& title, int titleSize, int border,
                   int padding) {
  // The object name is the handle for finding the dialog, while the title serves both the window
  // and assistive tools, since a frameless window shows no title bar.
  dialog->setObjectName(objectName);
  dialog->setWindowTitle(title);
  dialog->setAccessibleName(title);
  auto* outer = new QVBoxLayout(dialog);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* frame = new QFrame(dialog);
  // The stylesheet selects by this name, so the border and radius stay on the frame and are not
  // inherited by the labels and fields inside it.
  frame->setObjectName(QStringLiteral("saleDialogFrame"));
  frame->setStyleSheet(QStringLiteral("#saleDialogFrame { background: white; border: %1px solid %2; "
                                      "border-radius: %3px; }")
                           .arg(border)
                           .arg(kIndigo.name())
                           .arg(kRadius));
  outer->addWidget(frame);
  auto* column = new QVBoxLayout(frame);
  // The margins grow with the padding: 15 gives 25 at the sides and 21 above and below, 8 gives 18
  // and 14.
  column->setContentsMargins(padding + 10, padding + 6, padding + 10, padding + 6);
  column->setSpacing(12);

  auto* head = new QHBoxLayout;
  auto* heading = textLabel(title, titleSize, true, Qt::black, frame);
  heading->setObjectName(QStringLiteral("dialogTitle"));
  head->addWidget(heading);
  head->addStretch(1);
  auto* close = new QToolButton(frame);
  close->setObjectName(QStringLiteral("closeDialog"));
  close->setAccessibleName(QStringLiteral("Close"));
  close->setToolTip(QStringLiteral("Close"));
  close->setIcon(QIcon(saleIcon(SaleIcon::Clear, kIndigo, 26)));
  close->setIconSize(QSize(26, 26));
  close->setAutoRaise(true);
  // Without focus the icon is skipped by Tab and cannot take the keys from the first field when
  // the dialog opens.
  close->setFocusPolicy(Qt::NoFocus);
  close->setCursor(Qt::PointingHandCursor);
  close->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
  // Ends the dialog the same way Escape does: what was typed is already in the caller's state, and
  // no submit or sale callback runs.
  QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::reject);
  head->addWidget(close);
  column->addLayout(head);
  // The column's parentWidget() is the white frame; the buyer and batch dialogs use it as the
  // parent of what they add.
  return column;
}

const QString kListCss = QStringLiteral(
    "QComboBox { background: white; border: 1px solid #9e9e9e; border-radius: 5px; padding: 6px 10px; "
    "font-size: 18px; min-width: 240px; }"
    "QComboBox::drop-down { border: none; width: 28px; }");

// A list holding `*value`; choosing an item sets it. A value that is none
// of the items shows no choice, the value greyed in its place.
QComboBox* choiceList(const QString& objectName, const QString& accessibleName, const Choices& items,
                      QString* value, QWidget* parent) {
  auto* list = new QComboBox(parent);
  list->setObjectName(objectName);
  list->setAccessibleName(accessibleName);
  list->setStyleSheet(kListCss);
  for (const auto& [shown, held] : items) list->addItem(shown, held);
  // The search compares the held values, not the texts shown, and gives -1 when none matches.
  const int index = list->findData(*value);
  if (index < 0) list->setPlaceholderText(*value);
  // Needed even for -1: a combo box may make its first item current when items are added, which
  // would show a choice that `*value` does not hold.
  list->setCurrentIndex(index);
  // `activated` comes only from the user's choice, not from setCurrentIndex, so a value outside
  // the items stays untouched until something is picked. `value` is kept as a bare pointer and
  // must live as long as the list.
  QObject::connect(list, &QComboBox::activated, list,
                   [list, value](int i) { *value = list->itemData(i).toString(); });
  return list;
}

QString buttonCss(const QColor& color, int size) {
  // The extra rules come last because, between selectors of equal weight, the later one wins in a
  // stylesheet. Callers append their own :disabled rule after these for the same reason.
  return Styles().buttonStyle(Qt::white, kLightBlue, 10, color) +
         QStringLiteral("QPushButton { color: %1; font-weight: 700; font-size: %2px; }"
                        "QPushButton:focus { background: #e8eaf6; }")
             .arg(color.name())
             .arg(size);
}

}  // namespace

// ------------------------------------------------------------ add and edit

QDialog* openStockDialog(AppWindow& window, StockDialogSetup setup) {
  auto* dialog = new RoundedDialog(&window);
  QVBoxLayout* column = shell(dialog, setup.objectName, setup.title, 30, 5, 15);

  auto* scroll = new QScrollArea(dialog);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral(
      "QScrollArea, QScrollArea > QWidget > QWidget { background: white; }"
      "QScrollBar:vertical { width: 8px; background: transparent; margin: 0; }"
      "QScrollBar::handle:vertical { background: #c5cae9; border-radius: 4px; min-height: 24px; }"
      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"));
  // Has no parent yet; the scroll area takes ownership in setWidget, once the content is laid out.
  auto* body = new QWidget;
  auto* content = new QVBoxLayout(body);
  content->setContentsMargins(4, 0, 12, 8);
  content->setSpacing(10);
  QLineEdit* first = nullptr;
  std::vector<QWidget*> fields;
  for (const StockField& f : setup.fields) {
    auto* field = new OutlinedField(f.label, saleIcon(f.icon, kGrey, 24), body);
    field->edit()->setObjectName(f.objectName);
    field->clearButton()->setObjectName(QStringLiteral("clear ") + f.objectName);
    // Filled before the connection below is made, so showing the stored text does not write it
    // back.
    field->edit()->setText(*f.text);
    // The pointer is copied out because `f` refers into `setup`, which is gone when this function
    // returns while the connection lives on.
    QString* text = f.text;
    // `textChanged` also reports changes made by code, which `textEdited` would miss, so the
    // caller's text follows the field however it is changed.
    QObject::connect(field->edit(), &QLineEdit::textChanged, dialog, [text](const QString& t) { *text = t; });
    fields.push_back(field);
    if (!first) first = field->edit();
  }
  auto* fieldGrid = new QGridLayout;
  fieldGrid->setHorizontalSpacing(16);
  fieldGrid->setVerticalSpacing(10);
  // One field to a row, or two when the window is too low for one: the
  // fields fill the rows in the order Tab visits them.
  const auto placeFields = [&fields, fieldGrid](int perRow) {
    // Takes the field out of the grid without deleting it or changing its parent, so it can be
    // placed again. On the first call nothing is in the grid yet and this does nothing.
    for (QWidget* field : fields) fieldGrid->removeWidget(field);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // The quotient is the row and the remainder the column: with two to a row, the field at
      // index 3 goes to row 1, column 1; with one to a row, to row 3, column 0.
      fieldGrid->addWidget(fields[i], static_cast<int>(i) / perRow, static_cast<int>(i) % perRow);
    }
  };
  placeFields(1);
  content->addLayout(fieldGrid);

  auto* choices = new QGridLayout;
  choices->setHorizontalSpacing(16);
  choices->setVerticalSpacing(10);
  // Each list is named by its heading, whatever item it holds.
  auto* teacherHeading = textLabel(setup.teacherHeading, 22, false, Qt::black, body);
  auto* teachers = choiceList(QStringLiteral("teacherList"), setup.teacherHeading, setup.teachers, setup.teacher, body);
  teacherHeading->setBuddy(teachers);
  choices->addWidget(teacherHeading, 0, 0);
  choices->addWidget(teachers, 0, 1);
  auto* gradesHeading = textLabel(setup.gradesHeading, 22, false, Qt::black, body);
  auto* stages = choiceList(QStringLiteral("stageList"), setup.gradesHeading, setup.stages, setup.stage, body);
  gradesHeading->setBuddy(stages);
  choices->addWidget(gradesHeading, 1, 0);
  choices->addWidget(stages, 1, 1);
  // The empty third column takes the spare width, so the headings and lists stay together at the
  // near side.
  choices->setColumnStretch(2, 1);
  content->addLayout(choices);
  content->addStretch(1);
  scroll->setWidget(body);
  column->addWidget(scroll, 1);

  auto* button = new QPushButton(setup.buttonText, dialog);
  button->setObjectName(setup.buttonName);
  button->setAccessibleName(setup.buttonText);
  button->setCursor(Qt::PointingHandCursor);
  button->setDefault(true);  // Enter in a field submits
  button->setStyleSheet(buttonCss(kIndigo, 22));
  column->addWidget(button, 0, Qt::AlignRight | Qt::AlignAbsolute);
  // `submit` is copied into the connection because `setup` ends with this function. With no
  // callback, or one that returns false, the dialog stays open with its fields as they are.
  QObject::connect(button, &QPushButton::clicked, dialog, [dialog, submit = setup.submit] {
    if (submit && submit()) dialog->accept();
  });

  // As high as the whole content, when the window has the room; the
  // window's message bar stays in sight below it. Too low for the content
  // in one column, the fields go two to a row in a wider dialog.
  dialog->ensurePolished();
  // The height of everything but the scrolled part: title, button, margins and spacing. The polish
  // above comes first, so that the stylesheets' fonts and borders count in the size hints.
  const int chrome = dialog->sizeHint().height() - scroll->sizeHint().height();
  const QSize room = window.size();
  // Leaves 70 pixels above and below. In a window 700 high the dialog gets at most 560: with 180
  // of chrome and 420 of content it would need 180 + 420 + 8 = 608, so the fields go two to a row.
  // In a window 800 high the limit is 660 and one column fits.
  const int most = room.height() - 2 * 70;
  int width = std::min(820, room.width() - 80);
  if (chrome + body->sizeHint().height() + 8 > most && fields.size() > 1) {
    placeFields(2);
    // A window 1000 wide gives min(1100, 920) = 920 here, against min(820, 920) = 820 for one
    // column.
    width = std::min(1100, room.width() - 80);
    // Drops the layout's cached sizes, so that the height measured next is that of the new
    // arrangement. If even that is too high, the dialog stops at `most` and the content scrolls.
    content->invalidate();
  }
  dialog->resize(width, std::min(chrome + body->sizeHint().height() + 8, most));
  dialog->open();
  if (first) first->setFocus();
  return dialog;
}

// ------------------------------------------------------------ buyers

BuyerDialogTexts BuyerDialogTexts::catalogue() {
  const S s = S::current();
  // The texts fill the struct by position. All seven members are QString, so a change of their
  // order there would swap texts without a compile error; the same holds for literal().
  return {qs(s.studentData()),  qs(s.studentCategory()) + QStringLiteral(" :"), qs(s.studentId_Phone()),
          qs(s.search()),       qs(s.startSearching()),
          qs(s.studentPhone()), qs(s.studentPhone())};
}

BuyerDialogTexts BuyerDialogTexts::literal() {
  return {QStringLiteral("Student Data"),  QStringLiteral("Student category :"), QStringLiteral("Student id/phone"),
          QStringLiteral("Search"),        QStringLiteral("Start Searching"),    QStringLiteral("Student phone"),
          QStringLiteral("Student Phone")};
}

namespace {

// The buyer dialog's widgets and what they do; lives as long as the dialog.
class BuyerForm : public QObject {
 public:
  // Being a child of the dialog, the form is deleted with it, and its connections end then too.
  BuyerForm(AppWindow& window, QDialog* dialog, BuyerDialogSetup setup)
      : QObject(dialog), window_(window), dialog_(dialog), setup_(std::move(setup)) {}

  void build(QVBoxLayout* column) {
    const BuyerDialogTexts& t = setup_.texts;
    QWidget* parent = column->parentWidget();
    if (!setup_.item.isEmpty()) {
      auto* item = textLabel(setup_.item, 20, true, kIndigo, parent);
      item->setObjectName(QStringLiteral("saleItem"));
      item->setWordWrap(true);
      // The side is picked from the label's own direction, and AlignAbsolute keeps Qt from
      // mirroring it a second time in a right-to-left layout.
      item->setAlignment(Qt::AlignAbsolute | (item->isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft));
      column->addWidget(item);
    }

    auto* categoryRow = new QHBoxLayout;
    categoryRow->addWidget(textLabel(t.category, 20, false, Qt::black, parent));
    // The held values are compared literally in centerChosen(), so they must not be translated or
    // reworded on one side only.
    const Choices categories = {{QStringLiteral("Center Student"), QStringLiteral("Center Student")},
                                {QStringLiteral("Not Center Student"), QStringLiteral("Not Center Student")}};
    category_ = choiceList(QStringLiteral("buyerCategory"), t.category, categories, setup_.pick.category, parent);
    categoryRow->addWidget(category_);
    categoryRow->addStretch(1);
    column->addLayout(categoryRow);

    forms_ = new QStackedWidget(parent);
    // The order counts: showForm() picks page 0 for a center student and page 1 for a walk-in.
    // Both pages must exist before the first lookup or display, which touch the widgets of both.
    forms_->addWidget(centerForm(forms_));
    forms_->addWidget(walkInForm(forms_));
    column->addWidget(forms_, 1);
    // Connected after choiceList() made its own connection to the same signal. Slots run in the
    // order they were connected, so the category is already stored when showForm() reads it.
    QObject::connect(category_, &QComboBox::activated, this, [this] { showForm(); });

    // Opened again, the field shows what was left in it, selected, so a
    // card scanned next replaces it; the lookup runs again on the records
    // as they are now.
    if (!setup_.pick.text->isEmpty()) lookUp();
    showForm();
  }

 private:
  // Any value other than this exact text, an empty one included, counts as a walk-in.
  bool centerChosen() const { return *setup_.pick.category == QStringLiteral("Center Student"); }

  QLineEdit* field(const QString& label, const QString& objectName, QWidget* parent, QBoxLayout* into) {
    auto* box = new OutlinedBox(label, parent);
    box->setFixedWidth(kFieldWidth);
    box->frame()->setStyleSheet(QStringLiteral("#outline { background: white; border: 2px solid %1; "
                                               "border-radius: %2px; }")
                                    .arg(kDarkBlue.name())
                                    .arg(kRadius));
    QHBoxLayout* row = box->row();  // kept below the label on the border
    // Both fields start from the same stored text, since the pick holds one text for the two
    // forms.
    auto* edit = new QLineEdit(*setup_.pick.text, box->frame());
    edit->setObjectName(objectName);
    edit->setAccessibleName(label);
    edit->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; font-size: 22px; }"));
    row->addWidget(edit);
    into->addWidget(box, 0, Qt::AlignTop);
    // `textEdited` reports only the user's own edits. typed() copies the text to the other field
    // with setText, which therefore does not call it again.
    QObject::connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) { typed(text); });
    return edit;
  }

  QWidget* centerForm(QWidget* parent) {
    auto* form = new QWidget(parent);
    auto* row = new QHBoxLayout(form);
    row->setContentsMargins(0, 8, 0, 0);
    row->setSpacing(16);
    auto* label = textLabel(setup_.texts.idPhone, 20, false, Qt::black, form);
    row->addWidget(label, 0, Qt::AlignTop);
    search_ = field(setup_.texts.search, QStringLiteral("buyerSearch"), form, row);
    label->setBuddy(search_);
    // Enter acts on the student found by the last lookup, so a scanned card that ends in Enter
    // sells without a click.
    QObject::connect(search_, &QLineEdit::returnPressed, this, [this] { enterInSearch(); });

    results_ = new QWidget(form);
    results_->setObjectName(QStringLiteral("buyerResults"));
    results_->setFixedWidth(kFieldWidth);
    resultsColumn_ = new QVBoxLayout(results_);
    resultsColumn_->setContentsMargins(0, 8, 0, 0);
    row->addWidget(results_, 0, Qt::AlignTop);
    row->addStretch(1);
    return form;
  }

  QWidget* walkInForm(QWidget* parent) {
    auto* form = new QWidget(parent);
    auto* row = new QHBoxLayout(form);
    row->setContentsMargins(0, 8, 0, 0);
    row->setSpacing(16);
    auto* label = textLabel(setup_.texts.phoneLabel, 20, false, Qt::black, form);
    row->addWidget(label, 0, Qt::AlignTop);
    auto* stack = new QVBoxLayout;
    phone_ = field(setup_.texts.phoneField, QStringLiteral("buyerPhone"), form, stack);
    label->setBuddy(phone_);
    walkIn_ = new QPushButton(form);
    walkIn_->setObjectName(QStringLiteral("walkInBuyer"));
    walkIn_->setCursor(Qt::PointingHandCursor);
    // Push buttons in a dialog are auto-default, and Enter in a field would press one as well.
    // With returnPressed connected below, a single Enter could then act twice.
    walkIn_->setAutoDefault(false);
    walkIn_->setStyleSheet(buttonCss(kIndigo, 25) +
                           QStringLiteral("QPushButton:disabled { color: #9e9e9e; border-color: #9e9e9e; }"));
    walkIn_->setMinimumWidth(kFieldWidth);
    stack->addWidget(walkIn_, 0, Qt::AlignLeft);
    stack->addStretch(1);
    row->addLayout(stack);
    row->addStretch(1);
    QObject::connect(walkIn_, &QPushButton::clicked, this, [this] { sellToWalkIn(); });
    QObject::connect(phone_, &QLineEdit::returnPressed, this, [this] { sellToWalkIn(); });
    return form;
  }

  void showForm() {
    // Reads the stored category, not the list, so it works the same on opening and after a choice.
    const bool center = centerChosen();
    forms_->setCurrentIndex(center ? 0 : 1);
    showResults();
    QLineEdit* edit = center ? search_ : phone_;
    // Focus goes to the field of the page now visible, with its text selected so the next input
    // replaces it.
    edit->setFocus();
    edit->selectAll();
  }

  // Every change of the text: nobody found and nobody selected, then the
  // exact lookup for a registered student.
  void typed(const QString& text) {
    *setup_.pick.text = text;
    // Keeps the two fields equal. The field being typed in already holds the text and is skipped,
    // because setText would move its cursor to the end in the middle of an edit.
    for (QLineEdit* other : {search_, phone_}) {
      if (other->text() != text) other->setText(text);
    }
    lookUp();
    showResults();
  }

  // Leaves at most one student in `found`. The old result is cleared first, so a text that matches
  // nobody cannot leave the previous student on offer.
  void lookUp() {
    setup_.pick.found->clear();
    *setup_.pick.selected = emptyStudent();
    // A walk-in is not looked up: `found` stays empty and the phone form sells by the text alone.
    if (!centerChosen()) return;
    const std::string q = u8(*setup_.pick.text);
    const store::Box& students = Variables().students;
    // Uses the caller's index when there is one and otherwise searches the box directly. Either
    // may give an empty reference, which is not stored, so the entries of `found` can be
    // dereferenced unchecked.
    StudentRef s = setup_.pick.index ? setup_.pick.index->findExactly(students, q) : findStudentExactly(students, q);
    if (s) setup_.pick.found->push_back(std::move(s));
  }

  void showResults() {
    // takeAt hands the item over to the caller, so it is deleted here apart from its widget. The
    // stretch added at the end has no widget, hence the check.
    while (QLayoutItem* item = resultsColumn_->takeAt(0)) {
      if (QWidget* w = item->widget()) {
        // Out of the dialog now; deleted once the event that got here ends.
        w->hide();
        w->setParent(nullptr);
        w->deleteLater();
      }
      delete item;
    }
    const QString& text = *setup_.pick.text;
    if (text.isEmpty()) {
      auto* start = textLabel(setup_.texts.startSearching, 22, false, kIndigo, results_);
      start->setObjectName(QStringLiteral("startSearching"));
      resultsColumn_->addWidget(start, 0, Qt::AlignHCenter);
    } else {
      for (const StudentRef& s : *setup_.pick.found) {
        auto* button = new QPushButton(qs(s->name), results_);
        button->setObjectName(QStringLiteral("buyerResult"));
        button->setAccessibleName(qs(s->name));
        button->setAccessibleDescription(qs(s->cardId));
        button->setCursor(Qt::PointingHandCursor);
        button->setAutoDefault(false);
        button->setStyleSheet(buttonCss(kIndigo, 25));
        // Holds its own reference, because `s` refers to an element of `found`, which the next
        // keystroke clears.
        StudentRef buyer = s;
        QObject::connect(button, &QPushButton::clicked, this, [this, buyer] { sellTo(*buyer); });
        resultsColumn_->addWidget(button);
      }
    }
    resultsColumn_->addStretch(1);
    // Blank text counts as none: two spaces give an empty, disabled button. Other text is shown as
    // typed, outer spaces included.
    const QString shown = text.trimmed().isEmpty() ? QString() : text;
    walkIn_->setText(shown);
    walkIn_->setAccessibleName(setup_.texts.phoneField + QStringLiteral(" ") + shown);
    walkIn_->setEnabled(!shown.isEmpty());
  }

  void enterInSearch() {
    if (!setup_.pick.found->empty()) {
      // Copied, so the buyer stays valid whatever the action does to `found` during the sale.
      const Student buyer = *setup_.pick.found->front();
      sellTo(buyer);
    } else if (setup_.refuseUnknown) {
      window_.showFailure(*setup_.pick.text + QStringLiteral(" Not Activated!"));
    }
  }

  void sellToWalkIn() {
    // A walk-in buyer is known only by the number typed: none, no sale.
    if (setup_.pick.text->trimmed().isEmpty()) {
      window_.showFailure(QStringLiteral("Please enter the buyer's phone"));
      return;
    }
    // Passes the text as typed; the trim above serves only to test for blank input. That test is
    // needed although the button is disabled then, since Enter in the phone field also comes here.
    sellTo(walkInBuyer(u8(*setup_.pick.text)));
  }

  void sellTo(const Student& buyer) {
    *setup_.pick.selected = buyer;
    // The selection above is stored before the action runs, so the action can read it from the
    // caller's state too. A refused action leaves the dialog open with that buyer still selected.
    if (setup_.act && setup_.act(buyer)) dialog_->accept();
  }

  AppWindow& window_;
  QDialog* dialog_;
  // Owns the texts and the callback, but its `pick` only points at the caller's state.
  BuyerDialogSetup setup_;
  // The widgets from here on are null until build() has run; Qt's parent links own them, not this
  // class.
  QComboBox* category_ = nullptr;
  QStackedWidget* forms_ = nullptr;
  QLineEdit* search_ = nullptr;
  QLineEdit* phone_ = nullptr;
  QWidget* results_ = nullptr;
  QVBoxLayout* resultsColumn_ = nullptr;
  QPushButton* walkIn_ = nullptr;
};

}  // namespace

QDialog* openBuyerDialog(AppWindow& window, BuyerDialogSetup setup) {
  auto* dialog = new RoundedDialog(&window);
  QVBoxLayout* column = shell(dialog, setup.objectName, setup.texts.title, 25, 2, 8);
  // `setup` is moved from here on, so the frame, which needs its name and title, is made first.
  auto* form = new BuyerForm(window, dialog, std::move(setup));
  // Multiplies before dividing, as 4 / 5 alone is 0 in integers: a window of 1280 by 800 gives
  // 1024 by 640.
  dialog->resize(window.width() * 4 / 5, window.height() * 4 / 5);
  form->build(column);
  dialog->open();
  // Opening moved the focus to the dialog: back to the field.
  if (QWidget* edit = dialog->findChild<QStackedWidget*>()->currentWidget()->findChild<QLineEdit*>())
    edit->setFocus();
  return dialog;
}

QDialog* openBatchChoiceDialog(AppWindow& window, const QString& serial, const std::vector<BatchChoice>& batches,
                               std::function<void(std::size_t)> chosen) {
  auto* dialog = new RoundedDialog(&window);
  QVBoxLayout* column = shell(dialog, QStringLiteral("batchChoiceDialog"), QStringLiteral("Which code?"), 25, 2, 8);
  QWidget* parent = column->parentWidget();
  auto* note = textLabel(QStringLiteral("More than one code has the serial ") + serial, 20, false, Qt::black, parent);
  note->setObjectName(QStringLiteral("batchChoiceNote"));
  note->setWordWrap(true);
  column->addWidget(note);

  // The list scrolls when the batches are more than the window holds.
  auto* scroll = new QScrollArea(parent);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* list = new QWidget(scroll);
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(8);
  QPushButton* first = nullptr;
  for (std::size_t i = 0; i < batches.size(); ++i) {
    const BatchChoice& b = batches[i];
    // A sold-out batch keeps its place in the list with a note and a disabled button, so positions
    // still match `batches`.
    const QString text = b.remaining ? b.line : b.line + QStringLiteral("  (No Remainig)");
    auto* button = new QPushButton(text, list);
    button->setObjectName(QStringLiteral("batchChoice"));
    button->setAccessibleName(text);
    button->setEnabled(b.remaining);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(true);  // Enter presses the button that has the keys
    button->setStyleSheet(buttonCss(kIndigo, 22) +
                          QStringLiteral("QPushButton:disabled { color: #9e9e9e; border-color: #9e9e9e; }"));
    // Each button keeps its own copy of the callback and its index, as the parameters are gone by
    // the time one is pressed.
    QObject::connect(button, &QPushButton::clicked, dialog, [dialog, chosen, i] {
      // Closes before calling back, so that a dialog opened by `chosen` does not come up over this
      // one. Deletion waits for the event loop, so the captured values are still valid on the next
      // line.
      dialog->accept();
      if (chosen) chosen(i);
    });
    if (b.remaining && !first) first = button;
    rows->addWidget(button);
  }
  rows->addStretch(1);
  scroll->setWidget(list);
  column->addWidget(scroll, 1);

  dialog->resize(window.width() * 3 / 5, window.height() * 3 / 5);
  dialog->open();
  // Stays null when there are no batches or none has codes left; then no button is given the
  // focus.
  if (first) first->setFocus();
  return dialog;
}

}  // namespace ordavo
