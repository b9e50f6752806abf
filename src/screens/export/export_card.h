// The look the Export Data page's cards share: a white card with the brand's
// border and its heading at the top, and the labels, lists and green buttons
// the cards are made of.
#pragma once

#include <QColor>
#include <QFrame>
#include <QString>
#include <utility>
#include <vector>

#include "widgets/palette.h"

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace ordavo {

class BusyButton;

namespace export_cards {

const QColor kDarkGreen = QColor::fromRgba(0xFF1B5E20);
const QColor kNavy = QColor::fromRgba(0xFF0A0099);
const QColor kDarkIndigo = QColor::fromRgba(0xFF1A237E);
constexpr int kRadius = 18;
constexpr int kHeadingPx = 21;
constexpr int kButtonPx = 18;

// A list as wide as its place, whatever the length of its items.
QComboBox* list(const QString& name, const QString& accessible, QWidget* parent, QComboBox* box = nullptr);
// A label read by its text.
QLabel* label(const QString& text, const QString& css, QWidget* parent);
// A green button described by its card's heading.
BusyButton* greenButton(const QString& name, const QString& text, const QString& description, QWidget* parent);
// Fills a list with (shown text, value) items and shows `value`, or no
// choice when it is not among them.
void fill(QComboBox* list, const std::vector<std::pair<QString, QString>>& items, const QString& value);

}  // namespace export_cards

// A card named `name`, read by `heading`, which it shows at its top unless
// empty; what it holds goes into column().
class ExportCard : public QFrame {
 public:
  ExportCard(const QString& name, const QString& heading, QWidget* parent);
  QVBoxLayout* column() const { return column_; }

 private:
  QVBoxLayout* column_;
};

}  // namespace ordavo
