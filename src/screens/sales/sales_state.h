// What the Books and Online Codes pages keep for the whole run: the add
// dialogs' fields and choices, the serial field and the buyer category of
// the sale by serial. Part of DeskState.
#pragma once

#include <QString>
#include <optional>

namespace ordavo {

// The add-book dialog. The teacher starts, when first used, as the first
// teacher stored (none: ""); the share, teacher and stage stay from one book
// to the next.
struct BooksState {
  QString bookTitle;
  QString bookPrice;
  QString bookQuantity;
  QString centerBookPercentage = QStringLiteral("0");
  std::optional<QString> bookSelectedTeacher;
  QString newBookStage = QStringLiteral("select");
};

// The add-code dialog, the serial field and the sale-by-serial dialog.
struct CodesState {
  QString codeTitle;
  QString codePrice;
  QString codeQuantity;
  std::optional<QString> codeSelectedTeacher;
  QString newCodeStage = QStringLiteral("select");
  QString searchCode;
  QString buyerCategory = QStringLiteral("Center Student");
};

}  // namespace ordavo
