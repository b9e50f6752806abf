// The dialogs of the Books and Online Codes pages: the add and edit dialogs
// of a book or a batch of codes, and the buyer dialog that sells to or takes
// back from a registered student or a walk-in buyer (also the sale by
// serial). They open without blocking, delete themselves when closed and
// close on Escape; what they hold lives in the state they are given, so a
// dialog opened again shows what was left in it.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "adapters/records.h"
#include "classes/registry/student_search.h"
#include "screens/app/desk_state.h"
#include "widgets/sale_icons.h"

namespace ordavo {

class AppWindow;

// A list's items: the text shown and the value held.
using Choices = std::vector<std::pair<QString, QString>>;

// ------------------------------------------------------------ add and edit

struct StockField {
  QString objectName;
  QString label;
  SaleIcon icon;
  QString* text;  // the field's text, kept as typed
};

struct StockDialogSetup {
  QString objectName;
  QString title;
  std::vector<StockField> fields;
  QString teacherHeading;
  Choices teachers;
  QString* teacher;  // the value chosen
  QString gradesHeading;
  Choices stages;
  QString* stage;
  QString buttonName;
  QString buttonText;
  // Stores what the dialog holds; true closes the dialog. A refusal shows
  // its red bar and returns false, so the dialog stays open.
  std::function<bool()> submit;
};

// A list whose value is none of its items shows no choice, with the value
// itself greyed in place of one.
QDialog* openStockDialog(AppWindow& window, StockDialogSetup setup);

// ------------------------------------------------------------ buyers

// Who a sale or return dialog works with: the category ("Center Student" or
// "Not Center Student"), the one text of its search or phone field, the
// students found and the student selected. The lookup runs over `index`
// when given (the desk's search keeps one), so a keystroke decodes no record
// of a students box held in its file.
struct BuyerPick {
  QString* category;
  QString* text;
  std::vector<StudentRef>* found;
  Student* selected;
  StudentSearchIndex* index = nullptr;
};

// A book card's sale and return dialogs, kept as long as the card.
struct SaleCardState {
  QString category = QStringLiteral("Center Student");
  QString text;
  std::vector<StudentRef> found;
  Student selected = emptyStudent();
  // The record the edit fields were filled from. When the stored record has
  // changed since (a sale, a return, an edit), they are filled again, so an
  // edit never writes back a count that is no longer true.
  std::shared_ptr<const void> editSource;
  QString editTitle;
  QString editPrice;
  QString editQuantity;
  QString editTeacher;
  QString editStage;

  BuyerPick pick() { return {&category, &text, &found, &selected}; }
};

struct BuyerDialogTexts {
  QString title;
  QString category;  // beside the category list, " :" included
  QString idPhone;   // beside the search field
  QString search;    // the search field's label
  QString startSearching;
  QString phoneLabel;  // "Not Center Student": beside the phone field
  QString phoneField;  // and the field's label

  // The catalogue's texts (the book card, the sale by serial).
  static BuyerDialogTexts catalogue();
  // The code card's texts, written in English in both languages.
  static BuyerDialogTexts literal();
};

struct BuyerDialogSetup {
  QString objectName;
  BuyerDialogTexts texts;
  QString item;  // what is sold or taken back: title, teacher and stage
  BuyerPick pick;
  // Enter in the search field with nobody found: the typed text and
  // " Not Activated!" in red (a sale), or nothing (a return).
  bool refuseUnknown = true;
  // Sells to or takes back from `buyer`; true closes the dialog.
  std::function<bool(const Student& buyer)> act;
};

QDialog* openBuyerDialog(AppWindow& window, BuyerDialogSetup setup);

// ------------------------------------------------------------ which batch

// One batch of those that share a serial: what its button shows, and
// whether codes remain (a sold-out batch shows but cannot be chosen).
struct BatchChoice {
  QString line;
  bool remaining = false;
};

// Asks which of the batches that share `serial` is sold: one button per
// batch, the first that can be chosen holding the keys. Choosing one closes
// this dialog and calls `chosen` with its position in `batches`.
QDialog* openBatchChoiceDialog(AppWindow& window, const QString& serial, const std::vector<BatchChoice>& batches,
                               std::function<void(std::size_t)> chosen);

}  // namespace ordavo
