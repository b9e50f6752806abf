/*
 * Shows the registered students as a full-screen table with a search field and a top bar, and
 * turns presses on its cells into actions. Mouse, keyboard and accessibility presses all end in
 * pressCell or pressRowButton, which look the line up in the model and open a dialog, delete, edit
 * or print. The rows live in table_ and are changed here only inside model_->reset, so the model
 * and the view learn of each change. The search text is kept in DeskState, from which both the
 * constructor and reload take it. An edit fills the registration form in the same state, selects
 * its page and then emits closed.
 */
#include "screens/students/all_students.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "classes/registry/management.h"
#include "screens/app/app_window.h"
#include "screens/app/desk_state.h"
#include "screens/app/follow_changes.h"
#include "screens/students/all_students_delegate.h"
#include "screens/students/all_students_look.h"
#include "screens/students/all_students_model.h"
#include "screens/students/print_cards_dialog.h"
#include "screens/students/student_dialog.h"
#include "screens/students/student_teachers_dialog.h"
#include "widgets/accessibility.h"
#include "widgets/icon_picture.h"
#include "widgets/ui_text.h"

namespace ordavo {

using namespace all_students;

namespace {

constexpr int kSearchWidth = 350;
constexpr int kRowHeight = 48;

// Return, the keypad's Enter and Space all count as a press, as on a button.
bool isActivationKey(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

// The white arrow of the back control, pointing the way the screen reads
// from.
QIcon backIcon(bool rightToLeft) {
  const int size = 26;
  return QIcon(iconPicture(size, [rightToLeft](QPainter& p) {
    p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The arrow is drawn pointing left and mirrored for right-to-left: x becomes 26 - x, so the
    // tip at 5 lands at 21. The shift has to come before the flip, or the picture would fall
    // outside the icon.
    if (rightToLeft) {
      p.translate(size, 0);
      p.scale(-1, 1);
    }
    p.drawLine(QPointF(5, 13), QPointF(21, 13));
    p.drawPolyline(QPolygonF({QPointF(12, 6), QPointF(5, 13), QPointF(12, 20)}));
  }));
}

}  // namespace

// ------------------------------------------------------------------- view

// The table as accessibility sees it: the name and the teachers are pressed
// like buttons, and a row's delete and edit are buttons of their own.
class AllStudents::View : public QTableView, public PressableItems {
 public:
  View(AllStudents* screen, QWidget* parent) : QTableView(parent), screen_(screen) {}

  // These two columns must be the ones pressCell acts on; a column added here alone would be
  // offered as a button that does nothing.
  bool isPressable(const QModelIndex& index) const override {
    return index.column() == NameColumn || index.column() == TeachersColumn;
  }
  void pressItem(const QModelIndex& index) override { screen_->pressCell(index.row(), index.column()); }
  // The position in this list is the button number handed to itemButtonRect and pressItemButton,
  // so the order must stay that of RowButton: delete 0, edit 1, print 2.
  QStringList itemButtons(const QModelIndex& index) const override {
    return index.column() == ActionsColumn ? QStringList{kDelete, kEdit, kPrintCard} : QStringList{};
  }
  // Uses the geometry the delegate paints and tests clicks with, so the reported place is where
  // the button is seen.
  QRect itemButtonRect(const QModelIndex& index, int button) const override {
    return rowButtonRect(visualRect(index), button);
  }
  void pressItemButton(const QModelIndex& index, int button) override {
    screen_->pressRowButton(index.row(), button);
  }

 private:
  AllStudents* screen_;
};

// ----------------------------------------------------------------- screen

QRect AllStudents::rowButtonRect(const QRect& cell, int button) {
  // Delete and Edit take 28 parts in 100 each, "Print card" the rest.
  const QRect inner = cell.adjusted(5, 8, -5, -8);
  const int gap = 5;
  const int room = inner.width() - 2 * gap;
  // The last button takes the remainder, so what integer division drops is not lost. A cell 200
  // wide leaves 190 inside the margins and 180 without the two gaps: widths 50, 50 and 80,
  // starting 5, 60 and 115 from the cell's left edge and ending 5 before its right edge.
  const int widths[RowButtonCount] = {room * 28 / 100, room * 28 / 100, room - 2 * (room * 28 / 100)};
  int left = inner.left();
  for (int b = 0; b < button; ++b) left += widths[b] + gap;
  return {left, inner.top(), widths[button], inner.height()};
}

AllStudents::AllStudents(AppWindow& window, DeskState& state, QWidget* parent)
    : QWidget(parent), window_(window), state_(state) {
  setObjectName(QStringLiteral("allStudents"));
  setAccessibleName(QStringLiteral("All Students"));
  // A plain QWidget subclass does not paint a style sheet background by itself; this attribute
  // makes it do so.
  setAttribute(Qt::WA_StyledBackground, true);  // covers the main screen beneath
  setStyleSheet(QStringLiteral("#allStudents { background: white; }"));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildTopBar());

  auto* content = new QVBoxLayout;
  content->setContentsMargins(16, 12, 16, 16);
  content->setSpacing(12);

  auto* searchLabel = new QLabel(QStringLiteral("Search"), this);
  searchLabel->setObjectName(QStringLiteral("allStudentsSearchLabel"));
  searchLabel->setStyleSheet(QStringLiteral("color: black; font-size: 18px;"));
  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("allStudentsSearch"));
  search_->setAccessibleName(QStringLiteral("Search"));
  search_->setPlaceholderText(QStringLiteral("Search"));
  search_->setFixedWidth(kSearchWidth);
  search_->setClearButtonEnabled(true);
  search_->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 2px solid %1; border-radius: 12px; "
                                        "font-size: 20px; padding: 6px 12px; }")
                             .arg(kIndigo.name()));
  searchLabel->setBuddy(search_);
  setFocusProxy(search_);  // the keys go to the search when the screen opens
  auto* fieldColumn = new QVBoxLayout;
  fieldColumn->setSpacing(4);
  fieldColumn->addWidget(searchLabel);
  fieldColumn->addWidget(search_);
  auto* searchRow = new QHBoxLayout;
  searchRow->addLayout(fieldColumn);
  searchRow->addStretch(1);
  content->addLayout(searchRow);

  auto* frame = new QFrame(this);
  frame->setObjectName(QStringLiteral("allStudentsFrame"));
  frame->setStyleSheet(QStringLiteral("#allStudentsFrame { background: white; border: 2px solid %1; border-radius: %2px; }")
                           .arg(kIndigo.name())
                           .arg(kRadius));
  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->setContentsMargins(8, 8, 8, 8);

  // The model is made over a table_ that is still empty; the rows are loaded at the end of the
  // constructor, once the view and its columns are set up.
  model_ = new AllStudentsModel(table_, this);
  view_ = new View(this, frame);
  view_->setObjectName(QStringLiteral("allStudentsTable"));
  view_->setAccessibleName(QStringLiteral("Students"));
  view_->setModel(model_);
  // The view has to be the delegate's parent: the delegate casts its parent() to the view in order
  // to repaint the cell under the pointer.
  view_->setItemDelegate(new AllStudentsDelegate(this, view_));
  view_->setFrameShape(QFrame::NoFrame);
  view_->setShowGrid(false);
  view_->setWordWrap(false);
  // Without tracking, moves arrive only while a mouse button is held, and the lit button in the
  // last column would not follow the pointer.
  view_->setMouseTracking(true);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Nothing is selected or edited in place; the keys work on the current cell alone, which the
  // delegate marks through its focus state.
  view_->setSelectionMode(QAbstractItemView::NoSelection);
  view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->verticalHeader()->hide();
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view_->verticalHeader()->setDefaultSectionSize(kRowHeight);
  QFont cellFont = view_->font();
  cellFont.setPixelSize(kCellPixels);
  view_->setFont(cellFont);
  view_->setStyleSheet(QStringLiteral(
      "QTableView { background: white; color: black; border: none; }"
      "QTableView::item { border-bottom: 1px solid #E0E0E0; }"
      "QHeaderView::section { background: white; color: black; font-weight: bold; font-size: 18px; "
      "border: none; border-bottom: 2px solid %1; padding: 6px 4px; }")
                            .arg(kIndigo.name()));
  QHeaderView* header = view_->horizontalHeader();
  header->setHighlightSections(false);
  header->setSectionsClickable(false);
  header->setMinimumSectionSize(60);
  // Names take what the fixed columns leave (a teacher's button is as wide
  // as a teacher's usual name); a fixed column is never narrower than its
  // header, so the headers never run together.
  QFont headerFont = view_->font();
  headerFont.setPixelSize(18);
  headerFont.setBold(true);
  const QFontMetrics headerMetrics(headerFont);
  // One width for each Column, in that order; 0 marks the column that stretches. A column added to
  // the enum needs its width here, or it gets 0 and shares the stretch with the names.
  const int widths[ColumnCount] = {0, 105, 105, 80, 120, 80, 125, 115, 140, 200};
  for (int c = 0; c < ColumnCount; ++c) {
    if (widths[c] == 0) {
      header->setSectionResizeMode(c, QHeaderView::Stretch);
    } else {
      header->setSectionResizeMode(c, QHeaderView::Fixed);
      // The header text plus 28 pixels is the lower bound: a header measuring 90 makes a 105
      // column 118 wide, while one measuring 70 leaves it at 105.
      header->resizeSection(c, std::max(widths[c], headerMetrics.horizontalAdvance(AllStudentsModel::headers()[c]) + 28));
    }
  }
  // The filter sees the view's key presses before the table does, so a press on a button cell can
  // be taken away from the table's own key handling.
  view_->installEventFilter(this);
  frameLayout->addWidget(view_);
  content->addWidget(frame, 1);
  column->addLayout(content, 1);

  // The rows are made now; the search kept from the last visit is run again
  // over them.
  const QString kept = state_.allStudents.search;
  model_->reset([&] { table_.load(u8(kept)); });
  // The text is set before textChanged is connected; the other way round, filling the field would
  // run the search a second time over rows just loaded with it.
  search_->setText(kept);
  connect(search_, &QLineEdit::textChanged, this, &AllStudents::search);
  followChanges(this, Change::Students, [this] { reload(); });
}

QWidget* AllStudents::buildTopBar() {
  auto* bar = new QFrame(this);
  bar->setObjectName(QStringLiteral("allStudentsBar"));
  bar->setStyleSheet(QStringLiteral("#allStudentsBar { background: %1; }").arg(kBrand.name()));
  bar->setFixedHeight(60);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(12);
  auto* back = new QToolButton(bar);
  back->setObjectName(QStringLiteral("allStudentsBack"));
  back->setIcon(backIcon(isRightToLeft()));
  back->setIconSize(QSize(26, 26));
  back->setAccessibleName(QStringLiteral("Back"));
  back->setToolTip(QStringLiteral("Back"));
  back->setCursor(Qt::PointingHandCursor);
  back->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; border-radius: 20px; "
                                     "padding: 7px; }"
                                     "QToolButton:hover, QToolButton:focus { background: rgba(255, 255, 255, 50); }"));
  // The screen does not hide itself; it only emits closed and leaves the rest to whoever is
  // connected.
  connect(back, &QToolButton::clicked, this, &AllStudents::closed);
  auto* title = new QLabel(QStringLiteral("All Students"), bar);
  title->setObjectName(QStringLiteral("allStudentsTitle"));
  title->setStyleSheet(QStringLiteral("color: white; font-size: 24px; font-weight: bold;"));
  row->addWidget(back);
  row->addWidget(title);
  row->addStretch(1);
  // Cards for a stage, or for every student without a printed one.
  auto* print = new QToolButton(bar);
  print->setObjectName(QStringLiteral("printCards"));
  print->setText(QStringLiteral("Print cards"));
  print->setAccessibleName(print->text());
  print->setCursor(Qt::PointingHandCursor);
  print->setStyleSheet(QStringLiteral("QToolButton { color: white; background: transparent; border: 2px solid white; "
                                      "border-radius: 12px; font-size: 16px; font-weight: bold; padding: 6px 16px; }"
                                      "QToolButton:hover, QToolButton:focus { background: rgba(255, 255, 255, 50); }"));
  connect(print, &QToolButton::clicked, this, [this] { openPrintCardsDialog(window_, this); });
  row->addWidget(print);
  return bar;
}

// Runs at each change of the field's text. The text is stored first, so a reload or a later visit
// filters by what was typed last.
void AllStudents::search(const QString& text) {
  state_.allStudents.search = text;
  model_->reset([&] { table_.search(u8(text)); });
}

void AllStudents::reload() {
  // The rows from the students as stored, the search kept; the keys stay on
  // the same cell, the table where it was scrolled to.
  const QModelIndex current = view_->currentIndex();
  // Both the current cell and the scroll position are read before the reset, because a model reset
  // makes the view drop its current index.
  const int scrolled = view_->verticalScrollBar()->value();
  model_->reset([&] { table_.load(u8(state_.allStudents.search)); });
  const int rows = model_->rowCount({});
  // Only the old row and column numbers are used, never the old index itself. If the current row
  // was 9 and 9 rows are left, row 8 becomes current; with no rows left there is no current cell.
  if (current.isValid() && rows > 0) view_->setCurrentIndex(model_->index(std::min(current.row(), rows - 1), current.column()));
  // Set last, since making a cell current can scroll the table to it.
  view_->verticalScrollBar()->setValue(scrolled);
}

bool AllStudents::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    const QModelIndex i = view_->currentIndex();
    if (i.isValid() && i.row() < model_->rowCount({})) {
      if (isActivationKey(key)) {
        switch (i.column()) {
          case NameColumn:
          case TeachersColumn: pressCell(i.row(), i.column()); return true;
          // 1 is EditButton. Delete has its own key below, so Enter or Space on this cell never
          // deletes; "Print card" has no key in this filter.
          case ActionsColumn: pressRowButton(i.row(), 1); return true;
          default: break;
        }
      }
      // The Delete key counts only on the cell that holds the buttons; elsewhere in the row it
      // goes on to the table.
      if (key == Qt::Key_Delete && i.column() == ActionsColumn) {
        pressRowButton(i.row(), 0);
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Other columns are ignored. The line is not checked here because openStudent and openTeachers
// each check it.
void AllStudents::pressCell(int line, int column) {
  if (column == NameColumn) openStudent(line);
  if (column == TeachersColumn) openTeachers(line);
}

void AllStudents::pressRowButton(int line, int button) {
  // A click reaches this through the event queue, so the rows may have become fewer since; a line
  // that no longer exists is dropped.
  if (line < 0 || line >= model_->rowCount({})) return;
  const StudentRow row = model_->line(line);
  if (button == DeleteButton) remove(row.phone());
  if (button == EditButton) edit(row);
  if (button == PrintCardButton) printCard(row);
}

// Passing the phone asks for this student's card, where the top bar opens the same dialog without
// one.
void AllStudents::printCard(const StudentRow& row) { openPrintCardsDialog(window_, this, row.phone()); }

void AllStudents::openStudent(int line) {
  if (line < 0 || line >= model_->rowCount({})) return;
  const StudentRow row = model_->line(line);
  // The actions hold the phone or the row, not the line number: a reload while the dialog is open
  // could put another student on that line.
  openStudentDialog(
      row, width(), this, [this, phone = row.phone()] { remove(phone); }, [this, row] { edit(row); },
      [this, row] { printCard(row); });
}

void AllStudents::openTeachers(int line) {
  if (line < 0 || line >= model_->rowCount({})) return;
  openStudentTeachers(AllStudentsModel::teachersShown(model_->line(line)), width(), this);
}

// The student is found by phone. A failure is shown to the user and goes no further; the table is
// not touched here, as the rows are made again by reload on Change::Students.
void AllStudents::remove(const std::string& phone) {
  try {
    Management().deleteStudent(phone);
  } catch (const std::exception& e) {
    window_.showFailure(qs(e.what()));
  }
}

void AllStudents::edit(const StudentRow& row) {
  // The correction starts from the student as stored, so its card id,
  // school, teachers, assign date and what it owes are kept.
  const std::optional<Student> student = storedStudent(row.phone());
  // The row shown can be older than the store, so the student may be gone; the form and the
  // selected page are then left as they were.
  if (!student) {
    window_.showFailure(qs(row.name()) + QStringLiteral(" is no longer stored"));
    return;
  }
  try {
    // If this throws, the message is shown and the screen stays open, with the page not switched.
    startCorrection(state_.registration, *student);
  } catch (const std::exception& e) {
    window_.showFailure(QString::fromUtf8(e.what()));
    return;
  }
  // The page is chosen before the signal, so that a slot connected to closed already finds it.
  state_.selectedPage = 4;  // Add Student
  emit closed();
}

}  // namespace ordavo
