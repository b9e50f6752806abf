/*
 * Lists the stored students in a searchable table that covers the main screen, and lets the desk
 * view, delete or correct one. table_ holds the lines, Model hands them to the view, and Delegate
 * paints them and finds out which button a click hit. Mouse, keyboard and accessibility all end in
 * pressCell or pressRowButton, which take a line number of the table as currently shown. table_ is
 * changed only through Model's reset and drop, so that the view hears of it. A correction leaves
 * through the shared state: edit() fills it, picks the page and emits closed.
 */
#include "screens/registry/all_students.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "classes/common/variables.h"
#include "screens/app/app_window.h"
#include "screens/app/desk_state.h"
#include "store/error.h"
#include "widgets/accessibility.h"
#include "widgets/ui_text.h"

namespace ordavo {

namespace {

// fromRgba reads 0xAARRGGBB, so the leading FF makes this opaque; the colours below are given as
// red, green and blue and are opaque by default.
const QColor kBrand = QColor::fromRgba(0xFF3F38A2);
const QColor kIndigo(0x3F, 0x51, 0xB5);
const QColor kIndigoTint(0xE8, 0xEA, 0xF6);
const QColor kRed(0xF4, 0x43, 0x36);
const QColor kBlue(0x21, 0x96, 0xF3);
constexpr int kRadius = 18;
constexpr int kSearchWidth = 350;
constexpr int kRowHeight = 48;
constexpr int kDialogHeight = 300;
constexpr int kCellPixels = 15;

// The order has to follow the column constants (NameColumn to ActionsColumn), because headerData
// and the width loop index this list by column number. It is built once, on first use.
const QStringList& headers() {
  static const QStringList h = {
      QStringLiteral("Name"),   QStringLiteral("Phone"),       QStringLiteral("Parent"),
      QStringLiteral("ID"),     QStringLiteral("Stage"),       QStringLiteral("Branch"),
      QStringLiteral("Assign Date"), QStringLiteral("Parent Job"), QStringLiteral("Teachers"),
      QStringLiteral("Actions")};
  return h;
}

const QString kDelete = QStringLiteral("Delete");
const QString kEdit = QStringLiteral("Edit");

bool isActivationKey(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

// Arabic names read right to left, digits and all; a list of teachers reads
// the way its first name does.
Qt::LayoutDirection directionOf(QString text) {
  // Takes the text by value because it strips the isolate marks that teachersShown puts round each
  // name. The search for the first strong letter skips isolated text, so a list with its marks
  // left in would count as left to right even when its names are Arabic.
  text.remove(QChar(0x2068)).remove(QChar(0x2069));
  return text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

// The teachers joined with ", ", each name set apart for the bidi
// algorithm so that Arabic and English names keep their own order.
QString teachersShown(const StudentRow& row) {
  // U+2068 opens an isolate whose direction follows its own first strong letter, and U+2069 closes
  // it. The comma stays outside the marks, so it follows the direction of the whole list. Without
  // teachers the result is an empty string.
  QString text;
  for (const std::string& name : row.teachers()) {
    if (!text.isEmpty()) text += QStringLiteral(", ");
    text += QChar(0x2068) + qs(name) + QChar(0x2069);
  }
  return text;
}

// A label whose paragraph direction follows its text.
QLabel* textLabel(const QString& text, const QString& objectName, const QString& css, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(objectName);
  label->setStyleSheet(css);
  label->setLayoutDirection(directionOf(text));
  label->setAlignment(Qt::AlignCenter);
  return label;
}

// darker(115) divides the brightness by 1.15: the red with its 244 drops to about 212 on hover or
// focus, and darker(135) takes it to about 181 while pressed.
QString buttonCss(const QColor& color) {
  return QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 10px; "
                        "font-weight: bold; font-size: 16px; padding: 8px 22px; }"
                        "QPushButton:hover, QPushButton:focus { background: %2; }"
                        "QPushButton:pressed { background: %3; }")
      .arg(color.name(), color.darker(115).name(), color.darker(135).name());
}

// The white arrow of the back control, pointing the way the screen reads
// from.
QIcon backIcon(bool rightToLeft) {
  const qreal dpr = 2.0;
  const int size = 26;
  QPixmap pm(QSize(size, size) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // Mirrors the drawing by mapping x to 26 - x: the tip at 5 moves to 21, so the one set of
  // coordinates below serves both directions. The shift has to come before the scale, or the arrow
  // would land outside the pixmap.
  if (rightToLeft) {
    p.translate(size, 0);
    p.scale(-1, 1);
  }
  p.drawLine(QPointF(5, 13), QPointF(21, 13));
  p.drawPolyline(QPolygonF({QPointF(12, 6), QPointF(5, 13), QPointF(12, 20)}));
  return QIcon(pm);
}

// A frameless dialog drawn as a white card with a rounded indigo border; a
// close control in its corner and Esc close it.
class CardDialog : public QDialog {
 public:
  // Builds the card and its close button, whose object name is the dialog's with "Close" added;
  // callers put their content below it through body(). The dialog deletes itself on closing, so it
  // must be made with new and its pointer not kept beyond that.
  CardDialog(const QString& title, const QString& objectName, QWidget* parent)
      : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(objectName);
    setWindowTitle(title);
    setAccessibleName(title);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("cardFrame"));
    frame->setStyleSheet(QStringLiteral("#cardFrame { background: white; border: 2px solid %1; border-radius: %2px; }")
                             .arg(kIndigo.name())
                             .arg(kRadius));
    outer->addWidget(frame);
    body_ = new QVBoxLayout(frame);
    body_->setContentsMargins(20, 8, 12, 20);
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    auto* close = new QToolButton(frame);
    close->setObjectName(objectName + QStringLiteral("Close"));
    close->setText(QStringLiteral("✕"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: none; "
                                        "font-size: 18px; padding: 2px 6px; }"
                                        "QToolButton:hover, QToolButton:focus { background: %2; border-radius: 6px; }")
                             .arg(kIndigo.name(), kIndigoTint.name()));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    top->addWidget(close);
    body_->addLayout(top);
  }

  QVBoxLayout* body() { return body_; }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QDialog::resizeEvent(e);
    // Cut the window's corners to the card's rounded border.
    QPainterPath path;
    // Worked out again on each resize, since the layout may still change the size after
    // construction. kRadius is also the frame's border radius, so mask and border stay in step.
    path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
  }

 private:
  QVBoxLayout* body_;
};

}  // namespace

// ------------------------------------------------------------------ model

// The lines the table shows; texts are made only for the cells drawn.
class AllStudents::Model : public QAbstractTableModel {
 public:
  Model(StudentTable& table, QObject* parent) : QAbstractTableModel(parent), table_(table) {}

  // There is no range check here, so callers compare the row with rowCount first. The reference
  // points into the table's own list; whoever goes on to change the table has to copy the line.
  const StudentRow& line(int row) const { return table_.shown()[static_cast<std::size_t>(row)]; }

  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(table_.shown().size());
  }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : ColumnCount; }

  QVariant data(const QModelIndex& index, int role) const override {
    // The row is checked as well as the index, because line() would read past the end for a row
    // that is no longer shown.
    if (!index.isValid() || index.row() >= rowCount({})) return {};
    const StudentRow& r = line(index.row());
    switch (role) {
      case Qt::DisplayRole:
        // The last column has no text to draw, since the delegate paints its two buttons;
        // accessibility gets their names under its own role instead.
        return index.column() == ActionsColumn ? QString() : text(r, index.column());
      case Qt::ToolTipRole:
        return index.column() == ActionsColumn ? QVariant() : QVariant(text(r, index.column()));
      case Qt::AccessibleTextRole:
        return index.column() == ActionsColumn ? kDelete + QStringLiteral(", ") + kEdit : text(r, index.column());
      case Qt::AccessibleDescriptionRole:
        if (index.column() == NameColumn) return QStringLiteral("Enter shows the student");
        if (index.column() == TeachersColumn) return QStringLiteral("Enter shows the teachers");
        if (index.column() == ActionsColumn) return QStringLiteral("Enter edits, the Delete key deletes");
        return {};
      case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
      default:
        return {};
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return headers()[section];
    return {};
  }

  // Runs `change` on the table between a reset of the view.
  template <class F>
  void reset(F change) {
    // The view must be told before the lines change and again after, or it would keep using row
    // numbers that no longer fit. A reset also drops the current cell.
    beginResetModel();
    change();
    endResetModel();
  }

  // Drops the lines of `phone` from the view and the table.
  void drop(const std::string& phone) {
    // When the phone is shown on exactly one line, only that row is announced as removed, which
    // spares the rest of the view a reset. With none or several lines the whole view is reset. The
    // position is looked up first because beginRemoveRows must run while the line is still in the
    // table: a line at position 7 is announced as rows 7 to 7.
    const auto at = table_.shownPositions(phone);
    if (at.size() == 1) {
      const int row = static_cast<int>(at.front());
      beginRemoveRows({}, row, row);
      table_.drop(phone);
      endRemoveRows();
    } else {
      reset([&] { table_.drop(phone); });
    }
  }

 private:
  static QString text(const StudentRow& r, int column) {
    switch (column) {
      case NameColumn: return qs(r.name());
      case PhoneColumn: return qs(r.phone());
      case ParentColumn: return qs(r.parent());
      case IdColumn: return qs(r.id);
      case StageColumn: return qs(r.stage());
      case BranchColumn: return qs(r.branch());
      case AssignDateColumn: return qs(r.assignDate());
      case ParentJobColumn: return qs(r.parrentJob());
      case TeachersColumn: return teachersShown(r);
      default: return {};
    }
  }

  StudentTable& table_;
};

// --------------------------------------------------------------- delegate

// Draws the name and the teachers as buttons and the last column as a red
// delete and a blue edit button; a click on one of them is reported.
class AllStudents::Delegate : public QStyledItemDelegate {
 public:
  // `parent` has to be the view: editorEvent casts parent() to QAbstractItemView to repaint the
  // cell under the pointer. `screen` is what the clicks are reported to.
  Delegate(AllStudents* screen, QObject* parent) : QStyledItemDelegate(parent), screen_(screen) {}

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int column = index.column();
    if (column == ActionsColumn) {
      p->save();
      p->setRenderHint(QPainter::Antialiasing);
      const bool hover = option.state & QStyle::State_MouseOver;
      const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
      // The hover state covers the whole cell, so the pointer's position is needed to tell which
      // of the two buttons to light. It is mapped to the viewport, the coordinates option.rect
      // uses; (-1, -1) stands for no pointer.
      const QPoint mouse = hover && view ? view->viewport()->mapFromGlobal(QCursor::pos()) : QPoint(-1, -1);
      paintButton(p, deleteButtonRect(option.rect), kDelete, kRed, deleteButtonRect(option.rect).contains(mouse));
      paintButton(p, editButtonRect(option.rect), kEdit, kBlue, editButtonRect(option.rect).contains(mouse));
      p->restore();
      return;
    }
    const QString text = index.data().toString();
    if (column == NameColumn || column == TeachersColumn) {
      p->save();
      p->setRenderHint(QPainter::Antialiasing);
      const QRectF r = QRectF(option.rect).adjusted(5, 7, -5, -7);
      const bool lit = option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus);
      p->setPen(QPen(kIndigo, 1.5));
      p->setBrush(lit ? kIndigoTint : QColor(Qt::white));
      p->drawRoundedRect(r, 10, 10);
      QFont f = option.font;
      f.setPixelSize(kCellPixels);
      f.setBold(column == NameColumn);
      p->setFont(f);
      p->setPen(kIndigo);
      p->setLayoutDirection(directionOf(text));
      // The frame sits 5 inside the cell on each side and the text another 8: a cell 200 wide
      // leaves 174 for the text, and longer text is cut with an ellipsis. The tooltip has the full
      // text.
      const QRectF textRect = r.adjusted(8, 0, -8, 0);
      p->drawText(textRect, Qt::AlignCenter,
                  QFontMetrics(f).elidedText(text, Qt::ElideRight, static_cast<int>(textRect.width())));
      p->restore();
      return;
    }
    // Works on a copy of the option, so that each cell's direction can follow its own text. The
    // focus flag is taken off to keep the style from drawing its own mark; the dotted frame below
    // replaces it.
    QStyleOptionViewItem o(option);
    o.direction = directionOf(text);
    o.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(p, o, index);
    if (option.state & QStyle::State_HasFocus) {
      p->save();
      p->setPen(QPen(kIndigo, 1, Qt::DotLine));
      // The right and bottom edges move in by 3, not 2, because drawRect with a pen of 1 covers
      // one pixel more than the width: in a cell 100 wide the frame covers pixels 2 to 97, leaving
      // 2 free on each side.
      p->drawRect(option.rect.adjusted(2, 2, -3, -3));
      p->restore();
    }
  }

  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
    if (event->type() == QEvent::MouseMove && index.column() == ActionsColumn) {
      // The lit button follows the pointer inside the cell.
      if (auto* view = qobject_cast<QAbstractItemView*>(parent())) view->viewport()->update(option.rect);
    }
    if (event->type() != QEvent::MouseButtonRelease) {
      return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    const QPoint at = mouse->position().toPoint();
    // The row is passed on as a number because the index may not survive until the queued call
    // runs. The lines can have changed by then too, so openStudent, openTeachers and
    // pressRowButton each check the range again.
    const int row = index.row();
    // Acted on once the view has finished with the click: a delete changes
    // the rows under it.
    auto later = [this](auto fn) { QMetaObject::invokeMethod(screen_, fn, Qt::QueuedConnection); };
    const int column = index.column();
    if (column == NameColumn || column == TeachersColumn) {
      later([s = screen_, row, column] { s->pressCell(row, column); });
      return true;
    }
    if (column == ActionsColumn) {
      // Button 0 is delete and button 1 is edit. The same numbers are used in pressRowButton and
      // by the order of View::itemButtons, so they have to change together. A click on the gap
      // between the buttons does nothing.
      for (int button : {0, 1}) {
        const QRect r = button == 0 ? deleteButtonRect(option.rect) : editButtonRect(option.rect);
        if (r.contains(at)) {
          later([s = screen_, row, button] { s->pressRowButton(row, button); });
          return true;
        }
      }
    }
    return false;
  }

 private:
  static void paintButton(QPainter* p, const QRect& r, const QString& text, const QColor& color, bool lit) {
    p->setPen(Qt::NoPen);
    p->setBrush(lit ? color.darker(115) : color);
    p->drawRoundedRect(QRectF(r), 8, 8);
    QFont f = p->font();
    f.setPixelSize(14);
    f.setBold(true);
    p->setFont(f);
    p->setPen(Qt::white);
    p->drawText(r, Qt::AlignCenter, text);
  }

  AllStudents* screen_;
};

// ------------------------------------------------------------------- view

// The table as accessibility sees it: the name and the teachers are pressed
// like buttons, and a row's delete and edit are buttons of their own.
class AllStudents::View : public QTableView, public PressableItems {
 public:
  // Adds no behaviour of its own for the mouse: the overrides answer which cells and buttons can
  // be pressed, and pass each press to the same two methods of the screen that the delegate uses.
  View(AllStudents* screen, QWidget* parent) : QTableView(parent), screen_(screen) {}

  bool isPressable(const QModelIndex& index) const override {
    return index.column() == NameColumn || index.column() == TeachersColumn;
  }
  void pressItem(const QModelIndex& index) override { screen_->pressCell(index.row(), index.column()); }
  QStringList itemButtons(const QModelIndex& index) const override {
    return index.column() == ActionsColumn ? QStringList{kDelete, kEdit} : QStringList{};
  }
  QRect itemButtonRect(const QModelIndex& index, int button) const override {
    // Uses the same two functions as the delegate's painting and its click test, so the reported
    // place of a button is where it is drawn.
    const QRect cell = visualRect(index);
    return button == 0 ? deleteButtonRect(cell) : editButtonRect(cell);
  }
  void pressItemButton(const QModelIndex& index, int button) override {
    screen_->pressRowButton(index.row(), button);
  }

 private:
  AllStudents* screen_;
};

// ----------------------------------------------------------------- screen

QRect AllStudents::deleteButtonRect(const QRect& cell) {
  // Takes 8 off each side and splits the rest into two halves with a gap of 8. For a cell of 150
  // by 48 at the origin, the inner part is 134 wide and 32 high, so the button starts at 8 and is
  // (134 - 8) / 2 = 63 wide.
  const QRect inner = cell.adjusted(8, 8, -8, -8);
  return {inner.left(), inner.top(), (inner.width() - 8) / 2, inner.height()};
}

QRect AllStudents::editButtonRect(const QRect& cell) {
  const QRect del = deleteButtonRect(cell);
  const QRect inner = cell.adjusted(8, 8, -8, -8);
  // QRect::right() is the last pixel inside, hence the + 1. Continuing the example of a cell 150
  // wide, delete ends at 70, so edit starts at 79 and gets 141 - 78 = 63. When the halves do not
  // come out even, the spare pixel goes to this button.
  return {del.right() + 1 + 8, inner.top(), inner.right() - (del.right() + 8), inner.height()};
}

// Builds the bar, the search field and the table, then loads the lines. The loading comes last
// because it goes through model_, which by then has its view, and the search signal is connected
// only after the kept text has been put in.
AllStudents::AllStudents(AppWindow& window, DeskState& state, QWidget* parent)
    : QWidget(parent), window_(window), state_(state) {
  setObjectName(QStringLiteral("allStudents"));
  setAccessibleName(QStringLiteral("All Students"));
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

  // The model refers to table_ and holds no lines itself; what the table shows is whatever table_
  // holds at that moment.
  model_ = new Model(table_, this);
  view_ = new View(this, frame);
  view_->setObjectName(QStringLiteral("allStudentsTable"));
  view_->setAccessibleName(QStringLiteral("Students"));
  view_->setModel(model_);
  view_->setItemDelegate(new Delegate(this, view_));
  view_->setFrameShape(QFrame::NoFrame);
  view_->setShowGrid(false);
  view_->setWordWrap(false);
  // Brings move events without a held button, which the delegate needs to light the button under
  // the pointer.
  view_->setMouseTracking(true);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Rows cannot be selected, but the current cell still moves with the arrow keys, and eventFilter
  // acts on that cell.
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
  // Names and teachers share what the fixed columns leave; a fixed column is
  // never narrower than its header, so the headers never run together.
  QFont headerFont = view_->font();
  // Size and weight repeat the header rule in the style sheet above, so that the widths measured
  // here fit what is drawn; change both together.
  headerFont.setPixelSize(18);
  headerFont.setBold(true);
  const QFontMetrics headerMetrics(headerFont);
  // In the order of the columns; 0 marks one that stretches. The fixed widths add up to 930, so in
  // a table 1300 wide the name and the teachers get 185 each, as long as no header needs more. A
  // fixed column grows to its header's text plus 28: a text of 110 makes a column of 80 become
  // 138.
  const int widths[ColumnCount] = {0, 120, 120, 80, 140, 80, 125, 115, 0, 150};
  for (int c = 0; c < ColumnCount; ++c) {
    if (widths[c] == 0) {
      header->setSectionResizeMode(c, QHeaderView::Stretch);
    } else {
      header->setSectionResizeMode(c, QHeaderView::Fixed);
      header->resizeSection(c, std::max(widths[c], headerMetrics.horizontalAdvance(headers()[c]) + 28));
    }
  }
  // The filter sees a key before the table does, so Enter, Space and Delete can act on the current
  // cell instead of going to the view.
  view_->installEventFilter(this);
  frameLayout->addWidget(view_);
  content->addWidget(frame, 1);
  column->addLayout(content, 1);

  // The rows are made now; the search kept from the last visit is run again
  // over them.
  const QString kept = state_.allStudents.search;
  {
    Variables v;
    // load is given the kept search along with the students, inside a reset because the model is
    // already attached to the view.
    model_->reset([&] { table_.load(v.students, u8(kept)); });
  }
  // The signal is connected after this line, so putting the kept text back does not run the same
  // search a second time.
  search_->setText(kept);
  connect(search_, &QLineEdit::textChanged, this, &AllStudents::search);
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
  // The direction is read once, while the bar is being built.
  back->setIcon(backIcon(isRightToLeft()));
  back->setIconSize(QSize(26, 26));
  back->setAccessibleName(QStringLiteral("Back"));
  back->setToolTip(QStringLiteral("Back"));
  back->setCursor(Qt::PointingHandCursor);
  back->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; border-radius: 20px; "
                                     "padding: 7px; }"
                                     "QToolButton:hover, QToolButton:focus { background: rgba(255, 255, 255, 50); }"));
  connect(back, &QToolButton::clicked, this, &AllStudents::closed);
  auto* title = new QLabel(QStringLiteral("All Students"), bar);
  title->setObjectName(QStringLiteral("allStudentsTitle"));
  title->setStyleSheet(QStringLiteral("color: white; font-size: 24px; font-weight: bold;"));
  row->addWidget(back);
  row->addWidget(title);
  row->addStretch(1);
  return bar;
}

// Runs on each change of the text. The text goes into the shared state first, which is where the
// constructor finds it on the next visit.
void AllStudents::search(const QString& text) {
  state_.allStudents.search = text;
  Variables v;
  model_->reset([&] { table_.search(v.students, u8(text)); });
}

// Handles the keys for the table only. Enter or Space opens the student or the teachers from their
// cells and edits from the last column; Delete works in the last column only, so that the key does
// nothing to a student while another cell is current. Returning true keeps the key from the view,
// and other keys go on to it.
bool AllStudents::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    const QModelIndex i = view_->currentIndex();
    if (i.isValid() && i.row() < model_->rowCount({})) {
      if (isActivationKey(key)) {
        switch (i.column()) {
          case NameColumn:
          case TeachersColumn: pressCell(i.row(), i.column()); return true;
          case ActionsColumn: pressRowButton(i.row(), 1); return true;
          default: break;
        }
      }
      if (key == Qt::Key_Delete && i.column() == ActionsColumn) {
        pressRowButton(i.row(), 0);
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Does not check the line itself; both methods it calls do. Columns other than these two are
// ignored, so callers may pass any column.
void AllStudents::pressCell(int line, int column) {
  if (column == NameColumn) openStudent(line);
  if (column == TeachersColumn) openTeachers(line);
}

void AllStudents::pressRowButton(int line, int button) {
  if (line < 0 || line >= model_->rowCount({})) return;
  // A copy, not the reference that line() gives: remove() takes this line out of the table while
  // the phone is still in use, and edit() gets a row that does not depend on the table.
  const StudentRow row = model_->line(line);
  if (button == 0) remove(row.phone());
  if (button == 1) edit(row);
}

// Shows one student in a card with buttons to delete and edit. The dialog works on a copy of the
// line, so it keeps its texts and acts on the same student even if the table is searched or
// changed beneath it.
void AllStudents::openStudent(int line) {
  if (line < 0 || line >= model_->rowCount({})) return;
  const StudentRow row = model_->line(line);
  auto* dialog = new CardDialog(QStringLiteral("Student"), QStringLiteral("studentDialog"), this);
  dialog->setFixedHeight(kDialogHeight);
  // 200 less than the screen, but held between 760 and 1000: a screen of 1366 gives 1000, one of
  // 1100 gives 900, and one of 800 gives 760.
  dialog->setMinimumWidth(qMin(1000, qMax(760, width() - 200)));

  const QString labelCss = QStringLiteral("color: %1; font-weight: bold; font-size: 30px;").arg(kIndigo.name());
  const QString valueCss = QStringLiteral("color: %1; font-size: 20px;").arg(kIndigo.name());
  const QString parent = row.parent().empty() ? QStringLiteral("Unknown") : qs(row.parent());
  const std::pair<QString, QString> lines[] = {{QStringLiteral("Name"), qs(row.name())},
                                               {QStringLiteral("ID"), qs(row.id)},
                                               {QStringLiteral("Phone"), qs(row.phone())},
                                               {QStringLiteral("Parent Phone"), parent}};
  // Runs parallel to `lines`: entry n completes the object names of the n-th label and value, so
  // the two arrays need the same order and length.
  const QString names[] = {QStringLiteral("Name"), QStringLiteral("Id"), QStringLiteral("Phone"),
                           QStringLiteral("ParentPhone")};
  auto* spread = new QHBoxLayout;
  spread->setSpacing(24);
  int n = 0;
  for (const auto& [label, value] : lines) {
    auto* pair = new QVBoxLayout;
    pair->setSpacing(6);
    pair->addWidget(textLabel(label, QStringLiteral("studentDialogLabel") + names[n], labelCss, dialog));
    auto* v = textLabel(value, QStringLiteral("studentDialog") + names[n], valueCss, dialog);
    v->setAccessibleName(label);
    v->setWordWrap(true);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pair->addWidget(v);
    pair->addStretch(1);
    spread->addStretch(1);
    // Each pair gets four shares and each gap one. With four pairs and five gaps that makes 21
    // shares, which keeps the pairs evenly spread at any width.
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
  auto* edit = new QPushButton(kEdit, dialog);
  edit->setObjectName(QStringLiteral("studentDialogEdit"));
  edit->setAccessibleName(kEdit);
  edit->setCursor(Qt::PointingHandCursor);
  edit->setStyleSheet(buttonCss(kBlue));
  buttons->addWidget(del);
  buttons->addSpacing(16);
  buttons->addWidget(edit);
  buttons->addStretch(1);
  dialog->body()->addLayout(buttons);

  // The dialog stays open after a delete; an edit closes it before the screen.
  connect(del, &QPushButton::clicked, this, [this, phone = row.phone()] { remove(phone); });
  connect(edit, &QPushButton::clicked, this, [this, dialog, row] {
    dialog->close();
    // this-> is needed because the local button called edit hides the method. The row is captured
    // by value, as this runs long after openStudent has returned.
    this->edit(row);
  });
  dialog->open();
  // The focus starts on Edit, so that Space pressed right after opening does not delete the
  // student.
  edit->setFocus();
}

// Shows all the teachers of one line in full, since the table cuts a long list short. The text and
// its direction are made the same way as in the cell.
void AllStudents::openTeachers(int line) {
  if (line < 0 || line >= model_->rowCount({})) return;
  const QString text = teachersShown(model_->line(line));
  auto* dialog = new CardDialog(QStringLiteral("Teachers"), QStringLiteral("teachersDialog"), this);
  auto* label = textLabel(text, QStringLiteral("teachersDialogText"),
                          QStringLiteral("color: black; font-size: 20px; padding: 4px 16px 12px 16px;"), dialog);
  label->setAccessibleName(QStringLiteral("Teachers"));
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  dialog->body()->addWidget(label, 1);
  dialog->setMinimumWidth(360);
  // The upper limit is never below the minimum of 360: a screen of 500 would give 300, so 360 is
  // used, while one of 1366 allows 1166. Longer text wraps.
  dialog->setMaximumWidth(qMax(360, width() - 200));
  dialog->open();
}

// Deletes by phone, the key the students are stored under. The store goes first and the table
// second: if the store throws, the failure is shown and the line stays, so the table does not lose
// a student that is still stored. Other students' lines need no reload.
void AllStudents::remove(const std::string& phone) {
  Variables v;
  try {
    v.students.deleteKey(store::Key(phone));
  } catch (const store::StoreError& e) {
    window_.showFailure(qs(e.what()));
    return;
  }
  model_->drop(phone);
}

void AllStudents::edit(const StudentRow& row) {
  // The correction starts from the student as stored, so its card id,
  // school, teachers, assign date and what it owes are kept.
  const store::Value* stored = Variables().students.find(store::Key(row.phone()));
  // The line in the table can be older than the store, so a student that is not found, or whose
  // value yields no Student record, ends here with a message and the screen stays open.
  const Student* student = stored ? stored->record<Student>() : nullptr;
  if (!student) {
    window_.showFailure(qs(row.name()) + QStringLiteral(" is no longer stored"));
    return;
  }
  try {
    // Fills the registration state that the Add Student form reads. If this throws, the page is
    // not switched and closed is not emitted, so the desk remains in the list.
    startCorrection(state_.registration, *student);
  } catch (const std::exception& e) {
    window_.showFailure(QString::fromUtf8(e.what()));
    return;
  }
  // Set before closed is emitted, so that whoever handles the signal already finds the new page in
  // the state.
  state_.selectedPage = 4;  // Add Student
  emit closed();
}

}  // namespace ordavo
