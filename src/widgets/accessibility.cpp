#include "widgets/accessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTextDocumentFragment>

#include "widgets/accessible_chart.h"
#include "widgets/accessible_items.h"
#include "widgets/bar_chart.h"

namespace ordavo {

namespace {

// The text a label shows, without markup.
QString shownText(const QLabel* label) {
  const QString text = label->text();
  const bool rich = label->textFormat() == Qt::RichText ||
                    (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
  return rich ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// A read-only text interface over what a control shows. The Linux
// accessibility bridge passes a control's name, description and text on to
// screen readers, but not its value; a control named by a caption therefore
// also offers what it shows here.
class ShownTextInterface : public QAccessibleTextInterface {
 public:
  virtual QString shown() const = 0;

  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int start, int end) const override {
    const QString all = shown();
    start = qBound(0, start, int(all.size()));
    end = end < 0 ? int(all.size()) : qBound(start, end, int(all.size()));
    return all.mid(start, end - start);
  }
  int characterCount() const override { return int(shown().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override {
    *start = 0;
    *end = qMax(offset, characterCount());
    return {};
  }
};

// A label. One that carries a caption as its accessible name ("Phone") and
// shows a value ("0100…") has the caption as its name and what it shows as
// its value and its description; any other reads as the text it shows.
// Every label with text offers it as its text. Labels are asked for their
// interface as soon as their text is set, before a caption is given, so
// every label gets this one.
class LabelAccessible : public QAccessibleWidget, public QAccessibleImageInterface, public ShownTextInterface {
 public:
  explicit LabelAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

  const QLabel* label() const { return static_cast<const QLabel*>(widget()); }
  QString shown() const override { return shownText(label()); }

  QAccessible::Role role() const override {
    return label()->text().isEmpty() && !label()->pixmap().isNull() ? QAccessible::Graphic
                                                                     : QAccessible::StaticText;
  }

  QString text(QAccessible::Text t) const override {
    const QString caption = label()->accessibleName();
    switch (t) {
      case QAccessible::Name:
        return caption.isEmpty() ? shownText(label()) : caption;
      case QAccessible::Value:
        return caption.isEmpty() || caption == shownText(label()) ? QString() : shownText(label());
      case QAccessible::Description: {
        const QString value = text(QAccessible::Value);
        return value.isEmpty() || !label()->accessibleDescription().isEmpty() ? QAccessibleWidget::text(t) : value;
      }
      default:
        return QAccessibleWidget::text(t);
    }
  }

  // A label names the field it is the buddy of.
  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation match) const override {
    auto rels = QAccessibleWidget::relations(match);
    if (match & QAccessible::Labelled) {
      if (QAccessibleInterface* buddy = QAccessible::queryAccessibleInterface(label()->buddy())) {
        rels.append({buddy, QAccessible::Labelled});
      }
    }
    return rels;
  }

  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::ImageInterface && !label()->pixmap().isNull()) {
      return static_cast<QAccessibleImageInterface*>(this);
    }
    if (t == QAccessible::TextInterface && !label()->text().isEmpty()) {
      return static_cast<QAccessibleTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(t);
  }
  QString imageDescription() const override { return label()->toolTip(); }
  QSize imageSize() const override { return label()->pixmap().deviceIndependentSize().toSize(); }
  QPoint imagePosition() const override { return label()->mapToGlobal(QPoint(0, 0)); }
};

class ComboAccessible;

// One item of a drop-down list; pressing it chooses it, as a click on it in
// the open list would.
class ComboItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  ComboItemAccessible(ComboAccessible* list, int index) : list_(list), index_(index) {}

  QComboBox* combo() const;
  bool isValid() const override { return combo() && index_ < combo()->count(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override;
  QAccessibleInterface* parent() const override;
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name && isValid() ? combo()->itemText(index_) : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    QComboBox* c = combo();
    if (!c) return {};
    if (QAbstractItemView* v = c->view(); v && v->isVisible()) {
      const QRect r = v->visualRect(c->model()->index(index_, c->modelColumn(), c->rootModelIndex()));
      return QRect(v->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    return c->currentIndex() == index_ && c->isVisible() ? QRect(c->mapToGlobal(QPoint(0, 0)), c->size())
                                                         : QRect();
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State s;
    QComboBox* c = combo();
    if (!c || index_ >= c->count()) {
      s.invalid = true;
      return s;
    }
    s.selectable = true;
    s.selected = c->currentIndex() == index_;
    // An item shows in the open list; the chosen one also in the closed
    // list, as long as the list itself shows.
    const bool open = c->view() && c->view()->isVisible();
    s.invisible = !open && !(s.selected && c->isVisible());
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType t) override {
    return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    QComboBox* c = combo();
    if (name != pressAction() || !c || index_ >= c->count() || !c->isEnabled()) return;
    // As a choice in the open list: the current item changes and the list
    // reports it was activated. Done after the call, since the owner may
    // refill the list.
    QMetaObject::invokeMethod(
        c,
        [c = QPointer<QComboBox>(c), i = index_] {
          if (!c || i >= c->count()) return;
          c->hidePopup();
          c->setCurrentIndex(i);
          emit c->activated(i);
          emit c->textActivated(c->itemText(i));
        },
        Qt::QueuedConnection);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
  int index() const { return index_; }

 private:
  ComboAccessible* list_;
  int index_;
};

// A drop-down list: named by its label, valued by the chosen item, with its
// items as children. The chosen item is also its description and its text,
// where a screen reader finds it.
class ComboAccessible : public QAccessibleWidget, public ShownTextInterface {
 public:
  explicit ComboAccessible(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}
  ~ComboAccessible() override {
    for (QAccessible::Id id : items_) QAccessible::deleteAccessibleInterface(id);
  }

  QComboBox* combo() const { return static_cast<QComboBox*>(widget()); }
  QString shown() const override {
    QComboBox* c = combo();
    return c->isEditable() && c->lineEdit() ? c->lineEdit()->text() : c->currentText();
  }

  QString text(QAccessible::Text t) const override {
    QComboBox* c = combo();
    const QString value = shown();
    switch (t) {
      case QAccessible::Name:
        return c->accessibleName().isEmpty() ? value : c->accessibleName();
      case QAccessible::Value:
        return value;
      case QAccessible::Description:
        if (c->accessibleDescription().isEmpty() && !c->accessibleName().isEmpty()) return value;
        return QAccessibleWidget::text(t);
      default:
        return QAccessibleWidget::text(t);
    }
  }

  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }

  int childCount() const override { return combo()->count(); }
  QAccessibleInterface* child(int n) const override {
    if (n < 0 || n >= childCount()) return nullptr;
    while (items_.size() <= n) {
      items_ << QAccessible::registerAccessibleInterface(
          new ComboItemAccessible(const_cast<ComboAccessible*>(this), int(items_.size())));
    }
    return QAccessible::accessibleInterface(items_[n]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    auto* item = dynamic_cast<const ComboItemAccessible*>(child);
    return item && item->parent() == this ? item->index() : -1;
  }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QStringList actionNames() const override {
    return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& name) override {
    if (name == showMenuAction() || name == pressAction()) {
      if (combo()->isEnabled()) combo()->showPopup();
      return;
    }
    QAccessibleWidget::doAction(name);
  }
  QStringList keyBindingsForAction(const QString& name) const override {
    if (name == showMenuAction() || name == pressAction()) {
      return {QKeySequence(Qt::ALT | Qt::Key_Down).toString(QKeySequence::NativeText)};
    }
    return QAccessibleWidget::keyBindingsForAction(name);
  }

 private:
  mutable QList<QAccessible::Id> items_;
};

QComboBox* ComboItemAccessible::combo() const { return list_->isValid() ? list_->combo() : nullptr; }
QWindow* ComboItemAccessible::window() const { return list_->window(); }
QAccessibleInterface* ComboItemAccessible::parent() const { return list_; }

QAccessibleInterface* factory(const QString& className, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  // Asked first with the object's own class, so a view that implements
  // PressableItems gets its interface before the toolkit's table or list.
  if (dynamic_cast<PressableItems*>(object)) {
    if (auto* view = qobject_cast<QAbstractItemView*>(object)) return accessibleItemView(view);
  }
  if (auto* chart = qobject_cast<BarChart*>(object)) return accessibleChart(chart);
  if (className == QLatin1String("QComboBox")) return new ComboAccessible(static_cast<QComboBox*>(object));
  if (className == QLatin1String("QLabel")) return new LabelAccessible(static_cast<QLabel*>(object));
  return nullptr;
}

}  // namespace

void installAccessibility() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(factory);
}

}  // namespace ordavo
