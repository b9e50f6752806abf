#include "screens/sales/batch_choice_dialog.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include "screens/app/app_window.h"
#include "screens/sales/sale_dialog_parts.h"
#include "widgets/palette.h"

namespace ordavo {

namespace {

// A batch's line as a button as wide as the list: a line wider than that
// gives way in its middle to an ellipsis, so the title at its start and
// what remains at its end stay in view. The whole line stays the
// button's accessible name and tooltip.
class BatchButton : public QPushButton {
 public:
  BatchButton(const QString& line, QWidget* parent) : QPushButton(line, parent), line_(line) {
    setAccessibleName(line);
    setToolTip(line);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  }
  // Asks for no width of its own: the list gives it the width there is, and
  // a long line never makes the list wider than its scroll area.
  QSize sizeHint() const override { return {0, QPushButton::sizeHint().height()}; }
  QSize minimumSizeHint() const override { return {0, QPushButton::minimumSizeHint().height()}; }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QPushButton::resizeEvent(e);
    QStyleOptionButton option;
    initStyleOption(&option);
    const int room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width();
    setText(fontMetrics().elidedText(line_, Qt::ElideMiddle, room));
  }

 private:
  QString line_;
};

}  // namespace

QDialog* openBatchChoiceDialog(AppWindow& window, const QString& serial, const std::vector<BatchChoice>& batches,
                               std::function<void(std::size_t)> chosen) {
  auto* dialog = new CardDialog(QStringLiteral("Which code?"), QStringLiteral("batchChoiceDialog"), kIndigo, &window,
                                saleCardLook(25, 2, 8));
  QVBoxLayout* column = dialog->body();
  QWidget* parent = column->parentWidget();
  auto* note = saleText(QStringLiteral("More than one code has the serial ") + serial, 20, false, Qt::black, parent);
  note->setObjectName(QStringLiteral("batchChoiceNote"));
  note->setWordWrap(true);
  column->addWidget(note);

  // The list scrolls when the batches are more than the window holds.
  auto* scroll = new QScrollArea(parent);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* list = new QWidget(scroll);
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(8);
  QPushButton* first = nullptr;
  for (std::size_t i = 0; i < batches.size(); ++i) {
    const BatchChoice& b = batches[i];
    const QString text = b.remaining ? b.line : b.line + QStringLiteral("  (No Remainig)");
    auto* button = new BatchButton(text, list);
    button->setObjectName(QStringLiteral("batchChoice"));
    button->setEnabled(b.remaining);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(true);  // Enter presses the button that has the keys
    button->setStyleSheet(saleButtonCss(kIndigo, 22) +
                          QStringLiteral("QPushButton:disabled { color: #9e9e9e; border-color: #9e9e9e; }"));
    QObject::connect(button, &QPushButton::clicked, dialog, [dialog, chosen, i] {
      dialog->accept();
      if (chosen) chosen(i);
    });
    if (b.remaining && !first) first = button;
    rows->addWidget(button);
  }
  rows->addStretch(1);
  scroll->setWidget(list);
  column->addWidget(scroll, 1);

  dialog->resize(window.width() * 3 / 5, window.height() * 3 / 5);
  dialog->open();
  if (first) first->setFocus();
  return dialog;
}

}  // namespace ordavo
