/*
 * Builds the main screen from a rail of destination buttons, a title band and a stack of
 * placeholder pages that show their own names. Button ids, stack positions and label positions are
 * one numbering. A click passes the button's id to selectPage, which stores it in the desk state,
 * turns the stack and checks the button. The state outlives the screen, so the choice survives a
 * rebuild.
 */
#include "screens/data_screen.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "classes/variables.h"
#include "screens/app_window.h"
#include "widgets/rail_icons.h"
#include "widgets/title_strip.h"

namespace ordavo {

namespace {
const QColor kBrand = QColor::fromRgba(0xFF3F38A2);

// The logo cut to a circle.
QPixmap circularLogo(const QString& file, int size) {
  // A file that is missing or unreadable gives a null pixmap, handled below, not an error.
  QPixmap source(QStringLiteral(":/assets/") + file);
  QPixmap out(size, size);
  // A new pixmap's contents are undefined, so the corners outside the circle must be cleared
  // first.
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addEllipse(0, 0, size, size);
  p.setClipPath(clip);
  if (!source.isNull()) {
    // Expanding fills the whole square and lets the longer side run over. A 200 by 100 source at
    // size 96 becomes 192 by 96; drawn from the left edge, its first 96 columns are kept and then
    // clipped to the circle.
    p.drawPixmap(0, 0, source.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
  } else {
    // Without an image the logo is a plain disc in the brand colour, so the rail keeps its layout.
    p.fillRect(0, 0, size, size, kBrand);
  }
  return out;
}
}  // namespace

// Positions in this list serve as page numbers: the stack is filled from it, and the icons in
// buildRail and the fallback 3 in selectPage, "Rooms", depend on its order.
const QStringList& DataScreen::pageLabels() {
  static const QStringList labels = {
      QStringLiteral("Books"),        QStringLiteral("Teachers"),    QStringLiteral("Subjects"),
      QStringLiteral("Rooms"),        QStringLiteral("Add Student"), QStringLiteral("Online Codes"),
      QStringLiteral("Export Data")};
  return labels;
}

DataScreen::DataScreen(AppWindow& window, DeskState& state) : window_(window), state_(state) {
  setObjectName(QStringLiteral("dataScreen"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // Sets destinations_, which selectPage uses at the end of this constructor.
  row->addWidget(buildRail());

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::VLine);
  divider->setFixedWidth(1);
  row->addWidget(divider);

  auto* right = new QVBoxLayout;
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(0);
  auto* band = new QWidget(this);
  band->setObjectName(QStringLiteral("titleBand"));
  band->setAttribute(Qt::WA_StyledBackground);
  band->setStyleSheet(QStringLiteral("#titleBand { background: %1; }").arg(kBrand.name()));
  auto* bandLayout = new QVBoxLayout(band);
  bandLayout->setContentsMargins(8, 8, 8, 8);
  bandLayout->addWidget(new TitleStrip(true, band));
  right->addWidget(band);

  pages_ = new QStackedWidget(this);
  pages_->setObjectName(QStringLiteral("pages"));
  // Filling the stack from the labels gives each page the same index as its button.
  for (const QString& label : pageLabels()) {
    // Each page shows its name until its contents are built.
    auto* page = new QLabel(label, pages_);
    page->setObjectName(QStringLiteral("page ") + label);
    page->setAlignment(Qt::AlignCenter);
    page->setStyleSheet(QStringLiteral("color: %1; font-size: 32px; font-weight: bold;").arg(kBrand.name()));
    pages_->addWidget(page);
  }
  right->addWidget(pages_, 1);
  row->addLayout(right, 1);

  // Must come last, as it reads the page count and checks a button.
  selectPage(state_.selectedPage);
}

QWidget* DataScreen::buildRail() {
  auto* rail = new QWidget(this);
  rail->setObjectName(QStringLiteral("navigationRail"));
  rail->setFixedWidth(190);
  auto* column = new QVBoxLayout(rail);
  column->setContentsMargins(8, 16, 8, 16);
  column->setSpacing(6);

  auto* logo = new QLabel(rail);
  logo->setObjectName(QStringLiteral("logo"));
  logo->setAccessibleName(QStringLiteral("Logo"));
  logo->setPixmap(circularLogo(Variables().logoFile, 96));
  logo->setAlignment(Qt::AlignCenter);
  column->addWidget(logo);
  column->addSpacing(16);

  // One icon per label, in the same order; a longer label list would read past the end of this
  // array.
  const RailIcon icons[] = {RailIcon::Book,        RailIcon::Briefcase, RailIcon::SubjectLines,
                            RailIcon::MeetingRoom, RailIcon::PersonAdd, RailIcon::Dashboard,
                            RailIcon::Download};
  destinations_ = new QButtonGroup(rail);
  destinations_->setExclusive(true);
  for (int i = 0; i < pageLabels().size(); ++i) {
    auto* b = new QToolButton(rail);
    b->setObjectName(QStringLiteral("destination ") + pageLabels()[i]);
    b->setText(pageLabels()[i]);
    b->setAccessibleName(pageLabels()[i]);
    b->setIcon(railIcon(icons[i], QColor(0x55, 0x55, 0x55), kBrand));
    b->setIconSize(QSize(32, 32));
    b->setCheckable(true);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setStyleSheet(QStringLiteral(
                         "QToolButton { border: none; border-radius: 14px; padding: 6px; font-size: 20px; "
                         "color: #555; }"
                         "QToolButton:checked { color: %1; background: #e6e4fa; }")
                         .arg(kBrand.name()));
    // The explicit id i is what idClicked later hands to selectPage as the page index.
    destinations_->addButton(b, i);
    column->addWidget(b);
  }
  column->addStretch(1);
  // idClicked is not sent by setChecked, so selectPage can check a button without being called
  // again.
  connect(destinations_, &QButtonGroup::idClicked, this, &DataScreen::selectPage);
  return rail;
}

void DataScreen::selectPage(int index) {
  // An index outside the stack opens Rooms: with seven pages, 7 becomes 3. The corrected number is
  // what gets stored.
  if (index < 0 || index >= pages_->count()) index = 3;
  state_.selectedPage = index;
  pages_->setCurrentIndex(index);
  // Needed when the page is chosen in code, as at construction; after a click the button is
  // already checked. The exclusive group unchecks the previous one.
  if (auto* b = destinations_->button(index)) b->setChecked(true);
}

int DataScreen::currentPage() const { return pages_->currentIndex(); }

}  // namespace ordavo
