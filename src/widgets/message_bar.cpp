/*
 * Shows messages in a label laid over the bottom of its parent, with one single-shot timer
 * deciding when each ends. show puts a message up at once, enqueue waits while the timer runs, and
 * next, on each timeout, takes the oldest waiting message or hides the bar. The event filter on
 * the parent keeps the strip along its bottom edge as it resizes.
 */
#include "widgets/message_bar.h"

#include <QAccessible>
#include <QEvent>
#include <iostream>

namespace ordavo {

MessageBar::MessageBar(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("messageBar"));
  setAccessibleName(QStringLiteral("Message"));
  setAlignment(Qt::AlignCenter);
  setWordWrap(true);
  setMinimumHeight(48);
  // The bar lies over the bottom of the page: clicks go through it to the
  // controls beneath, so a message never stands in the way of the next one.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  hide();
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &MessageBar::next);
  // The parent is used directly here and in place, so it must not be null.
  parent->installEventFilter(this);
}

// Replaces the message on view and restarts the time; messages already waiting stay queued and
// follow this one.
void MessageBar::show(const QString& text, Kind kind) {
  kind_ = kind;
  const char* background = kind == Kind::Failure ? "#d32f2f" : kind == Kind::Success ? "#2e7d32" : "#3f38a2";
  setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; font-weight: bold; "
                               "font-size: 18px; padding: 10px; }")
                    .arg(QLatin1String(background)));
  setText(text);
  setAccessibleDescription(text);
  // Comes after the style and text, since both decide the height of the wrapped label.
  place();
  raise();
  QLabel::show();
  timer_.start(kShowMs);
  // Screen readers announce the new message.
  QAccessibleEvent changed(this, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&changed);
  QAccessibleEvent alert(this, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
}

void MessageBar::enqueue(const QString& text, Kind kind) {
  if (timer_.isActive()) {
    waiting_.append({text, kind});
  } else {
    show(text, kind);
  }
}

void MessageBar::next() {
  if (waiting_.isEmpty()) {
    hide();
    return;
  }
  const auto [text, kind] = waiting_.takeFirst();
  show(text, kind);
}

MessageBar* MessageBar::of(QWidget* w) {
  // A window without a bar passes the search to the window its parent lies in, so a dialog finds
  // the bar of its opener.
  for (QWidget* top = w ? w->window() : nullptr; top;
       top = top->parentWidget() ? top->parentWidget()->window() : nullptr) {
    if (auto* bar = top->findChild<MessageBar*>(QString(), Qt::FindDirectChildrenOnly)) return bar;
  }
  return nullptr;
}

void MessageBar::failureNear(QWidget* w, const QString& text) {
  if (MessageBar* bar = of(w)) {
    bar->showFailure(text);
  } else {
    std::cerr << text.toStdString() << '\n';
  }
}

void MessageBar::place() {
  QWidget* p = parentWidget();
  const int h = qMax(minimumHeight(), heightForWidth(p->width()));
  setGeometry(0, p->height() - h, p->width(), h);
}

bool MessageBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QLabel::eventFilter(watched, event);
}

}  // namespace ordavo
