/*
 * Keeps a copy of the session rows beside the cells that show them, with the row number as the
 * link between the two. setRows replaces both together. The information button and the Enter key
 * each pass a row number to openInformation, which reads the details from the copy, since the
 * phone numbers have no column. Sorting or moving the table's rows on their own would break that
 * link.
 */
#include "screens/rooms/session_table.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "generated/l10n.h"
#include "widgets/card_dialog.h"
#include "widgets/palette.h"
#include "widgets/ui_text.h"

namespace ordavo {

namespace {
// The order here fixes the header labels and the texts array in setRows. The text columns must
// come before ActionsColumn, which ends the loop that fills them; ColumnCount stays last, as it
// gives the table its width in columns.
enum Column { IdColumn, NameColumn, PriceColumn, MarkColumn, NoteColumn, ActionsColumn, ColumnCount };
}  // namespace

SessionTable::SessionTable(QWidget* parent) : QTableWidget(0, ColumnCount, parent) {
  const S s = S::current();
  setHorizontalHeaderLabels({qs(s.id()), qs(s.name()), qs(s.price()), qs(s.mark()), qs(s.note()), qs(s.actions())});
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setShowGrid(false);
  setWordWrap(false);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // The columns share the width of the view, so there is nothing to scroll to sideways; a text too
  // long for its column is cut short and can be read in full in its tooltip.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(42);
  QHeaderView* header = horizontalHeader();
  header->setSectionsClickable(false);
  header->setHighlightSections(false);
  header->setSectionResizeMode(QHeaderView::Stretch);
  header->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
  // The fixed mode has to come before the resize, because the header works out the size of a
  // stretched section itself and ignores one set by code.
  header->setSectionResizeMode(ActionsColumn, QHeaderView::Fixed);
  header->resizeSection(ActionsColumn, 110);
  setStyleSheet(QStringLiteral("QTableWidget { background: white; color: black; font-size: 16px; border: none; }"
                               "QTableWidget::item { border-bottom: 1px solid #E0E0E0; padding: 0 6px; }"
                               "QTableWidget::item:selected { background: #E8EAF6; color: black; }"
                               "QHeaderView::section { background: white; color: black; font-weight: bold; "
                               "font-size: 17px; border: none; border-bottom: 2px solid %1; padding: 6px 4px; }")
                    .arg(kIndigo.name()));
}

// Takes its own copy, so the caller's vector may change or go away afterwards. An empty vector
// leaves only the header.
void SessionTable::setRows(const std::vector<SessionRow>& rows) {
  rows_ = rows;
  // Going through zero rows deletes the old items and button cells, so none of them survives with
  // a row number from the earlier list.
  setRowCount(0);
  setRowCount(static_cast<int>(rows_.size()));
  for (int r = 0; r < rowCount(); ++r) {
    const SessionRow& row = rows_[static_cast<std::size_t>(r)];
    const QString texts[] = {qs(row.id), qs(row.name), qs(row.price), qs(row.mark), qs(row.note)};
    for (int c = 0; c < ActionsColumn; ++c) {
      auto* item = new QTableWidgetItem(texts[c]);
      item->setTextAlignment(Qt::AlignCenter);
      item->setToolTip(texts[c]);
      setItem(r, c, item);
    }
    // The cell has no parent until setCellWidget hands it to the table, which then owns it; the
    // button goes with it as its child.
    auto* cell = new QWidget;
    auto* layout = new QHBoxLayout(cell);
    // A row is 42 pixels high, so these margins leave 36 for the button, whose 28 pixel size and
    // 14 pixel radius make it a circle.
    layout->setContentsMargins(0, 3, 0, 3);
    auto* info = new QToolButton(cell);
    info->setObjectName(QStringLiteral("information %1").arg(r));
    info->setText(QStringLiteral("i"));
    info->setAccessibleName(QStringLiteral("Information: ") + texts[NameColumn]);
    info->setToolTip(QStringLiteral("Information"));
    info->setCursor(Qt::PointingHandCursor);
    info->setFocusPolicy(Qt::NoFocus);  // Enter on the row shows it from the keyboard
    info->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: white; font-weight: bold; font-size: 16px; "
                                       "font-style: italic; border: none; border-radius: 14px; min-width: 28px; "
                                       "min-height: 28px; }"
                                       "QToolButton:hover { background: %2; }")
                            .arg(kIndigo.name(), kIndigo.darker(125).name()));
    // The row number is captured by value, as the loop variable is gone by the time of a click. It
    // stays right because setRows builds new buttons for each new list.
    connect(info, &QToolButton::clicked, this, [this, r] { openInformation(r); });
    layout->addWidget(info, 0, Qt::AlignCenter);
    setCellWidget(r, ActionsColumn, cell);
  }
}

// Returns null for a row outside the list, such as the -1 of a table with no current row.
// Otherwise the dialog opens without blocking and is returned while still showing. Its labels hold
// their own texts, so setRows may run while it is open.
QDialog* SessionTable::openInformation(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
  const SessionRow& r = rows_[static_cast<std::size_t>(row)];
  const S s = S::current();
  auto* dialog = new CardDialog(qs(r.name), QStringLiteral("informationDialog"), kIndigo, window());
  const std::pair<QString, QString> lines[] = {{qs(s.name()), qs(r.name)},
                                               {qs(s.id()), qs(r.id)},
                                               {qs(s.phone()), qs(r.phone)},
                                               {qs(s.parentPhone()), qs(r.parent)}};
  // Numbers the value labels in the order shown, from "informationValue 0" for the name to
  // "informationValue 3" for the parent's phone.
  int n = 0;
  for (const auto& [caption, value] : lines) {
    auto* line = new QHBoxLayout;
    auto* c = new QLabel(caption + QStringLiteral(":"), dialog);
    c->setStyleSheet(QStringLiteral("color: %1; font-size: 20px; font-weight: bold;").arg(kIndigo.name()));
    auto* v = new QLabel(value, dialog);
    v->setObjectName(QStringLiteral("informationValue %1").arg(n++));
    v->setStyleSheet(QStringLiteral("color: black; font-size: 20px;"));
    // Lets a phone number or id be marked with the mouse and copied.
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    c->setBuddy(v);
    line->addWidget(c);
    line->addWidget(v, 1);
    dialog->body()->addLayout(line);
  }
  dialog->setMinimumWidth(420);
  dialog->open();
  return dialog;
}

// Handles both the main Enter key and the one on the number pad. With no current row, and for
// other keys, the base class acts, which keeps the arrow keys moving through the rows.
void SessionTable::keyPressEvent(QKeyEvent* e) {
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && currentRow() >= 0) {
    openInformation(currentRow());
    return;
  }
  QTableWidget::keyPressEvent(e);
}

}  // namespace ordavo
