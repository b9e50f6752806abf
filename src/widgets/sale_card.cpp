/*
 * Lays out a sale tile once and afterwards only changes its contents. The constructor creates the
 * widgets and passes the button clicks on as signals; a derived class then hands each new state to
 * showView(), which fills the labels, enables the buttons and has applyLook() choose the colours.
 * Until the first showView() the tile has no symbol and no style. Long texts sit in ElidedLabels,
 * which keep the whole text and cut it again whenever their width changes.
 */
#include "widgets/sale_card.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "widgets/palette.h"

namespace ordavo {

namespace {

// Half of the fixed 40 pixels is the radius of 20, which makes the button a circle; change both
// together. As the button shows no text, its name also serves as tooltip.
QPushButton* roundButton(SaleIcon icon, const QColor& color, const QString& name, const QString& objectName,
                         QWidget* parent) {
  auto* b = new QPushButton(parent);
  b->setObjectName(objectName);
  b->setAccessibleName(name);
  b->setToolTip(name);
  b->setIcon(QIcon(saleIcon(icon, Qt::white, 22)));
  b->setIconSize(QSize(22, 22));
  b->setFixedSize(40, 40);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 20px; }"
                                  "QPushButton:hover, QPushButton:focus { background: %2; }"
                                  "QPushButton:pressed { background: %3; }")
                       .arg(color.name(), color.darker(115).name(), color.darker(140).name()));
  return b;
}

// The disabled rule comes last so that it wins over the equally specific ones before it; a button
// that cannot be used turns grey whatever its own colour.
QString actionCss(const QColor& color) {
  return QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 12px; "
                        "font-weight: bold; font-size: 18px; padding: 6px 14px; }"
                        "QPushButton:hover, QPushButton:focus { background: %2; }"
                        "QPushButton:pressed { background: %3; }"
                        "QPushButton:disabled { background: %4; color: white; }")
      .arg(color.name(), color.darker(115).name(), color.darker(140).name(), kLightGrey.name());
}

}  // namespace

// ------------------------------------------------------------ elided label

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  // Ignored lets the layout give the label any width, so a long title is cut instead of widening
  // the tile. Fixed holds the height at one line.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  // As plain text, a title containing markup is shown as written, and cutting it cannot break a
  // tag.
  setTextFormat(Qt::PlainText);
  // Every line starts on the page's reading side, whatever script it is in.
  setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft));
}

void ElidedLabel::setFullText(const QString& text) {
  full_ = text;
  setAccessibleName(text);
  setToolTip(text);
  elide();
}

QSize ElidedLabel::minimumSizeHint() const { return {0, fontMetrics().height()}; }

// Measured from the whole text, so the hint does not shrink along with the cut text.
QSize ElidedLabel::sizeHint() const {
  return {fontMetrics().horizontalAdvance(full_), fontMetrics().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* e) {
  QLabel::resizeEvent(e);
  elide();
}

void ElidedLabel::elide() {
  // The cut starts from full_ each time, so the whole text comes back when the label grows: text
  // 300 pixels wide is cut at 200 and shown complete again at 300. Equal text is not set again,
  // which spares a needless layout update.
  const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, contentsRect().width()));
  if (shown != text()) setText(shown);
}

// ------------------------------------------------------------ the card

const QString& SaleCard::sellText() {
  static const QString text = QStringLiteral("+ بيع");
  return text;
}

const QString& SaleCard::returnText() {
  static const QString text = QStringLiteral("استرجاع -");
  return text;
}

// The object names are more than labels for lookup: the style sheet in applyLook() selects by
// them, so a renamed widget loses its colours and font until the sheet is changed too.
SaleCard::SaleCard(SaleIcon symbol, QWidget* parent) : QFrame(parent), symbolIcon_(symbol) {
  setObjectName(QStringLiteral("saleCard"));
  setAttribute(Qt::WA_StyledBackground);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 10, 14, 10);
  column->setSpacing(4);

  // Symbol, delete, edit and the price.
  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  symbol_ = new QLabel(this);
  symbol_->setObjectName(QStringLiteral("symbol"));
  symbol_->setFixedSize(52, 52);
  top->addWidget(symbol_);
  delete_ = roundButton(SaleIcon::Bin, kRed, QStringLiteral("Delete"), QStringLiteral("deleteItem"), this);
  edit_ = roundButton(SaleIcon::Pencil, kBlue, QStringLiteral("Edit"), QStringLiteral("editItem"), this);
  top->addWidget(delete_);
  top->addWidget(edit_);
  top->addStretch(1);
  price_ = new QLabel(this);
  price_->setObjectName(QStringLiteral("price"));
  top->addWidget(price_);
  column->addLayout(top);

  // Title, teacher and stage, one per line.
  title_ = new ElidedLabel(this);
  title_->setObjectName(QStringLiteral("title"));
  teacher_ = new ElidedLabel(this);
  teacher_->setObjectName(QStringLiteral("teacher"));
  stage_ = new ElidedLabel(this);
  stage_->setObjectName(QStringLiteral("stage"));
  column->addWidget(title_);
  column->addWidget(teacher_);
  column->addWidget(stage_);
  column->addStretch(1);

  remaining_ = new QLabel(this);
  remaining_->setObjectName(QStringLiteral("remaining"));
  // AlignAbsolute keeps the line on the right even when the layout runs right to left.
  remaining_->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
  column->addWidget(remaining_);

  // Take back, what was sold, sell.
  auto* actions = new QHBoxLayout;
  actions->setSpacing(10);
  return_ = new QPushButton(returnText(), this);
  return_->setObjectName(QStringLiteral("returnItem"));
  return_->setAccessibleName(returnText());
  return_->setCursor(Qt::PointingHandCursor);
  return_->setStyleSheet(actionCss(kRed));
  badge_ = new QLabel(this);
  badge_->setObjectName(QStringLiteral("sold"));
  badge_->setAlignment(Qt::AlignCenter);
  // The style gives the badge a radius of 22, half of this minimum, so a short number sits in a
  // circle and a longer one stretches it into a pill.
  badge_->setMinimumSize(44, 44);
  sell_ = new QPushButton(sellText(), this);
  sell_->setObjectName(QStringLiteral("sellItem"));
  sell_->setAccessibleName(sellText());
  sell_->setCursor(Qt::PointingHandCursor);
  sell_->setStyleSheet(actionCss(kGreen));
  actions->addWidget(return_, 1);
  actions->addWidget(badge_);
  actions->addWidget(sell_, 1);
  column->addLayout(actions);

  lastLines_ = new QLabel(this);
  lastLines_->setObjectName(QStringLiteral("lastLines"));
  lastLines_->setAlignment(Qt::AlignCenter);
  column->addWidget(lastLines_);

  connect(sell_, &QPushButton::clicked, this, &SaleCard::sellClicked);
  connect(return_, &QPushButton::clicked, this, &SaleCard::returnClicked);
  connect(edit_, &QPushButton::clicked, this, &SaleCard::editClicked);
  connect(delete_, &QPushButton::clicked, this, &SaleCard::deleteClicked);
}

// view_ is replaced first because greyed(), and through it applyLook(), reads onSale from there.
// The two flags work separately: with none remaining and 3 sold, the tile is grey and the sale
// button off, but the return button still works. Edit and delete are not switched here.
void SaleCard::showView(const SaleCardView& view) {
  view_ = view;
  setAccessibleName(view.title);
  price_->setText(view.price + QStringLiteral(" EGP"));
  title_->setFullText(view.title);
  teacher_->setFullText(view.teacher);
  stage_->setFullText(view.stage);
  remaining_->setText(view.remainingLine);
  badge_->setText(view.sold);
  badge_->setAccessibleName(QStringLiteral("Sold : ") + view.sold);
  lastLines_->setText(view.lastLines.join(QLatin1Char('\n')));
  sell_->setEnabled(view.onSale);
  return_->setEnabled(view.takesReturns);
  applyLook();
}

// Sets the symbol and the style sheet only when the grey state changes, since a new style sheet
// makes Qt style the tile and its children again.
void SaleCard::applyLook() {
  const bool greyedNow = greyed();
  // lookSet_ covers the first call: lookGreyed_ starts as false, so a tile that is on sale would
  // otherwise look unchanged and never get its symbol or colours.
  if (lookSet_ && lookGreyed_ == greyedNow) return;
  lookSet_ = true;
  lookGreyed_ = greyedNow;
  const QColor accent = greyedNow ? kLightGrey : kBrand;
  const QColor text = greyedNow ? kGrey : QColor(Qt::black);
  symbol_->setPixmap(saleIcon(symbolIcon_, accent, 52));
  // %1 is the background, %2 the accent for border, price and badge, %3 the main text, and %4 the
  // grey that the last lines keep in both states.
  setStyleSheet(QStringLiteral("#saleCard { background: %1; border: 2px solid %2; border-radius: 18px; }"
                               "#price { color: %2; font-weight: bold; font-size: 20px; }"
                               "#title { color: %3; font-weight: bold; font-size: 22px; }"
                               "#teacher, #stage { color: %3; font-size: 17px; }"
                               "#remaining { color: %3; font-size: 18px; font-weight: bold; }"
                               "#sold { background: %2; color: white; border-radius: 22px; font-weight: bold; "
                               "font-size: 16px; padding: 0 6px; }"
                               "#lastLines { color: %4; font-size: 14px; }")
                    .arg(greyedNow ? QStringLiteral("#eeeeee") : QStringLiteral("white"), accent.name(), text.name(),
                         kGrey.name()));
}

}  // namespace ordavo
