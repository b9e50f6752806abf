// The buyer dialog of the Books and Online Codes pages: it sells to or
// takes back from a registered student, found by card id or phone, or a
// walk-in buyer known by the number typed; the sale by serial uses it too.
// It opens without blocking, deletes itself when closed and closes on
// Escape; what it holds lives in the state it is given, so the dialog
// opened again shows what was left in it.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "adapters/records.h"
#include "classes/students/student_search.h"

class QDialog;

namespace ordavo {

class AppWindow;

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

}  // namespace ordavo
