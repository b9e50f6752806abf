/*
 * Builds one dialog for two uses, told apart by whether a phone is given: a fixed student, or a
 * list from which a group is picked. Each choice is kept as item data in its combo box, and the
 * Print handler reads the data back only when clicked. It then gathers the phones, fills a
 * CardTarget and hands both to printCards(). Success is reported in the window and closes the
 * dialog; an exception is reported there too, but leaves the dialog open for another try.
 */
#include "screens/students/print_cards_dialog.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <exception>
#include <optional>
#include <vector>

#include "classes/cards/card_print.h"
#include "classes/cards/card_queue.h"
#include "classes/registry/management.h"
#include "classes/students/student_rows.h"
#include "generated/stages.h"
#include "screens/app/app_window.h"
#include "screens/students/all_students_card.h"
#include "screens/students/all_students_look.h"
#include "widgets/ui_text.h"

namespace ordavo {

using namespace all_students;

namespace {

const QString kEveryWithout = QStringLiteral("Every student without a printed card");

QString buttonCss(const QColor& color) {
  return QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 10px; "
                        "font-weight: bold; font-size: 16px; padding: 8px 22px; }"
                        "QPushButton:hover, QPushButton:focus { background: %2; }"
                        "QPushButton:pressed { background: %3; }")
      .arg(color.name(), color.darker(115).name(), color.darker(135).name());
}

QComboBox* list(QWidget* parent, const QString& objectName, const QString& name) {
  auto* box = new QComboBox(parent);
  box->setObjectName(objectName);
  box->setAccessibleName(name);
  box->setMinimumWidth(380);
  box->setStyleSheet(QStringLiteral("QComboBox { background: white; border: 1px solid #9e9e9e; border-radius: 5px; "
                                    "padding: 6px 10px; font-size: 16px; }"));
  return box;
}

// The buddy ties the caption to its field for accessibility. With a buddy set, an ampersand in the
// text would mark a shortcut key instead of being shown.
QLabel* caption(QWidget* parent, const QString& text, QWidget* buddy) {
  auto* label = new QLabel(text, parent);
  label->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; font-size: 16px;").arg(kIndigo.name()));
  label->setBuddy(buddy);
  return label;
}

// The students the list picks: every student without a printed card, or
// those of one stage.
std::vector<std::string> picked(const QComboBox* students) {
  // The item data decides, not the visible text: the "every student" entry carries an empty string
  // and each stage its display text. A stage with an empty display text would therefore be taken
  // for the first entry.
  const QString stage = students->currentData().toString();
  const Cards cards;
  return stage.isEmpty() ? cards.studentsWithoutPrintedCard() : cards.studentsOfStage(u8(stage));
}

// Only 1 takes the singular: 0 gives "0 cards" and 10 gives "10 cards".
QString countText(std::size_t n) {
  return n == 1 ? QStringLiteral("1 card") : QString::number(n) + QStringLiteral(" cards");
}

}  // namespace

// `window` is kept by reference for the Print handler, so it must outlive the dialog. `phone` is
// copied into that handler and need not last beyond this call.
QDialog* openPrintCardsDialog(AppWindow& window, QWidget* parent, const std::string& phone) {
  const bool one = !phone.empty();
  const QString title = one ? QStringLiteral("Print card") : QStringLiteral("Print cards");
  auto* dialog = new AllStudentsCard(title, QStringLiteral("printCardsDialog"), parent);
  dialog->setMinimumWidth(640);

  auto* heading = dialog->textLabel(title, QStringLiteral("printCardsTitle"),
                                    QStringLiteral("color: %1; font-weight: bold; font-size: 26px;").arg(kIndigo.name()));
  dialog->body()->addWidget(heading);

  auto* form = new QFormLayout;
  form->setHorizontalSpacing(16);
  form->setVerticalSpacing(12);
  form->setLabelAlignment(Qt::AlignLeading | Qt::AlignVCenter);
  // Stays null when the dialog is for one student. The Print handler and the choice of first focus
  // test this pointer to tell the two uses apart.
  QComboBox* students = nullptr;
  auto* who = new QLabel(dialog);
  who->setObjectName(QStringLiteral("printCardsWho"));
  who->setStyleSheet(QStringLiteral("color: %1; font-size: 18px;").arg(kIndigo.name()));
  if (one) {
    // Three outcomes: a stored student with a card id shows that id; one whose id is empty after
    // idWithoutSpaces() shows the next free id; a phone that finds no student shows that it is no
    // longer stored. The id is for display only, as the Print handler passes on just the phone.
    const std::optional<Student> s = storedStudent(phone);
    const std::string id = s ? idWithoutSpaces(s->cardId) : std::string();
    const QString card = id.empty() ? QStringLiteral("new card id ") + qs(Cards().nextFreeCardId())
                                    : QStringLiteral("card ") + qs(id);
    who->setText(s ? qs(s->name) + QStringLiteral(" · ") + card : qs(phone) + QStringLiteral(" is no longer stored"));
    who->setAccessibleName(QStringLiteral("Student"));
    who->setAccessibleDescription(who->text());
    form->addRow(caption(dialog, QStringLiteral("Student"), who), who);
  } else {
    students = list(dialog, QStringLiteral("printCardsStudents"), QStringLiteral("Students"));
    students->addItem(kEveryWithout, QString());
    for (const Stage& st : kStages) students->addItem(qs(st.text()), qs(st.displayText));
    form->addRow(caption(dialog, QStringLiteral("Students"), students), students);
    who->setAccessibleName(QStringLiteral("Cards"));
    form->addRow(caption(dialog, QStringLiteral("Cards"), who), who);
    // Runs from a signal, where an exception must not escape into Qt's event loop, so a failed
    // lookup puts its message where the count would stand. The accessible description is set after
    // either outcome to match the text.
    auto count = [students, who] {
      try {
        who->setText(countText(picked(students).size()));
      } catch (const std::exception& e) {
        who->setText(QString::fromUtf8(e.what()));
      }
      who->setAccessibleDescription(who->text());
    };
    QObject::connect(students, &QComboBox::currentIndexChanged, dialog, count);
    // The connection is made after the list was filled, so the first entry becoming current did
    // not trigger it; this call shows the count for that entry.
    count();
  }

  auto* paper = list(dialog, QStringLiteral("printCardsPaper"), QStringLiteral("Paper"));
  // The layout is stored as an int and cast back to CardLayout in the Print handler, so data added
  // here must be a value of that enum.
  paper->addItem(QStringLiteral("A4 sheet of ten cards"), static_cast<int>(CardLayout::A4Sheet));
  paper->addItem(QStringLiteral("Card printer, one card to a page"), static_cast<int>(CardLayout::CardPrinter));
  form->addRow(caption(dialog, QStringLiteral("Paper"), paper), paper);

  auto* printer = list(dialog, QStringLiteral("printCardsPrinter"), QStringLiteral("Printer"));
  // Empty data stands for the PDF file. Being added first, it is the preselected entry, and the
  // only one when cardQueues() returns nothing.
  printer->addItem(QStringLiteral("PDF file in the working folder"), QString());
  for (const QString& queue : cardQueues()) printer->addItem(queue, queue);
  form->addRow(caption(dialog, QStringLiteral("Printer"), printer), printer);
  dialog->body()->addLayout(form);
  dialog->body()->addSpacing(8);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* print = new QPushButton(QStringLiteral("Print"), dialog);
  print->setObjectName(QStringLiteral("printCardsPrint"));
  print->setAccessibleName(print->text());
  print->setDefault(true);
  print->setCursor(Qt::PointingHandCursor);
  print->setStyleSheet(buttonCss(kBlue));
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
  cancel->setObjectName(QStringLiteral("printCardsCancel"));
  cancel->setAccessibleName(cancel->text());
  cancel->setCursor(Qt::PointingHandCursor);
  cancel->setStyleSheet(buttonCss(kGrey));
  buttons->addWidget(print);
  buttons->addSpacing(16);
  buttons->addWidget(cancel);
  buttons->addStretch(1);
  dialog->body()->addLayout(buttons);

  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  // The widgets are captured as plain pointers; they belong to the dialog, which is also the
  // connection's context, so the handler cannot run after they are gone.
  QObject::connect(print, &QPushButton::clicked, dialog, [&window, dialog, students, paper, printer, phone] {
    try {
      // The group is looked up again at the click, so what is printed follows the stored data at
      // that moment and may differ from the count shown earlier.
      const std::vector<std::string> phones = students ? picked(students) : std::vector<std::string>{phone};
      const CardTarget target{static_cast<CardLayout>(paper->currentData().toInt()), printer->currentData().toString(),
                              QDir::currentPath(), sendCardsToQueue};
      const PrintedCards printed = printCards(Cards(), phones, target);
      // For a PDF only the file name is shown, so "/a/b/c.pdf" reads "c.pdf"; for a queue `where`
      // is shown as printCards() returned it.
      const QString where = target.queue.isEmpty() ? QFileInfo(printed.where).fileName() : printed.where;
      // Counts the cards in the finished run, not the phones asked for.
      window.showDone(countText(printed.run.cards.size()) + QStringLiteral(" printed: ") + where);
      dialog->accept();
    } catch (const DeskError& e) {
      window.showFailure(qs(e.full()));
    } catch (const std::exception& e) {
      window.showFailure(QString::fromUtf8(e.what()));
    }
  });
  dialog->open();
  (students ? static_cast<QWidget*>(students) : print)->setFocus();
  return dialog;
}

}  // namespace ordavo
