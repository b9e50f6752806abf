#include "screens/rooms/student_result_list.h"

#include <QAbstractListModel>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "widgets/palette.h"
#include "widgets/ui_text.h"

namespace ordavo {

namespace {
const QColor kSecondText(0x5C, 0x6B, 0xC0);
constexpr int kRadius = 18;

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

bool StudentResultList::takeDownFrom(QObject* watched, QWidget* field, QEvent* event) {
  if (watched != field || event->type() != QEvent::KeyPress ||
      static_cast<QKeyEvent*>(event)->key() != Qt::Key_Down || !isVisible() || model()->rowCount() == 0) {
    return false;
  }
  setFocus(Qt::TabFocusReason);
  setCurrentIndex(model()->index(0, 0));
  return true;
}

}  // namespace ordavo
