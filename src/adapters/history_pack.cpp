// The HistoryPack record (one ledger entry): its stored layout, written and
// read.
#include "adapters/record_walk.h"

namespace ordavo {

using adapters::Fields;
using store::Writer;

// Writes all the fields even when some hold nothing, because the leading count is fixed and
// AsWritten::body() expects every number in turn. An absent user therefore still takes up field
// 12, as a null.
template <>
void HistoryPackAdapter::writeBody(Writer& w, const HistoryPack& h) {
  w.writeFieldCount(HistoryPack::kFieldCount);
  w.writeTextField(0, h.category);
  w.writeTextField(1, h.studentId);
  w.writeRecordField(2, h.teacher);
  w.writeTextField(3, h.price);
  w.writeTextField(4, h.stage);
  w.writeTextField(5, h.bookTitle);
  w.writeTextField(6, h.bookStage);
  w.writeTextField(7, h.roomName);
  w.writeTextField(8, h.date);
  w.writeTextField(9, h.time);
  w.writeField(10, h.codeTitle);
  w.writeField(11, h.codeStage);
  adapters::writeOptional(w, 12, h.user);
}

// Moves values out of its own copy of the list, so each field can be taken only once. Fields 10 to
// 12 may be missing or null; any other gap throws StoreError.
template <>
HistoryPack HistoryPackAdapter::fromFields(FieldList list) {
  Fields<HistoryPack::kFieldCount> f(list, "HistoryPack");
  HistoryPack h;
  h.category = f.text(0, "category");
  h.studentId = f.text(1, "studentId");
  h.teacher = f.record<Teacher>(2, "teacher");
  h.price = f.text(3, "price");
  h.stage = f.text(4, "stage");
  h.bookTitle = f.text(5, "bookTitle");
  h.bookStage = f.text(6, "bookStage");
  h.roomName = f.text(7, "roomName");
  h.date = f.text(8, "date");
  h.time = f.text(9, "time");
  h.codeTitle = f.any(10);
  h.codeStage = f.any(11);
  h.user = f.optionalMap(12, "user");
  return h;
}

void adapters::WrittenReader::readAsWritten(HistoryPack& h) {
  next();
  next(), h.category = text();
  next(), h.studentId = text();
  next(), record(h.teacher);
  next(), h.price = text();
  next(), h.stage = text();
  next(), h.bookTitle = text();
  next(), h.bookStage = text();
  next(), h.roomName = text();
  next(), h.date = text();
  next(), h.time = text();
  next(), h.codeTitle = any();
  next(), h.codeStage = any();
  next();
  // The field number is already passed, so this next() steps over the null tag itself and h.user
  // stays unset. textMap() can assume texts throughout because AsWritten refuses a map holding
  // anything else; such a body is read through fromFields().
  if (isNull()) {
    next();
  } else {
    h.user = textMap();
  }
}

template class RecordAdapter<HistoryPack>;

}  // namespace ordavo
