/*
 * Builds the shared pieces of the export cards and the card frame itself. The helpers in
 * export_cards return widgets already named, styled and described, owned by the parent they are
 * given. ExportCard lays out its heading with the same label helper and leaves its column open for
 * the caller to fill.
 */
#include "screens/export/export_card.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "widgets/busy_button.h"

namespace ordavo {

namespace export_cards {

namespace {

QString greenButtonCss() {
  // Each arg call fills the lowest place numbers still open: the two colours take %1 and %2, the
  // size %3 and the focus colour %4. Reordering the calls would put a colour where the size
  // belongs.
  return QStringLiteral("QPushButton { background: %1; color: white; font-weight: 700; font-size: %3px; "
                        "border: none; border-radius: 12px; padding: 2px 10px; }"
                        "QPushButton:hover { background: %2; }"
                        "QPushButton:pressed { background: %2; }"
                        "QPushButton:focus { border: 2px solid %4; }")
      .arg(kDeepGreen.name(), kDarkGreen.name())
      .arg(kButtonPx)
      .arg(kBrand.name());
}

QString listCss() {
  return QStringLiteral(
      "QComboBox { background: white; border: 1px solid #9e9e9e; border-radius: 6px; padding: 0px 8px; "
      "font-size: 16px; }"
      "QComboBox:focus { border: 2px solid #3f38a2; }");
}

}  // namespace

// When `box` is given it is only dressed up, and `parent` is not used.
QComboBox* list(const QString& name, const QString& accessible, QWidget* parent, QComboBox* box) {
  auto* l = box ? box : new QComboBox(parent);
  l->setObjectName(name);
  l->setAccessibleName(accessible);
  l->setStyleSheet(listCss());
  // The size hint comes from the minimum length of six characters instead of the items, so a long
  // name cannot widen the card.
  l->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  l->setMinimumContentsLength(6);
  l->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return l;
}

QLabel* label(const QString& text, const QString& css, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setStyleSheet(css);
  l->setAccessibleName(text);
  return l;
}

BusyButton* greenButton(const QString& name, const QString& text, const QString& description, QWidget* parent) {
  auto* b = new BusyButton(text, parent);
  b->setObjectName(name);
  b->setAccessibleDescription(description);
  b->setStyleSheet(greenButtonCss());
  return b;
}

void fill(QComboBox* list, const std::vector<std::pair<QString, QString>>& items, const QString& value) {
  // Clearing and refilling move the current index; without the blocker, listeners would take that
  // for a change of choice.
  const QSignalBlocker quiet(list);
  list->clear();
  for (const auto& [text, data] : items) list->addItem(text, data);
  list->setCurrentIndex(list->findData(value));
}

}  // namespace export_cards

using namespace export_cards;

ExportCard::ExportCard(const QString& name, const QString& heading, QWidget* parent) : QFrame(parent) {
  setObjectName(name);
  setAccessibleName(heading);
  // The rule is tied to the card's object name. Without the selector the border would also be
  // drawn around the labels inside.
  setStyleSheet(QStringLiteral("#%1 { background: white; border: 2px solid %2; border-radius: %3px; }")
                    .arg(name, kBrand.name())
                    .arg(kRadius));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(10, 4, 10, 8);
  column_->setSpacing(6);
  if (!heading.isEmpty()) {
    auto* title = label(heading, QStringLiteral("color: %1; font-weight: 700; font-size: %2px;")
                                     .arg(kBrand.name())
                                     .arg(kHeadingPx),
                        this);
    title->setObjectName(name + QStringLiteral("Heading"));
    title->setAlignment(Qt::AlignCenter);
    column_->addWidget(title);
  }
}

}  // namespace ordavo
