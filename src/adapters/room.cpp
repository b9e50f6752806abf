// The Room record: its stored layout, written and read. A room's attendance
// (a map of maps) has no form the fast walk knows, so rooms are always read
// field by field.
#include "adapters/record_walk.h"

namespace ordavo {

using adapters::Fields;
using store::Writer;

template <>
void RoomAdapter::writeBody(Writer& w, const Room& r) {
  w.writeFieldCount(Room::kFieldCount);
  w.writeTextField(0, r.name);
  w.writeTextField(1, r.stage);
  w.writeRecordField(2, r.teacher);
  w.writeTextField(3, r.price);
  w.writeTextField(4, r.attendCount);
  w.writeField(5, store::Value(r.attendance));
  w.writeTextField(6, r.centerPercentage);
  w.writeTextField(7, r.mrTotal);
  w.writeTextField(8, r.centerTotal);
  w.writeField(9, store::Value(r.started));
}

template <>
Room RoomAdapter::fromFields(FieldList list) {
  Fields<Room::kFieldCount> f(list, "Room");
  Room r;
  r.name = f.text(0, "name");
  r.stage = f.text(1, "stage");
  r.teacher = f.record<Teacher>(2, "teacher");
  r.price = f.text(3, "price");
  r.attendCount = f.text(4, "attendCount");
  r.attendance = f.map(5, "attendance");
  r.centerPercentage = f.text(6, "centerPercentage");
  r.mrTotal = f.text(7, "mrTotal");
  r.centerTotal = f.text(8, "centerTotal");
  r.started = f.boolean(9, "started");
  return r;
}

template class RecordAdapter<Room>;

}  // namespace ordavo
