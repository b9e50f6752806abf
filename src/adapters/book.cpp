// The Book record: its stored layout, written and read.
#include "adapters/record_walk.h"

namespace ordavo {

using adapters::Fields;
using store::Writer;

// Numbers must run upward from 0 without gaps: AsWritten::body() compares each number with its
// loop index, and a mismatch sends the body down the slower general path. A changed field also has
// to change in fromFields(), readAsWritten() and wants::kBook.
template <>
void BookAdapter::writeBody(Writer& w, const Book& b) {
  w.writeFieldCount(Book::kFieldCount);
  w.writeTextField(0, b.name);
  w.writeTextField(1, b.stage);
  w.writeRecordField(2, b.teacher);
  w.writeTextField(3, b.price);
  w.writeTextField(4, b.sold);
  adapters::writeBuyers(w, 5, b.buyers);
  w.writeTextField(6, b.addedDate);
  w.writeTextField(7, b.quantity);
  w.writeTextField(8, b.remaining);
  w.writeField(9, b.addedTime);
  w.writeField(10, b.serial);
  w.writeTextField(11, b.centerPercentage);
}

// Looks fields up by number, so stored order does not matter here. A missing, null or wrongly
// typed field throws StoreError, except 9 and 10, which any() turns into a null Value when absent.
template <>
Book BookAdapter::fromFields(FieldList list) {
  Fields<Book::kFieldCount> f(list, "Book");
  Book b;
  b.name = f.text(0, "name");
  b.stage = f.text(1, "stage");
  b.teacher = f.record<Teacher>(2, "teacher");
  b.price = f.text(3, "price");
  b.sold = f.text(4, "sold");
  b.buyers = f.buyers(5, "buyers");
  b.addedDate = f.text(6, "addedDate");
  b.quantity = f.text(7, "quantity");
  b.remaining = f.text(8, "remaining");
  b.addedTime = f.any(9);
  b.serial = f.any(10);
  b.centerPercentage = f.text(11, "centerPercentage");
  return b;
}

// Only valid on a body AsWritten has walked, since reads follow position alone.
void adapters::WrittenReader::readAsWritten(Book& b) {
  next();
  next(), b.name = text();
  next(), b.stage = text();
  next(), record(b.teacher);
  next(), b.price = text();
  next(), b.sold = text();
  next(), b.buyers = buyers();
  next(), b.addedDate = text();
  next(), b.quantity = text();
  next(), b.remaining = text();
  next(), b.addedTime = any();
  next(), b.serial = any();
  next(), b.centerPercentage = text();
}

// Has to come after the specializations above, which must be declared before anything instantiates
// them.
template class RecordAdapter<Book>;

}  // namespace ordavo
