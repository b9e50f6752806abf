// The work-space records: Package, Client (which may hold a Package), and
// Chair and WorkSpaceRoom (one shared layout). Their stored layouts, written
// and read.
#include "adapters/record_walk.h"

namespace ordavo {

using adapters::Fields;
using store::Writer;

// ---- Package ----

template <>
void PackageAdapter::writeBody(Writer& w, const Package& p) {
  w.writeFieldCount(Package::kFieldCount);
  w.writeField(0, store::Value(p.amount));
  w.writeTextField(1, p.firstText);
  w.writeTextField(2, p.secondText);
  w.writeField(3, store::Value(p.firstDate));
  w.writeField(4, store::Value(p.secondDate));
  w.writeTextField(5, p.name);
}

template <>
Package PackageAdapter::fromFields(FieldList list) {
  Fields<Package::kFieldCount> f(list, "Package");
  Package p;
  p.amount = f.real(0, "amount");
  p.firstText = f.text(1, "firstText");
  p.secondText = f.text(2, "secondText");
  p.firstDate = f.dateTime(3, "firstDate");
  p.secondDate = f.dateTime(4, "secondDate");
  p.name = f.text(5, "name");
  return p;
}

// Reads a body that AsWritten::body() has already accepted, so nothing is checked here. The first
// next() passes the field count, and each later one passes a field number before its value. The
// reads must keep the order of writeBody(), because the numbers are not looked at.
void adapters::WrittenReader::readAsWritten(Package& p) {
  next();
  next(), p.amount = real();
  next(), p.firstText = text();
  next(), p.secondText = text();
  next(), p.firstDate = dateTime();
  next(), p.secondDate = dateTime();
  next(), p.name = text();
}

// ---- Client ----

template <>
void ClientAdapter::writeBody(Writer& w, const Client& c) {
  w.writeFieldCount(Client::kFieldCount);
  w.writeTextField(0, c.firstText);
  w.writeTextField(1, c.secondText);
  // Field 2 is written even without a package, as a null value, so the body always holds the three
  // fields its count announces.
  if (c.package) {
    w.writeRecordField(2, *c.package);
  } else {
    w.writeField(2, store::Value());
  }
}

template <>
Client ClientAdapter::fromFields(FieldList list) {
  Fields<Client::kFieldCount> f(list, "Client");
  Client c;
  c.firstText = f.text(0, "firstText");
  c.secondText = f.text(1, "secondText");
  // A missing package leaves the optional empty; asking for the record is done only when there is
  // something to decode.
  if (!f.absent(2)) c.package = f.record<Package>(2, "package");
  return c;
}

void adapters::WrittenReader::readAsWritten(Client& c) {
  next();
  next(), c.firstText = text();
  next(), c.secondText = text();
  next();
  // isNull() only looks at the value, so the null itself still has to be passed with next().
  if (isNull()) {
    next();
  } else {
    // emplace() creates the Package inside the client first, and the nested body is then read
    // straight into it.
    record(c.package.emplace());
  }
}

// ---- Chair, WorkSpaceRoom ----

namespace {

// Chair and WorkSpaceRoom share this layout, so a change here alters the stored form of both. It
// must stay in step with datedTextsFromFields() and readDatedTexts().
template <class T>
void writeDatedTexts(Writer& w, const T& t) {
  w.writeFieldCount(T::kFieldCount);
  w.writeTextField(0, t.firstText);
  w.writeTextField(1, t.secondText);
  w.writeField(2, store::Value(t.date));
  w.writeTextField(3, t.thirdText);
}

template <class T>
T datedTextsFromFields(FieldList& list, const char* type) {
  Fields<T::kFieldCount> f(list, type);
  T t;
  t.firstText = f.text(0, "firstText");
  t.secondText = f.text(1, "secondText");
  t.date = f.dateTime(2, "date");
  t.thirdText = f.text(3, "thirdText");
  return t;
}

}  // namespace

// Counterpart of writeDatedTexts() for bodies the fast walk accepted; the two overloads below
// instantiate it for their own types.
template <class T>
void adapters::WrittenReader::readDatedTexts(T& t) {
  next();
  next(), t.firstText = text();
  next(), t.secondText = text();
  next(), t.date = dateTime();
  next(), t.thirdText = text();
}

void adapters::WrittenReader::readAsWritten(Chair& c) { readDatedTexts(c); }
void adapters::WrittenReader::readAsWritten(WorkSpaceRoom& r) { readDatedTexts(r); }

template <>
void ChairAdapter::writeBody(Writer& w, const Chair& c) {
  writeDatedTexts(w, c);
}
template <>
Chair ChairAdapter::fromFields(FieldList list) {
  return datedTextsFromFields<Chair>(list, "Chair");
}
template <>
void WorkSpaceRoomAdapter::writeBody(Writer& w, const WorkSpaceRoom& r) {
  writeDatedTexts(w, r);
}
template <>
WorkSpaceRoom WorkSpaceRoomAdapter::fromFields(FieldList list) {
  return datedTextsFromFields<WorkSpaceRoom>(list, "WorkSpaceRoom");
}

// These emit read() and skip() from record_walk.h for each type. They come after the
// specialisations above, since a member has to be specialised before anything instantiates it.
template class RecordAdapter<Package>;
template class RecordAdapter<Client>;
template class RecordAdapter<Chair>;
template class RecordAdapter<WorkSpaceRoom>;

}  // namespace ordavo
