/*
 * Paints the table's cells and turns left clicks on the button-like ones into calls on the screen.
 * Painting and click testing of the last column both go through AllStudents::rowButtonRect, so a
 * button is pressed where it is drawn. The delegate changes no data itself; it queues pressCell or
 * pressRowButton with plain row numbers.
 */
#include "screens/students/all_students_delegate.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>

#include "screens/students/all_students.h"
#include "screens/students/all_students_look.h"

namespace ordavo {

using namespace all_students;

namespace {

// Leaves its pen, brush and font set on the painter, so the caller saves and restores around it. A
// lit button has its brightness divided by 1.15, for example 230 becomes 200.
void paintButton(QPainter* p, const QRect& r, const QString& text, const QColor& color, bool lit) {
  p->setPen(Qt::NoPen);
  p->setBrush(lit ? color.darker(115) : color);
  p->drawRoundedRect(QRectF(r), 8, 8);
  QFont f = p->font();
  f.setPixelSize(13);
  f.setBold(true);
  p->setFont(f);
  p->setPen(Qt::white);
  p->drawText(r, Qt::AlignCenter, text);
}

}  // namespace

AllStudentsDelegate::AllStudentsDelegate(AllStudents* screen, QObject* parent)
    : QStyledItemDelegate(parent), screen_(screen) {}

void AllStudentsDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int column = index.column();
  if (column == AllStudents::ActionsColumn) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const bool hover = option.state & QStyle::State_MouseOver;
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // The option only tells that the pointer is over the cell; which button it is over needs the
    // position in viewport coordinates, the ones option.rect uses. (-1, -1) stands for no pointer.
    const QPoint mouse = hover && view ? view->viewport()->mapFromGlobal(QCursor::pos()) : QPoint(-1, -1);
    // Texts and colours are indexed by RowButton and must keep its order.
    const QString texts[AllStudents::RowButtonCount] = {kDelete, kEdit, kPrintCard};
    const QColor colors[AllStudents::RowButtonCount] = {kRed, kBlue, kIndigo};
    for (int b = 0; b < AllStudents::RowButtonCount; ++b) {
      const QRect r = AllStudents::rowButtonRect(option.rect, b);
      paintButton(p, r, texts[b], colors[b], r.contains(mouse));
    }
    p->restore();
    return;
  }
  const QString text = index.data().toString();
  if (column == AllStudents::NameColumn || column == AllStudents::TeachersColumn) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(option.rect).adjusted(5, 7, -5, -7);
    // Keyboard focus lights the cell just as hovering does, so the current cell can be seen
    // without a mouse.
    const bool lit = option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus);
    p->setPen(QPen(kIndigo, 1.5));
    p->setBrush(lit ? kIndigoTint : QColor(Qt::white));
    p->drawRoundedRect(r, 10, 10);
    QFont f = option.font;
    f.setPixelSize(kCellPixels);
    f.setBold(column == AllStudents::NameColumn);
    p->setFont(f);
    p->setPen(kIndigo);
    p->setLayoutDirection(directionOf(text));
    const QRectF textRect = r.adjusted(8, 0, -8, 0);
    // Long text is shortened to the room inside the outline: a cell 140 wide leaves 130 for the
    // outline and 114 for the text.
    p->drawText(textRect, Qt::AlignCenter,
                QFontMetrics(f).elidedText(text, Qt::ElideRight, static_cast<int>(textRect.width())));
    p->restore();
    return;
  }
  QStyleOptionViewItem o(option);
  o.direction = directionOf(text);
  // The style's own focus mark is suppressed, and a dotted frame is drawn after the cell instead.
  o.state &= ~QStyle::State_HasFocus;
  QStyledItemDelegate::paint(p, o, index);
  if (option.state & QStyle::State_HasFocus) {
    p->save();
    p->setPen(QPen(kIndigo, 1, Qt::DotLine));
    // drawRect covers one pixel more to the right and below than the rectangle's size, so -3 there
    // gives the same 2 pixel margin as 2 does at the left and top.
    p->drawRect(option.rect.adjusted(2, 2, -3, -3));
    p->restore();
  }
}

bool AllStudentsDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
  if (event->type() == QEvent::MouseMove && index.column() == AllStudents::ActionsColumn) {
    // The lit button follows the pointer inside the cell.
    if (auto* view = qobject_cast<QAbstractItemView*>(parent())) view->viewport()->update(option.rect);
  }
  if (event->type() != QEvent::MouseButtonRelease) {
    return QStyledItemDelegate::editorEvent(event, model, option, index);
  }
  auto* mouse = static_cast<QMouseEvent*>(event);
  if (mouse->button() != Qt::LeftButton) return false;
  const QPoint at = mouse->position().toPoint();
  const int row = index.row();
  // Acted on once the view has finished with the click: a delete changes
  // the rows under it.
  auto later = [this](auto fn) { QMetaObject::invokeMethod(screen_, fn, Qt::QueuedConnection); };
  const int column = index.column();
  // The whole cell takes the click here, including the margin around the outline.
  if (column == AllStudents::NameColumn || column == AllStudents::TeachersColumn) {
    later([s = screen_, row, column] { s->pressCell(row, column); });
    return true;
  }
  if (column == AllStudents::ActionsColumn) {
    for (int button = 0; button < AllStudents::RowButtonCount; ++button) {
      const QRect r = AllStudents::rowButtonRect(option.rect, button);
      if (r.contains(at)) {
        later([s = screen_, row, button] { s->pressRowButton(row, button); });
        return true;
      }
    }
  }
  // Reached by clicks in plain columns and in the gaps and margins between the row's buttons,
  // which press nothing.
  return false;
}

}  // namespace ordavo
