// The Student record: its stored layout, written and read.
#include "adapters/record_walk.h"

namespace ordavo {

using adapters::Fields;
using store::Writer;

template <>
void StudentAdapter::writeBody(Writer& w, const Student& s) {
  w.writeFieldCount(Student::kFieldCount);
  w.writeTextField(0, s.name);
  w.writeTextField(1, s.phone);
  w.writeTextField(2, s.parrentPhone);
  w.writeTextField(3, s.stage);
  w.writeTextField(4, s.parrentJob);
  w.writeTextField(5, s.branch);
  // The list carries its own ListForm, which for a new Student is General, unlike the Text default
  // of StringList.
  adapters::writeTexts(w, 6, s.teachers);
  w.writeTextField(7, s.assignDate);
  w.writeTextField(8, s.cardId);
  w.writeField(9, s.school);
  adapters::writeOptional(w, 10, s.delayed);
  adapters::writeOptional(w, 11, s.delayedAmount);
}

template <>
Student StudentAdapter::fromFields(FieldList list) {
  Fields<Student::kFieldCount> f(list, "Student");
  Student s;
  s.name = f.text(0, "name");
  s.phone = f.text(1, "phone");
  s.parrentPhone = f.text(2, "parrentPhone");
  s.stage = f.text(3, "stage");
  s.parrentJob = f.text(4, "parrentJob");
  s.branch = f.text(5, "branch");
  s.teachers = f.texts(6, "teachers");
  s.assignDate = f.text(7, "assignDate");
  s.cardId = f.text(8, "cardId");
  // school is taken as whatever value is stored, null included, with no conversion to text.
  s.school = f.any(9);
  s.delayed = f.optionalBool(10, "delayed");
  s.delayedAmount = f.optionalText(11, "delayedAmount");
  return s;
}

// For bodies the fast walk accepted. Fields are taken purely by position, so adding or moving one
// means changing writeBody(), fromFields() and this function together.
void adapters::WrittenReader::readAsWritten(Student& s) {
  next();
  next(), s.name = text();
  next(), s.phone = text();
  next(), s.parrentPhone = text();
  next(), s.stage = text();
  next(), s.parrentJob = text();
  next(), s.branch = text();
  next(), s.teachers = texts();
  next(), s.assignDate = text();
  next(), s.cardId = text();
  next(), s.school = any();
  next();
  // On null the optional stays empty, which is not the same as a stored false: isDelayed() treats
  // both alike, but equality between records tells them apart.
  if (isNull()) {
    next();
  } else {
    s.delayed = boolean();
  }
  next();
  if (isNull()) {
    next();
  } else {
    // Reached for a non-null value only; an empty text therefore gives a present, empty amount.
    s.delayedAmount = text();
  }
}

template class RecordAdapter<Student>;

}  // namespace ordavo
