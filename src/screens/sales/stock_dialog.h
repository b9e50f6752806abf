// The add and edit dialogs of a book or a batch of codes: the fields as
// typed, a teacher and a stage list, and the button that stores them. They
// open without blocking, delete themselves when closed and close on Escape;
// what they hold lives in the state they are given, so a dialog opened
// again shows what was left in it.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "screens/sales/sale_dialog_parts.h"
#include "widgets/sale_icons.h"

class QDialog;

namespace ordavo {

class AppWindow;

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

}  // namespace ordavo
