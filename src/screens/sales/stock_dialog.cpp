#include "screens/sales/stock_dialog.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "screens/app/app_window.h"
#include "widgets/outlined_field.h"
#include "widgets/palette.h"

namespace ordavo {

namespace {
}  // namespace

QDialog* openStockDialog(AppWindow& window, StockDialogSetup setup) {
  auto* dialog = new CardDialog(setup.title, setup.objectName, kIndigo, &window, saleCardLook(30, 5, 15));
  QVBoxLayout* column = dialog->body();

  auto* scroll = new QScrollArea(dialog);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral(
      "QScrollArea, QScrollArea > QWidget > QWidget { background: white; }"
      "QScrollBar:vertical { width: 8px; background: transparent; margin: 0; }"
      "QScrollBar::handle:vertical { background: #c5cae9; border-radius: 4px; min-height: 24px; }"
      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"));
  auto* body = new QWidget;
  auto* content = new QVBoxLayout(body);
  content->setContentsMargins(4, 0, 12, 8);
  content->setSpacing(10);
  QLineEdit* first = nullptr;
  std::vector<QWidget*> fields;
  for (const StockField& f : setup.fields) {
    auto* field = new OutlinedField(f.label, saleIcon(f.icon, kGrey, 24), body);
    field->edit()->setObjectName(f.objectName);
    field->clearButton()->setObjectName(QStringLiteral("clear ") + f.objectName);
    field->edit()->setText(*f.text);
    QString* text = f.text;
    QObject::connect(field->edit(), &QLineEdit::textChanged, dialog, [text](const QString& t) { *text = t; });
    fields.push_back(field);
    if (!first) first = field->edit();
  }
  auto* fieldGrid = new QGridLayout;
  fieldGrid->setHorizontalSpacing(16);
  fieldGrid->setVerticalSpacing(10);
  // One field to a row, or two when the window is too low for one: the
  // fields fill the rows in the order Tab visits them.
  const auto placeFields = [&fields, fieldGrid](int perRow) {
    for (QWidget* field : fields) fieldGrid->removeWidget(field);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      fieldGrid->addWidget(fields[i], static_cast<int>(i) / perRow, static_cast<int>(i) % perRow);
    }
  };
  placeFields(1);
  content->addLayout(fieldGrid);

  auto* choices = new QGridLayout;
  choices->setHorizontalSpacing(16);
  choices->setVerticalSpacing(10);
  // Each list is named by its heading, whatever item it holds.
  auto* teacherHeading = saleText(setup.teacherHeading, 22, false, Qt::black, body);
  auto* teachers = choiceList(QStringLiteral("teacherList"), setup.teacherHeading, setup.teachers, setup.teacher, body);
  teacherHeading->setBuddy(teachers);
  choices->addWidget(teacherHeading, 0, 0);
  choices->addWidget(teachers, 0, 1);
  auto* gradesHeading = saleText(setup.gradesHeading, 22, false, Qt::black, body);
  auto* stages = choiceList(QStringLiteral("stageList"), setup.gradesHeading, setup.stages, setup.stage, body);
  gradesHeading->setBuddy(stages);
  choices->addWidget(gradesHeading, 1, 0);
  choices->addWidget(stages, 1, 1);
  choices->setColumnStretch(2, 1);
  content->addLayout(choices);
  content->addStretch(1);
  scroll->setWidget(body);
  column->addWidget(scroll, 1);

  auto* button = new QPushButton(setup.buttonText, dialog);
  button->setObjectName(setup.buttonName);
  button->setAccessibleName(setup.buttonText);
  button->setCursor(Qt::PointingHandCursor);
  button->setDefault(true);  // Enter in a field submits
  button->setStyleSheet(saleButtonCss(kIndigo, 22));
  column->addWidget(button, 0, Qt::AlignRight | Qt::AlignAbsolute);
  QObject::connect(button, &QPushButton::clicked, dialog, [dialog, submit = setup.submit] {
    if (submit && submit()) dialog->accept();
  });

  // As high as the whole content, when the window has the room; the
  // window's message bar stays in sight below it. Too low for the content
  // in one column, the fields go two to a row in a wider dialog.
  dialog->ensurePolished();
  const int chrome = dialog->sizeHint().height() - scroll->sizeHint().height();
  const QSize room = window.size();
  const int most = room.height() - 2 * 70;
  int width = std::min(820, room.width() - 80);
  if (chrome + body->sizeHint().height() + 8 > most && fields.size() > 1) {
    placeFields(2);
    width = std::min(1100, room.width() - 80);
    content->invalidate();
  }
  dialog->resize(width, std::min(chrome + body->sizeHint().height() + 8, most));
  dialog->open();
  if (first) first->setFocus();
  return dialog;
}

}  // namespace ordavo
