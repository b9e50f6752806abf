/*
 * Keeps a button's look in step with a choice stored elsewhere. The card holds only the last
 * answer from isSelected_; a click passes that answer to toggle_, then asks again and restyles, so
 * the look follows what was really stored rather than the click itself.
 */
#include "widgets/selectable_card.h"

#include <QGraphicsDropShadowEffect>
#include <exception>

#include "widgets/message_bar.h"

namespace ordavo {

SelectableCard::SelectableCard(const QString& text, std::function<bool()> isSelected,
                               std::function<void(bool)> toggle, QWidget* parent)
    : QPushButton(text, parent), isSelected_(std::move(isSelected)), toggle_(std::move(toggle)) {
  setAccessibleName(text);
  // The button keeps no checked state of its own that could differ from isSelected_.
  setCheckable(false);
  setCursor(Qt::PointingHandCursor);
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(20);
  shadow->setOffset(0, 4);
  shadow->setColor(QColor(0, 0, 0, 70));
  setGraphicsEffect(shadow);
  // Asked during construction, so the callback must be callable and its data ready by then.
  selected_ = isSelected_();
  applyLook();
  connect(this, &QPushButton::clicked, this, [this] {
    // A choice that could not be stored keeps the tile as it was and says
    // why in red; the desk goes on.
    try {
      toggle_(selected_);
    } catch (const std::exception& e) {
      MessageBar::failureNear(this, QString::fromUtf8(e.what()));
      showSelection();
      return;
    }
    showSelection();
  });
}

void SelectableCard::showSelection() {
  selected_ = isSelected_();
  applyLook();
}

// The description tells assistive tools what sighted users see from the colours. %2 serves both
// text and border, so a selected card is black with a white border.
void SelectableCard::applyLook() {
  setAccessibleDescription(selected_ ? QStringLiteral("selected") : QStringLiteral("not selected"));
  setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 2px solid %2; "
                               "border-radius: 18px; font-size: 22px; padding: 10px 16px; }")
                    .arg(selected_ ? QStringLiteral("black") : QStringLiteral("white"),
                         selected_ ? QStringLiteral("white") : QStringLiteral("black")));
}

}  // namespace ordavo
