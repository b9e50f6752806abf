#include "screens/rooms/rooms_page.h"

#include <QAbstractListModel>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

#include "classes/common/variables.h"
#include "classes/rooms/rooms.h"
#include "generated/l10n.h"
#include "screens/app/app_window.h"
#include "screens/app/desk_state.h"
#include "screens/rooms/attend_dialog.h"
#include "screens/rooms/desk_attendance.h"
#include "screens/rooms/room_screen.h"
#include "widgets/room_card.h"
#include "widgets/tile_grid.h"
#include "widgets/ui_text.h"

namespace ordavo {

namespace {
const QColor kIndigo(0x3F, 0x51, 0xB5);
const QColor kIndigoTint(0xE8, 0xEA, 0xF6);  // the focused line or result
const QColor kRed(0xF4, 0x43, 0x36);
const QColor kRedTint(0xFF, 0xEB, 0xEE);
const QColor kGrey(0x9E, 0x9E, 0x9E);
const QColor kDarkBlue(0x0D, 0x47, 0xA1);
const QColor kSecondText(0x5C, 0x6B, 0xC0);
constexpr int kRadius = 18;
constexpr int kSearchWidth = 350;
constexpr int kResultsShown = 5;  // results in view at once, at least

bool isActivationKey(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

// The smaller line under a result's name: its card id, or its phone when it
// has none, so two students of the same name can be told apart.
QString secondLine(const Student& s) {
  const QString card = qs(s.cardId).trimmed();
  return card.isEmpty() ? qs(s.phone) : card;
}

constexpr int kSecondLineRole = Qt::UserRole + 1;

// Each result drawn as a white, rounded button with the student's name and,
// smaller, its card id or phone.
class ResultDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(option.rect).adjusted(3, 3, -3, -3);
    const bool current = option.state & (QStyle::State_HasFocus | QStyle::State_Selected);
    p->setPen(QPen(kIndigo, 2));
    p->setBrush(current || (option.state & QStyle::State_MouseOver) ? kIndigoTint : QColor(Qt::white));
    p->drawRoundedRect(r, kRadius, kRadius);
    const QFont nameF = nameFont(option.font);
    const QFont lineF = lineFont(option.font);
    const QRect inner = r.adjusted(14, 4, -14, -5).toRect();
    const int below = lineHeight(option.font);
    const QRect nameRect(inner.left(), inner.top(), inner.width(), inner.height() - below);
    const QRect lineRect(inner.left(), nameRect.bottom() + 1, inner.width(), below);
    // A name longer than the button is shortened; the whole name is the
    // row's tooltip and accessible name.
    const QString name = index.data().toString();
    p->setFont(nameF);
    p->setPen(kIndigo);
    p->setLayoutDirection(name.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    p->drawText(nameRect, Qt::AlignCenter, QFontMetrics(nameF).elidedText(name, Qt::ElideRight, nameRect.width()));
    p->setFont(lineF);
    p->setPen(kSecondText);
    p->setLayoutDirection(Qt::LeftToRight);
    p->drawText(lineRect, Qt::AlignCenter, index.data(kSecondLineRole).toString());
    p->restore();
  }

  // Every row is as high as a name and the line under it, so the list never
  // measures its rows one by one.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return {option.rect.width(), rowHeight(option.font)};
  }

  // Lines as high as the letters need, not the Arabic font's generous line
  // box, so five results fit above the room tiles.
  static int nameHeight(const QFont& base) { return qRound(nameFont(base).pixelSize() * 1.3); }
  static int lineHeight(const QFont& base) { return qRound(lineFont(base).pixelSize() * 1.4); }
  static int rowHeight(const QFont& base) { return nameHeight(base) + lineHeight(base) + 16; }

  static QFont nameFont(QFont f) {
    f.setPixelSize(25);
    f.setBold(true);
    return f;
  }

  static QFont lineFont(QFont f) {
    f.setPixelSize(16);
    f.setBold(false);
    return f;
  }
};
}  // namespace

bool naturalLess(const QString& a, const QString& b) {
  const auto runEnd = [](const QString& s, qsizetype from) {
    while (from < s.size() && s[from].isDigit()) ++from;
    return from;
  };
  qsizetype i = 0;
  qsizetype j = 0;
  while (i < a.size() && j < b.size()) {
    const bool digitA = a[i].isDigit();
    const bool digitB = b[j].isDigit();
    if (digitA && digitB) {
      const qsizetype endA = runEnd(a, i);
      const qsizetype endB = runEnd(b, j);
      // Leading zeros add nothing to the value.
      while (i + 1 < endA && a[i].digitValue() == 0) ++i;
      while (j + 1 < endB && b[j].digitValue() == 0) ++j;
      if (endA - i != endB - j) return endA - i < endB - j;
      for (; i < endA; ++i, ++j) {
        if (a[i].digitValue() != b[j].digitValue()) return a[i].digitValue() < b[j].digitValue();
      }
      continue;
    }
    if (digitA != digitB) return digitA;  // a number before a letter
    const QChar foldedA = a[i].toCaseFolded();
    const QChar foldedB = b[j].toCaseFolded();
    if (foldedA != foldedB) return foldedA < foldedB;
    ++i;
    ++j;
  }
  if (i < a.size() || j < b.size()) return i == a.size();  // the shorter first
  return a < b;
}

void runStudentSearch(SearchState& state, const QString& q) {
  state.selectedStudent = emptyStudent();
  state.searchResults = state.index.search(Variables().students, u8(q));
}

// ------------------------------------------------------------ result list

// The names of the found students; a name is made into display text only
// when its row is drawn.
class StudentResultList::Model : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  void setResults(const std::vector<StudentRef>* results) {
    beginResetModel();
    results_ = results;
    endResetModel();
  }

  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() || !results_ ? 0 : static_cast<int>(results_->size());
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!results_ || !index.isValid() || index.row() >= rowCount({})) return {};
    const Student& s = *(*results_)[static_cast<std::size_t>(index.row())];
    switch (role) {
      case Qt::DisplayRole:
      case Qt::AccessibleTextRole:
      case Qt::ToolTipRole:
        return qs(s.name);
      case kSecondLineRole:
      case Qt::AccessibleDescriptionRole:
        return secondLine(s);
      default:
        return {};
    }
  }

 private:
  const std::vector<StudentRef>* results_ = nullptr;
};

StudentResultList::StudentResultList(QWidget* parent) : QListView(parent), model_(new Model(this)) {
  setModel(model_);
  setItemDelegate(new ResultDelegate(this));
  setUniformItemSizes(true);
  setFrameShape(QFrame::NoFrame);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
  setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  connect(this, &QListView::clicked, this, [this](const QModelIndex& i) { emit picked(i.row()); });
}

void StudentResultList::setResults(const std::vector<StudentRef>* results) { model_->setResults(results); }

int StudentResultList::rowHeight() const { return ResultDelegate::rowHeight(font()); }

bool StudentResultList::isPressable(const QModelIndex& index) const { return index.isValid(); }

void StudentResultList::pressItem(const QModelIndex& index) {
  if (index.isValid() && index.row() < model_->rowCount({})) emit picked(index.row());
}

void StudentResultList::keyPressEvent(QKeyEvent* e) {
  const QModelIndex i = currentIndex();
  if (isActivationKey(e->key()) && i.isValid()) {
    emit picked(i.row());
    return;
  }
  if (e->key() == Qt::Key_Up && (!i.isValid() || i.row() == 0)) {
    emit leftAtTop();
    return;
  }
  QListView::keyPressEvent(e);
}

// ------------------------------------------------------------ room picker

RoomPicker::RoomPicker(std::vector<PickerLine> lines, PickerForm form,
                       std::function<void(const PickerLine&)> onPressed, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      lines_(std::move(lines)),
      form_(form),
      onPressed_(std::move(onPressed)) {
  setObjectName(QStringLiteral("roomPicker"));
  // The rooms in the order the grid shows them; each line keeps its
  // position in the box.
  std::stable_sort(lines_.begin(), lines_.end(), [](const PickerLine& x, const PickerLine& y) {
    if (!x.room || !y.room) return x.room && !y.room;
    return naturalLess(qs(x.room->name), qs(y.room->name));
  });
  connect(this, &QDialog::finished, this, &QObject::deleteLater);
  const QString title =
      form == PickerForm::Priced ? QStringLiteral("Rooms") : QStringLiteral("Running rooms");
  setWindowTitle(title);
  setAccessibleName(title);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* frame = new QFrame(this);
  frame->setObjectName(QStringLiteral("pickerFrame"));
  frame->setStyleSheet(
      QStringLiteral("#pickerFrame { background: white; border: 2px solid %1; border-radius: %2px; }")
          .arg(kIndigo.name())
          .arg(kRadius));
  outer->addWidget(frame);
  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->setContentsMargins(6, 12, 6, 12);

  // The lines do not scroll unless the window is too low to show them all.
  scroll_ = new QScrollArea(frame);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea, #pickerLines { background: transparent; }"));
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("pickerLines"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(14, 4, 14, 4);
  column->setSpacing(10);
  for (std::size_t i = 0; i < lines_.size(); ++i) column->addWidget(makeLine(i, content));
  column->addStretch(1);
  scroll_->setWidget(content);
  frameLayout->addWidget(scroll_);

  const QSize want = content->sizeHint();
  const int chrome = 2 * 12 + 4;
  const int most = parent ? parent->height() - 60 : 800;
  scroll_->setMinimumWidth(want.width() + scroll_->verticalScrollBar()->sizeHint().width());
  resize(qMax(420, want.width() + scroll_->verticalScrollBar()->sizeHint().width() + 16),
         qBound(100, want.height() + chrome, qMax(100, most)));
  if (!buttons_.empty()) buttons_.front()->setFocus();
}

QWidget* RoomPicker::makeLine(std::size_t index, QWidget* parent) {
  const PickerLine& line = lines_[index];
  const QString name = QStringLiteral("roomLine %1").arg(line.position);
  switch (line.kind) {
    case PickerLine::Kind::Empty: {
      auto* empty = new QWidget(parent);
      empty->setObjectName(name);
      empty->setFixedHeight(0);
      return empty;
    }
    case PickerLine::Kind::Inactive: {
      auto* label = new QLabel(qs(line.text), parent);
      label->setObjectName(name);
      label->setAlignment(Qt::AlignCenter);
      label->setStyleSheet(QStringLiteral("QLabel { background: white; color: %1; border: 2px solid %1; "
                                          "border-radius: %2px; font-weight: bold; font-size: 25px; "
                                          "padding: 8px 18px; }")
                               .arg(kGrey.name())
                               .arg(kRadius));
      return label;
    }
    case PickerLine::Kind::Button:
      break;
  }
  const QColor color = line.inRoom ? kRed : kIndigo;
  const QColor tint = line.inRoom ? kRedTint : kIndigoTint;
  auto* button = new QPushButton(qs(line.text), parent);
  button->setObjectName(name);
  button->setAccessibleName(qs(line.text));
  button->setCursor(Qt::PointingHandCursor);
  button->setAutoDefault(true);
  button->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 2px solid %1; "
                                       "border-radius: %3px; font-weight: bold; font-size: 25px; "
                                       "padding: 8px 18px; outline: none; }"
                                       "QPushButton:hover, QPushButton:focus { background: %2; }"
                                       "QPushButton:focus { border-width: 3px; }"
                                       "QPushButton:pressed { background: %1; color: white; }")
                            .arg(color.name(), tint.name())
                            .arg(kRadius));
  button->installEventFilter(this);
  connect(button, &QPushButton::clicked, this, [this, index] {
    // The picker is gone once closed: keep what the press needs.
    const PickerLine pressed = lines_[index];
    const auto onPressed = onPressed_;
    accept();
    if (onPressed) onPressed(pressed);
  });
  buttons_.push_back(button);
  return button;
}

bool RoomPicker::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      const auto it = std::find(buttons_.begin(), buttons_.end(), watched);
      if (it != buttons_.end()) {
        if (key == Qt::Key_Down && it + 1 != buttons_.end()) (*(it + 1))->setFocus(Qt::TabFocusReason);
        if (key == Qt::Key_Up && it != buttons_.begin()) (*(it - 1))->setFocus(Qt::BacktabFocusReason);
        scroll_->ensureWidgetVisible(focusWidget());
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

void RoomPicker::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  // Cut the window's corners to the frame's rounded border.
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
  setMask(QRegion(path.toFillPolygon().toPolygon()));
}

// ------------------------------------------------------------ the page

RoomsPage::RoomsPage(AppWindow& window, DeskState& state, QWidget* parent) : Page(window, state, parent) {
  const S s = S::current();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* row = new QHBoxLayout;
  row->setContentsMargins(16, 12, 16, 0);
  row->setSpacing(16);

  auto* fieldColumn = new QVBoxLayout;
  fieldColumn->setSpacing(4);
  auto* label = new QLabel(qs(s.search()), this);
  label->setObjectName(QStringLiteral("searchLabel"));
  label->setStyleSheet(QStringLiteral("color: black; font-size: 18px;"));
  field_ = new QLineEdit(this);
  field_->setObjectName(QStringLiteral("studentSearch"));
  field_->setAccessibleName(qs(s.search()));
  field_->setPlaceholderText(qs(s.search()));
  field_->setFixedWidth(kSearchWidth);
  field_->setStyleSheet(
      QStringLiteral("QLineEdit { background: white; border: 2px solid %1; border-radius: %2px; "
                     "font-size: 22px; padding: 8px 14px; }")
          .arg(kDarkBlue.name())
          .arg(kRadius));
  label->setBuddy(field_);
  fieldColumn->addWidget(label);
  fieldColumn->addWidget(field_);
  desk_ = new DeskAttendance(window_, state_, this);
  auto* privateLesson = new QPushButton(QStringLiteral("private/american"), this);
  privateLesson->setObjectName(QStringLiteral("privateAmerican"));
  privateLesson->setAccessibleName(privateLesson->text());
  privateLesson->setCursor(Qt::PointingHandCursor);
  privateLesson->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: bold; font-size: 18px; "
                                              "background: transparent; border: none; padding: 6px; }"
                                              "QPushButton:hover, QPushButton:focus { text-decoration: underline; }")
                                   .arg(kIndigo.name()));
  connect(privateLesson, &QPushButton::clicked, desk_, [this] { desk_->openPrivateLesson(); });
  fieldColumn->addStretch(1);
  row->addLayout(fieldColumn);

  // While the field holds text, tall enough for five results, each with the
  // line under its name; empty, only as high as "Start Searching", so the
  // room tiles have the rest of the page.
  auto* resultsArea = new QWidget(this);
  resultsArea->setObjectName(QStringLiteral("resultsArea"));
  resultsArea->setFixedWidth(kSearchWidth);
  resultsArea_ = resultsArea;
  auto* stack = new QVBoxLayout(resultsArea);
  stack->setContentsMargins(0, 0, 0, 0);
  startSearching_ = new QLabel(qs(s.startSearching()), resultsArea);
  startSearching_->setObjectName(QStringLiteral("startSearching"));
  startSearching_->setAlignment(Qt::AlignCenter);
  startSearching_->setStyleSheet(QStringLiteral("color: %1; font-size: 22px;").arg(kIndigo.name()));
  results_ = new StudentResultList(resultsArea);
  results_->setObjectName(QStringLiteral("searchResults"));
  results_->setAccessibleName(QStringLiteral("Search results"));
  startSearching_->setContentsMargins(0, 8, 0, 0);
  stack->addWidget(startSearching_, 0, Qt::AlignTop);
  stack->addWidget(results_);
  row->addWidget(resultsArea, 0, Qt::AlignTop);
  // Beside the results rather than under the field, so the search row is no
  // higher than the field and the tiles keep the page.
  row->addWidget(privateLesson, 0, Qt::AlignTop);
  row->addStretch(1);
  column->addLayout(row);

  grid_ = new TileGrid(3, 1.4, this);
  grid_->setObjectName(QStringLiteral("roomGrid"));
  column->addWidget(grid_, 1);

  // A change made by the desk searches; emptying the field after an action
  // does not, so the student chosen stays selected.
  connect(field_, &QLineEdit::textEdited, this, &RoomsPage::search);
  connect(field_, &QLineEdit::textChanged, this, [this](const QString& t) {
    state_.search.text = t;
    showResults();
  });
  connect(field_, &QLineEdit::returnPressed, this, &RoomsPage::enterPressed);
  field_->installEventFilter(this);
  connect(results_, &StudentResultList::picked, this, &RoomsPage::pickResult);
  connect(results_, &StudentResultList::leftAtTop, field_,
          [this] { field_->setFocus(Qt::BacktabFocusReason); });
  // An attendance redraws the cards at once (in place: no card is replaced).
  connect(desk_, &DeskAttendance::changed, this, &RoomsPage::drawRooms);

  refresh();
}

void RoomsPage::refresh() {
  if (field_->text() != state_.search.text) field_->setText(state_.search.text);
  results_->setResults(&state_.search.searchResults);
  showResults();
  drawRooms();
  field_->setFocus();
}

void RoomsPage::drawRooms() {
  std::vector<const Room*> rooms;
  for (const auto& [key, entry] : Variables().rooms.entries()) {
    if (const Room* room = entry.value.record<Room>()) rooms.push_back(room);
  }
  // The box keeps its keys as text ("Room 10" before "Room 2"); the desk
  // counts its rooms.
  std::stable_sort(rooms.begin(), rooms.end(),
                   [](const Room* x, const Room* y) { return naturalLess(qs(x->name), qs(y->name)); });
  // The same rooms in the same states: the cards show the new details in
  // place, which is what an attendance changes.
  // Nothing drawn yet (the first draw, also of an empty box) lays the grid
  // out, so the add tile is always there.
  bool inPlace = grid_->cellCount() > 0 && rooms.size() == cards_.size();
  for (std::size_t i = 0; inPlace && i < rooms.size(); ++i) inPlace = cards_[i]->showRoom(*rooms[i]);
  if (inPlace) return;

  cards_.clear();
  std::vector<QWidget*> tiles;
  for (const Room* room : rooms) {
    auto* card = new RoomCard(*room);
    connect(card, &RoomCard::changed, this, &RoomsPage::drawRooms, Qt::QueuedConnection);
    connect(card, &RoomCard::failed, &window_, &AppWindow::showFailure);
    connect(card, &RoomCard::done, &window_, &AppWindow::showDone);
    connect(card, &RoomCard::openTable, this, &RoomsPage::openRoomScreen);
    cards_.push_back(card);
    tiles.push_back(card);
  }
  auto* add = new AddTile(qs(S::current().addRoom()));
  add->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; font-weight: bold; font-size: 35px; "
                                    "border: 2px solid %1; border-radius: 18px; }"
                                    "QPushButton:hover, QPushButton:focus { background: %2; }")
                         .arg(kIndigo.name(), kIndigoTint.name()));
  connect(add, &QPushButton::clicked, this, &RoomsPage::addRoom);
  grid_->setTiles(std::move(tiles), add);
}

void RoomsPage::addRoom() {
  try {
    createRoom();
  } catch (const std::exception& e) {
    window_.showFailure(QString::fromUtf8(e.what()));
    return;
  }
  drawRooms();
}

void RoomsPage::openRoomScreen(const QString& roomName) {
  auto* screen = ordavo::openRoomScreen(window_, state_, u8(roomName));
  // Back on the Rooms page: the cards show what the room screen changed.
  if (screen) connect(screen, &RoomScreen::closed, this, [this] { refresh(); });
}

void RoomsPage::showEvent(QShowEvent* e) {
  Page::showEvent(e);
  // The keys go to the search as soon as the page shows.
  field_->setFocus();
}

void RoomsPage::search(const QString& q) {
  // The list lets go of the old results before they are replaced.
  results_->setResults(nullptr);
  runStudentSearch(state_.search, q);
  results_->setResults(&state_.search.searchResults);
  showResults();
}

void RoomsPage::showResults() {
  const bool typed = !field_->text().isEmpty();
  results_->setVisible(typed);
  startSearching_->setVisible(!typed);
  resultsArea_->setFixedHeight(typed ? kResultsShown * results_->rowHeight() + 2 * results_->frameWidth() + 2
                                     : startSearching_->sizeHint().height());
  // The tiles move at once with the results' new height, never lying under
  // them until the next layout pass.
  layout()->activate();
}

bool StudentResultList::takeDownFrom(QObject* watched, QWidget* field, QEvent* event) {
  if (watched != field || event->type() != QEvent::KeyPress ||
      static_cast<QKeyEvent*>(event)->key() != Qt::Key_Down || !isVisible() || model()->rowCount() == 0) {
    return false;
  }
  setFocus(Qt::TabFocusReason);
  setCurrentIndex(model()->index(0, 0));
  return true;
}

bool RoomsPage::eventFilter(QObject* watched, QEvent* event) {
  return results_->takeDownFrom(watched, field_, event) || Page::eventFilter(watched, event);
}

void RoomsPage::pickResult(int row) {
  auto& results = state_.search.searchResults;
  if (row < 0 || static_cast<std::size_t>(row) >= results.size()) return;
  state_.search.selectedStudent = *results[static_cast<std::size_t>(row)];
  openPicker(PickerForm::Priced);
}

void RoomsPage::enterPressed() {
  // An empty field matches every name: Enter there would pick whichever
  // student comes first, so it picks nobody.
  if (field_->text().isEmpty()) return;
  const QString typed = field_->text();
  search(typed);
  const auto& results = state_.search.searchResults;
  if (results.empty()) return;
  // Enter attends only a student it is sure of: the one whose card id or
  // phone was typed (a barcode scanner's card id), or the only one found.
  // Several names: the keys go to the list to choose from.
  const Student& last = *results.back();
  const std::string q = u8(typed);
  if (equalsWithoutSpaces(last.cardId, q) || equalsWithoutSpaces(last.phone, q)) {
    state_.search.selectedStudent = last;
  } else if (results.size() == 1) {
    state_.search.selectedStudent = last;
  } else {
    results_->setFocus(Qt::TabFocusReason);
    results_->setCurrentIndex(results_->model()->index(0, 0));
    return;
  }
  openPicker(PickerForm::Running);
}

void RoomsPage::openPicker(PickerForm form) {
  auto lines = pickerLines(Variables().rooms, state_.search.selectedStudent, form);
  auto* picker = new RoomPicker(
      std::move(lines), form, [this](const PickerLine& line) { pressRoom(line); }, &window_);
  // Closed without a choice: back to the search as it was.
  connect(picker, &QDialog::rejected, field_, [this] { focusSearch(); });
  picker->open();
}

void RoomsPage::pressRoom(const PickerLine& line) {
  if (!line.room) return;
  if (line.inRoom) {
    desk_->giveBack(line.room->name);
    readyForNextStudent();
    return;
  }
  QDialog* dialog = desk_->openAttendDialog(line.room->name);
  // The search is emptied at once and has the keys back once the dialog
  // has closed, attended or not.
  field_->clear();
  if (dialog) {
    connect(dialog, &QDialog::finished, this, [this] { focusSearch(); });
  } else {
    focusSearch();
  }
}

void RoomsPage::readyForNextStudent() {
  field_->clear();
  focusSearch();
}

void RoomsPage::focusSearch() {
  // The picker just closed: make sure the keys come back to this window.
  field_->window()->activateWindow();
  field_->setFocus();
}

}  // namespace ordavo
