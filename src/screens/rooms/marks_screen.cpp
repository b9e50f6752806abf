/*
 * Draws a room's marks as a grid with one editable field per student, and stores a mark when Enter
 * is pressed in its field. showRows is the centre: it picks the rows from room_ and the search
 * text, then rebuilds the grid and the map from card ID to field. It runs at the start, on each
 * change of the search and on each change of the rooms, after room_ was read again. Stored marks
 * therefore come back through the change notice, not from the field they were typed in. The search
 * and the full mark live in DeskState, so they outlast the screen.
 */
#include "screens/rooms/marks_screen.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <optional>

#include "screens/app/app_window.h"
#include "classes/rooms/rooms.h"
#include "screens/app/desk_state.h"
#include "screens/app/follow_changes.h"
#include "screens/app/overlay.h"
#include "widgets/card_dialog.h"
#include "widgets/palette.h"
#include "widgets/ui_text.h"

namespace ordavo {

namespace {

constexpr int kFieldWidth = 350;

// Adds a caption with its field below to the given row and returns the field, for the caller to
// fill and connect. The layouts only place the widgets; `parent` owns them.
QLineEdit* labelledField(const QString& label, const QString& objectName, QHBoxLayout* into, QWidget* parent) {
  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  auto* caption = new QLabel(label, parent);
  caption->setStyleSheet(QStringLiteral("color: black; font-size: 18px;"));
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(objectName);
  edit->setAccessibleName(label);
  edit->setPlaceholderText(label);
  edit->setFixedWidth(kFieldWidth);
  edit->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 2px solid %1; border-radius: 18px; "
                                     "font-size: 22px; padding: 8px 14px; }")
                          .arg(kDarkBlue.name()));
  caption->setBuddy(edit);
  column->addWidget(caption);
  column->addWidget(edit);
  into->addLayout(column);
  return edit;
}

// The style ends after a complete declaration, so a caller can append more, as the header row
// does: 18 and bold give "color: black; font-size: 18px; font-weight: bold;".
QLabel* cell(const QString& text, int pixels, bool bold, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color: black; font-size: %1px; %2").arg(pixels).arg(bold ? "font-weight: bold;" : ""));
  return label;
}

}  // namespace

MarksScreen::MarksScreen(AppWindow& window, DeskState& state, const Room& room, Marks marks, QWidget* parent)
    : QWidget(parent), window_(window), state_(state), room_(room), marks_(std::move(marks)) {
  setObjectName(QStringLiteral("marksScreen"));
  setAccessibleName(QStringLiteral("Marks"));
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(QStringLiteral("#marksScreen { background: white; }"));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const QString title = qs(room_.name) + QStringLiteral(" marks with ") + qs(room_.teacher.name);
  // The screen doesn't hide or delete itself; it only emits closed and leaves the rest to its
  // owner.
  column->addWidget(overlayTopBar(title, QStringLiteral("marksScreen"), this, [this] { emit closed(); }));

  auto* content = new QVBoxLayout;
  content->setContentsMargins(16, 12, 16, 16);
  content->setSpacing(12);
  auto* fields = new QHBoxLayout;
  fields->setSpacing(24);
  search_ = labelledField(QStringLiteral("Search"), QStringLiteral("marksSearch"), fields, this);
  fields->addStretch(1);
  fullMark_ = labelledField(QStringLiteral("Full Mark"), QStringLiteral("fullMark"), fields, this);
  content->addLayout(fields);

  auto* frame = new QFrame(this);
  frame->setObjectName(QStringLiteral("marksFrame"));
  frame->setStyleSheet(QStringLiteral("#marksFrame { background: white; border: 2px solid %1; border-radius: 18px; }")
                           .arg(kIndigo.name()));
  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->setContentsMargins(10, 8, 10, 8);
  auto* header = new QGridLayout;
  const QString heads[] = {QStringLiteral("Name"), QStringLiteral("ID"), QStringLiteral("Mark")};
  for (int c = 0; c < 3; ++c) {
    QLabel* h = cell(heads[c], 18, true, frame);
    h->setStyleSheet(h->styleSheet() + QStringLiteral("border-bottom: 2px solid %1; padding: 4px;").arg(kIndigo.name()));
    header->addWidget(h, 0, c);
    // The header is a grid of its own outside the scroll area, so it stays in view while the rows
    // scroll. Its columns line up with the rows only while showRows uses the same 3:2:2 stretch: a
    // width of 700 is shared out as about 300, 200 and 200.
    header->setColumnStretch(c, c == 0 ? 3 : 2);
  }
  frameLayout->addLayout(header);
  auto* scroll = new QScrollArea(frame);
  scroll->setObjectName(QStringLiteral("marksScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, #marksRows { background: white; }"));
  frameLayout->addWidget(scroll, 1);
  content->addWidget(frame, 1);
  column->addLayout(content, 1);

  // The search and the full mark typed last are there again, for any room.
  search_->setText(state_.marks.search);
  fullMark_->setText(state_.marks.fullMark);
  // Connected after the stored texts were put in, so filling the fields draws nothing; the first
  // drawing is the showRows call further down, once the scroll area exists.
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) {
    state_.marks.search = t;
    showRows();
  });
  connect(fullMark_, &QLineEdit::textChanged, this, [this](const QString& t) { state_.marks.fullMark = t; });
  // Enter goes to the first student found; with nothing typed nothing was
  // searched for.
  connect(search_, &QLineEdit::returnPressed, this, [this] {
    // shown_ already fits the text, because each textChanged has redrawn the rows before Enter can
    // arrive. Selecting the old mark lets the next typing replace it.
    if (!search_->text().isEmpty() && !shown_.empty()) {
      if (QLineEdit* field = markField(shown_.front().cardId)) {
        field->setFocus();
        field->selectAll();
      }
    }
  });
  showRows();
  // A mark stored shows at once: the room as stored, its rows drawn anew.
  followChanges(this, Change::Rooms, [this] {
    // If the room is no longer stored, room_ keeps its last copy and the rows are drawn from that.
    if (std::optional<Room> stored = storedRoom(room_.name)) room_ = std::move(*stored);
    showRows();
  });
  search_->setFocus();
}

// Finds a field among the rows drawn now; a student the search left out gives null, so callers
// must check.
QLineEdit* MarksScreen::markField(const std::string& cardId) const {
  const auto it = focus_.find(cardId);
  return it == focus_.end() ? nullptr : it->second;
}

// Rebuilds all rows instead of updating them. The mark fields are filled from room_, so a mark
// typed without Enter is gone after the next drawing.
void MarksScreen::showRows() {
  const QString q = search_->text();
  shown_ = q.isEmpty() ? markRows(room_) : searchMarkRows(room_, u8(q));
  // Found by the object name the constructor gave it; the two names must stay the same, as the
  // result is used unchecked.
  auto* scroll = findChild<QScrollArea*>(QStringLiteral("marksScroll"));
  // The old rows go once the handler that changed them has returned.
  if (QWidget* old = scroll->takeWidget()) old->deleteLater();
  // The map points into the old rows, which are about to be deleted, so it must be emptied before
  // the new fields are entered.
  focus_.clear();
  rowsWidget_ = new QWidget;
  rowsWidget_->setObjectName(QStringLiteral("marksRows"));
  rows_ = new QGridLayout(rowsWidget_);
  rows_->setContentsMargins(0, 4, 0, 4);
  rows_->setVerticalSpacing(6);
  for (int c = 0; c < 3; ++c) rows_->setColumnStretch(c, c == 0 ? 3 : 2);
  const bool searching = !q.isEmpty();
  for (std::size_t i = 0; i < shown_.size(); ++i) {
    const MarkRow& row = shown_[i];
    const int r = static_cast<int>(i);
    const QString name = qs(row.name);
    // While searching, the name is a button that opens the student's details; in the full list it
    // is a plain label.
    if (searching) {
      auto* button = new QPushButton(name, rowsWidget_);
      button->setObjectName(QStringLiteral("marksName ") + qs(row.cardId));
      button->setAccessibleName(name);
      button->setCursor(Qt::PointingHandCursor);
      button->setFocusPolicy(Qt::NoFocus);  // Enter goes from the search to the mark
      button->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 2px solid %1; "
                                           "border-radius: 14px; font-size: 18px; font-weight: bold; padding: 8px; }"
                                           "QPushButton:hover { background: %2; }")
                                .arg(kIndigo.name(), kIndigoTint.name()));
      // The row is captured by copy, since the next drawing replaces shown_ and would leave a
      // reference dangling.
      connect(button, &QPushButton::clicked, this, [this, row] { openStudent(row); });
      rows_->addWidget(button, r, 0);
    } else {
      rows_->addWidget(cell(name, 18, true, rowsWidget_), r, 0);
    }
    rows_->addWidget(cell(qs(row.cardId), 18, false, rowsWidget_), r, 1);
    auto* mark = new QLineEdit(qs(row.mark), rowsWidget_);
    mark->setObjectName(QStringLiteral("mark ") + qs(row.cardId));
    mark->setAccessibleName(QStringLiteral("Mark of ") + name);
    mark->setPlaceholderText(QStringLiteral("Mark of ") + name);
    mark->setFixedSize(200, 70);
    mark->setAlignment(Qt::AlignCenter);
    mark->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 2px solid %1; border-radius: 12px; "
                                       "font-size: 22px; }")
                            .arg(kIndigo.name()));
    const std::string cardId = row.cardId;
    connect(mark, &QLineEdit::returnPressed, this, [this, cardId, mark] { changeMark(cardId, mark); });
    focus_[row.cardId] = mark;
    rows_->addWidget(mark, r, 2, Qt::AlignCenter);
  }
  // An empty row after the last one takes the spare height and keeps the students at the top: with
  // four students in rows 0 to 3, row 4 stretches.
  rows_->setRowStretch(static_cast<int>(shown_.size()), 1);
  // The rows widget was made without a parent; the scroll area takes ownership of it here.
  scroll->setWidget(rowsWidget_);
}

// Sends the typed mark together with the full mark as it stands at that moment, both as text for
// the service to judge. When it throws, the field, the search and the focus stay as they were.
void MarksScreen::changeMark(const std::string& cardId, QLineEdit* field) {
  ParentMessage message;
  try {
    message = marks_.changeMark(room_, cardId, u8(field->text()), u8(fullMark_->text()));
  } catch (const std::exception& e) {
    window_.showFailure(QString::fromUtf8(e.what()));
    return;
  }
  // The field can still be used even if the change has already redrawn the rows: deleteLater keeps
  // the old ones until control is back in the event loop.
  field->clearFocus();
  search_->clear();  // every attending student shows again
  // Back to the search, so the desk can enter mark after mark from the keyboard: search, Enter,
  // mark, Enter.
  search_->setFocus();
}

// Shows the name, ID and phone side by side. The labels take their own texts, so the row is needed
// only during this call.
void MarksScreen::openStudent(const MarkRow& row) {
  auto* dialog = new CardDialog(qs(row.name), QStringLiteral("marksStudentDialog"), kIndigo, this);
  dialog->setFixedHeight(300);
  auto* spread = new QHBoxLayout;
  const std::pair<QString, QString> lines[] = {{QStringLiteral("Name"), qs(row.name)},
                                               {QStringLiteral("ID"), qs(row.cardId)},
                                               {QStringLiteral("Phone"), qs(row.student.phone)}};
  for (const auto& [label, value] : lines) {
    auto* pair = new QVBoxLayout;
    auto* caption = cell(label, 30, true, dialog);
    caption->setStyleSheet(QStringLiteral("color: %1; font-size: 30px; font-weight: bold;").arg(kIndigo.name()));
    auto* v = cell(value, 20, false, dialog);
    // Replaces the style from cell() as a whole, which is why the font size is given again beside
    // the colour.
    v->setStyleSheet(QStringLiteral("color: %1; font-size: 20px;").arg(kIndigo.name()));
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    caption->setBuddy(v);
    pair->addWidget(caption);
    pair->addWidget(v);
    pair->addStretch(1);
    spread->addLayout(pair, 1);
  }
  dialog->body()->addLayout(spread, 1);
  // 300 less than the screen's width, held between 600 and 900: a screen of 1000 gives 700, one of
  // 800 gives 600 and one of 1400 gives 900.
  dialog->setMinimumWidth(qMin(900, qMax(600, width() - 300)));
  dialog->open();
}

}  // namespace ordavo
