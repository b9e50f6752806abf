// The OnlineCode record: its stored layout, written and read.
#include "adapters/record_walk.h"

namespace ordavo {

using adapters::Fields;
using store::Writer;

// Shares Book's first nine fields but stores addedTime and serial as plain texts, so the two
// layouts are not interchangeable.
template <>
void OnlineCodeAdapter::writeBody(Writer& w, const OnlineCode& c) {
  w.writeFieldCount(OnlineCode::kFieldCount);
  w.writeTextField(0, c.name);
  w.writeTextField(1, c.stage);
  w.writeRecordField(2, c.teacher);
  w.writeTextField(3, c.price);
  w.writeTextField(4, c.sold);
  adapters::writeBuyers(w, 5, c.buyers);
  w.writeTextField(6, c.addedDate);
  w.writeTextField(7, c.quantity);
  w.writeTextField(8, c.remaining);
  w.writeTextField(9, c.addedTime);
  w.writeTextField(10, c.serial);
}

// Every field is required here, including addedTime and serial: a null in either throws
// StoreError, where Book would accept it.
template <>
OnlineCode OnlineCodeAdapter::fromFields(FieldList list) {
  Fields<OnlineCode::kFieldCount> f(list, "OnlineCode");
  OnlineCode c;
  c.name = f.text(0, "name");
  c.stage = f.text(1, "stage");
  c.teacher = f.record<Teacher>(2, "teacher");
  c.price = f.text(3, "price");
  c.sold = f.text(4, "sold");
  c.buyers = f.buyers(5, "buyers");
  c.addedDate = f.text(6, "addedDate");
  c.quantity = f.text(7, "quantity");
  c.remaining = f.text(8, "remaining");
  c.addedTime = f.text(9, "addedTime");
  c.serial = f.text(10, "serial");
  return c;
}

// The first next() passes the count byte and each later one a field number. The comma operator
// finishes that step before the value is read; record() then skips the teacher's tag and reads its
// nested body, leaving the position at field 3's number.
void adapters::WrittenReader::readAsWritten(OnlineCode& c) {
  next();
  next(), c.name = text();
  next(), c.stage = text();
  next(), record(c.teacher);
  next(), c.price = text();
  next(), c.sold = text();
  next(), c.buyers = buyers();
  next(), c.addedDate = text();
  next(), c.quantity = text();
  next(), c.remaining = text();
  next(), c.addedTime = text();
  next(), c.serial = text();
}

template class RecordAdapter<OnlineCode>;

}  // namespace ordavo
