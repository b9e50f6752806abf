// The tile of one book or one batch of online codes: its price, title,
// teacher and stage, what remains and what was sold, and buttons to sell,
// take back, edit and delete. The tile only shows what it is given and says
// which button was pressed; the page does the work. Greyed out while nothing
// remains; the sale button works only while something remains and the
// return button only while something was sold.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QString>
#include <QStringList>

#include "widgets/sale_icons.h"

class QPushButton;

namespace ordavo {

// A one-line label that shortens its text with "…" to fit its width; its
// accessible name is the whole text.
class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ElidedLabel(QWidget* parent = nullptr);
  void setFullText(const QString& text);
  const QString& fullText() const { return full_; }
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void elide();
  QString full_;
};

// What one tile shows.
struct SaleCardView {
  QString key;  // the record's key in its box
  QString title;
  QString teacher;
  QString stage;
  QString price;
  QString remainingLine;  // "المتبقي : 9.0" or "Remaining : 9.0"
  QString sold;
  QStringList lastLines;  // the date added, and a batch's serial
  bool onSale = false;        // remaining is not 0
  bool takesReturns = false;  // sold is not 0
};

class SaleCard : public QFrame {
  Q_OBJECT
 public:
  static const QString& sellText();    // "+ بيع"
  static const QString& returnText();  // "استرجاع -"

  // A tile with `symbol` (a book's or a batch's) beside its price.
  explicit SaleCard(SaleIcon symbol, QWidget* parent = nullptr);
  void showView(const SaleCardView& view);

  const QString& key() const { return view_.key; }
  bool greyed() const { return !view_.onSale; }

  QPushButton* sellButton() const { return sell_; }
  QPushButton* returnButton() const { return return_; }
  QPushButton* editButton() const { return edit_; }
  QPushButton* deleteButton() const { return delete_; }

 signals:
  void sellClicked();
  void returnClicked();
  void editClicked();
  void deleteClicked();

 private:
  void applyLook();

  SaleCardView view_;
  bool lookSet_ = false;
  bool lookGreyed_ = false;
  QLabel* symbol_;
  SaleIcon symbolIcon_;
  QLabel* price_;
  ElidedLabel* title_;
  ElidedLabel* teacher_;
  ElidedLabel* stage_;
  QLabel* remaining_;
  QLabel* badge_;
  QLabel* lastLines_;
  QPushButton* sell_;
  QPushButton* return_;
  QPushButton* edit_;
  QPushButton* delete_;
};

}  // namespace ordavo
