// Adapters that write and read each record type's stored body: one byte of
// field count, then per field its number and its value. The one header other
// layers include; each record family's adapter is in a file of its own, and
// the headers they share (fields.h, field_wants.h, as_written.h,
// record_walk.h, record_tag.h) are for src/adapters only.
#pragma once

#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "adapters/records.h"
#include "store/codec.h"

namespace ordavo {

// A record body as stored: field numbers with their values, in stored order.
using FieldList = std::vector<std::pair<int, store::Value>>;

// Reads a record body's field count and fields.
FieldList readFieldList(store::Reader& r);

template <class T>
class RecordAdapter : public store::TypeAdapter {
 public:
  int typeId() const override { return T::kTypeId; }
  const std::type_info& type() const override { return typeid(T); }
  bool isInstance(const store::Record& r) const override {
    return dynamic_cast<const T*>(&r) != nullptr;
  }
  void write(store::Writer& w, const store::Record& r) const override {
    writeBody(w, static_cast<const T&>(r));
  }
  std::shared_ptr<store::Record> read(store::Reader& r) const override;
  // Checks each field's kind from the walked bytes; anything it cannot vouch
  // for is decoded by read(), so both fail alike.
  void skip(store::Reader& r) const override;

  static void writeBody(store::Writer& w, const T& record);
  // Builds the record from its stored fields. Throws StoreError naming the
  // type and field when a required field is missing or of the wrong kind.
  static T fromFields(FieldList fields);
};

using StudentAdapter = RecordAdapter<Student>;
using TeacherAdapter = RecordAdapter<Teacher>;
using RoomAdapter = RecordAdapter<Room>;
using BookAdapter = RecordAdapter<Book>;
using HistoryPackAdapter = RecordAdapter<HistoryPack>;
using OnlineCodeAdapter = RecordAdapter<OnlineCode>;
using PackageAdapter = RecordAdapter<Package>;
using ClientAdapter = RecordAdapter<Client>;
using ChairAdapter = RecordAdapter<Chair>;
using WorkSpaceRoomAdapter = RecordAdapter<WorkSpaceRoom>;

// Registers the ten record types in start-up order (Student, Teacher, Room,
// Book, HistoryPack, OnlineCode, Package, Client, WorkSpaceRoom, Chair).
void registerRecordAdapters(store::TypeRegistry& registry);

// A record read without building its type: what tools print and copy.
struct RawRecord : store::Record {
  int typeId = 0;
  FieldList fields;
};

// Registers, for the ten type ids, adapters that read bodies into RawRecord
// and write them back field for field. They do not check that a body makes
// a record of its type: decode with registerRecordAdapters for that.
void registerRawRecordAdapters(store::TypeRegistry& registry);

// The record type's name for a type id ("Student" for 1), or "" when unknown.
std::string recordTypeNameOf(int typeId);

}  // namespace ordavo
