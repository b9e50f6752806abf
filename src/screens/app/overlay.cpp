/*
 * Slides one screen up over another and gives the covered one back on closing. slideOver leaves
 * its progress as properties on the upper screen, "sliding" and "disabledCovered", which the
 * resize filter and closeOver read later, so no separate record is kept. The filter and the
 * animation are children of that screen and go when it is deleted. closeOver may be called before
 * the slide has ended.
 */
#include "screens/app/overlay.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QToolButton>

#include "screens/app/app_window.h"
#include "widgets/line_icons.h"
#include "widgets/palette.h"
#include "widgets/title_strip.h"

namespace ordavo {

namespace {

// Keeps a screen over the whole window as the window changes size.
class FollowWindow : public QObject {
 public:
  // Being a child of the screen, the filter is deleted with it, and Qt then drops it from the
  // window.
  FollowWindow(QWidget* window, QWidget* screen) : QObject(screen), window_(window), screen_(screen) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Resizes during the slide are skipped, since setting the geometry would fight the animation;
    // the slide's end handler fits the screen to the window's size at that moment.
    if (watched == window_ && event->type() == QEvent::Resize && !sliding()) {
      screen_->setGeometry(window_->rect());
    }
    return false;
  }

 private:
  bool sliding() const { return screen_->property("sliding").toBool(); }
  QWidget* window_;
  QWidget* screen_;
};

}  // namespace

void slideOver(AppWindow& window, QWidget* screen, QWidget* covered, WhileSliding whileSliding) {
  screen->setParent(&window);
  screen->setAutoFillBackground(true);
  // Starts just below the visible area: in a window 550 high the top edge is at y = 550 and
  // travels to 0.
  screen->setGeometry(0, window.height(), window.width(), window.height());
  screen->show();
  screen->raise();
  // The screen was just raised above its siblings, so the message bar must be raised again to stay
  // visible.
  window.messageBar().raise();
  if (covered && whileSliding == WhileSliding::CoveredDisabled) {
    covered->setEnabled(false);
    // Remembered so that closeOver enables the covered screen again only if this call disabled it.
    screen->setProperty("disabledCovered", true);
  }
  new FollowWindow(&window, screen);
  screen->setProperty("sliding", true);
  auto* slide = new QPropertyAnimation(screen, "pos", screen);
  slide->setDuration(300);
  slide->setStartValue(QPoint(0, window.height()));
  slide->setEndValue(QPoint(0, 0));
  slide->setEasingCurve(QEasingCurve::InOutCubic);
  // The covered screen may be deleted during the slide; the QPointer then turns null and the hide
  // is skipped.
  QPointer<QWidget> hide(covered);
  QObject::connect(slide, &QPropertyAnimation::finished, screen, [screen, &window, hide] {
    screen->setProperty("sliding", false);
    screen->setGeometry(window.rect());
    if (hide) hide->hide();
  });
  slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void closeOver(QWidget* screen, QWidget* covered) {
  // A screen left before its slide ended (Back within its 300 ms) stops the
  // slide here: its end would hide the screen given back below.
  for (auto* slide : screen->findChildren<QPropertyAnimation*>(Qt::FindDirectChildrenOnly)) slide->stop();
  // With null, the upper screen still goes, but nothing is enabled or shown in its place.
  if (covered) {
    if (screen->property("disabledCovered").toBool()) covered->setEnabled(true);
    covered->show();
  }
  screen->hide();
  // Deletion waits for the event loop, so this can be called from a signal of the screen's own
  // back button.
  screen->deleteLater();
}

QWidget* overlayTopBar(const QString& title, const QString& objectPrefix, QWidget* parent,
                       std::function<void()> back) {
  auto* bar = new QWidget(parent);
  bar->setObjectName(objectPrefix + QStringLiteral("Bar"));
  bar->setAttribute(Qt::WA_StyledBackground);
  // The object name becomes a style sheet id, so objectPrefix must be usable as one, without
  // spaces.
  bar->setStyleSheet(QStringLiteral("#%1 { background: %2; }").arg(bar->objectName(), kBrand.name()));
  bar->setFixedHeight(56);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(10, 0, 8, 0);
  row->setSpacing(10);
  auto* backButton = new QToolButton(bar);
  backButton->setObjectName(objectPrefix + QStringLiteral("Back"));
  backButton->setIcon(backArrowIcon(parent->isRightToLeft()));
  backButton->setIconSize(QSize(26, 26));
  backButton->setAccessibleName(QStringLiteral("Back"));
  backButton->setToolTip(QStringLiteral("Back"));
  backButton->setCursor(Qt::PointingHandCursor);
  backButton->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; border-radius: 20px; "
                                           "padding: 7px; }"
                                           "QToolButton:hover, QToolButton:focus { background: rgba(255, 255, 255, 50); }"));
  // `back` must hold a function, as calling an empty std::function throws.
  QObject::connect(backButton, &QToolButton::clicked, bar, [back = std::move(back)] { back(); });
  auto* heading = new QLabel(title, bar);
  heading->setObjectName(objectPrefix + QStringLiteral("Title"));
  heading->setStyleSheet(QStringLiteral("color: white; font-size: 24px; font-weight: bold;"));
  row->addWidget(backButton);
  row->addWidget(heading);
  row->addWidget(new TitleStrip(true, bar), 1);
  return bar;
}

}  // namespace ordavo
