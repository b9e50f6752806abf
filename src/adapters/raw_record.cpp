// Raw records for tools: bodies read as their list of fields, whatever the
// type, and written back field for field.
#include <memory>

#include "adapters/adapters.h"

namespace ordavo {

namespace {

// Each instance serves one type id, but type() reports RawRecord for them all, so exactTag() gives
// 0 in a registry holding these and its callers decode items in full.
class RawRecordAdapter : public store::TypeAdapter {
 public:
  explicit RawRecordAdapter(int typeId) : typeId_(typeId) {}
  int typeId() const override { return typeId_; }
  const std::type_info& type() const override { return typeid(RawRecord); }
  // The C++ type is the same for all ids, so the id kept in the record has to match as well.
  bool isInstance(const store::Record& r) const override {
    auto* raw = dynamic_cast<const RawRecord*>(&r);
    return raw && raw->typeId == typeId_;
  }
  void write(store::Writer& w, const store::Record& r) const override {
    const auto& raw = static_cast<const RawRecord&>(r);
    w.writeFieldCount(static_cast<int>(raw.fields.size()));
    for (const auto& [no, v] : raw.fields) w.writeField(no, v);
  }
  // Must step over exactly what read() consumes: a count byte, then a number byte and a value per
  // field.
  void skip(store::Reader& r) const override {
    const int n = r.readByte();
    for (int i = 0; i < n; ++i) {
      r.readByte();
      r.skipValue();
    }
  }
  std::shared_ptr<store::Record> read(store::Reader& r) const override {
    auto raw = std::make_shared<RawRecord>();
    raw->typeId = typeId_;
    raw->fields = readFieldList(r);
    return raw;
  }

 private:
  int typeId_;
};

}  // namespace

void registerRawRecordAdapters(store::TypeRegistry& registry) {
  // The ids 1 to 10 are the kTypeId values from Student to WorkSpaceRoom.
  for (int id = 1; id <= 10; ++id) registry.registerAdapter(std::make_shared<RawRecordAdapter>(id));
}

}  // namespace ordavo
