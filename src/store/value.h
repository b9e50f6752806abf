// Values held in boxes: a tagged union of every kind the box file format can
// carry. Maps keep their insertion order and accept keys of any kind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

namespace ordavo::store {

class Value;

// Base of every record type stored under a registered adapter. Records are
// plain data; a Value shares an immutable copy of one.
struct Record {
  virtual ~Record() = default;
  // Lets record types default their own field-wise comparison.
  bool operator==(const Record&) const = default;
};

struct DateTime {  // tag 18
  std::int64_t millis = 0;  // since 1970-01-01 00:00 UTC
  bool utc = false;
  bool operator==(const DateTime&) const = default;
};

struct DateTimeNoTz {  // tag 16
  std::int64_t millis = 0;
  bool operator==(const DateTimeNoTz&) const = default;
};

struct BigInt {  // tag 17
  std::string digits;
  bool operator==(const BigInt&) const = default;
};

using Bytes = std::vector<std::uint8_t>;      // tag 5
using IntList = std::vector<std::int64_t>;    // tag 6
using RealList = std::vector<double>;         // tag 7
struct BoolList : std::vector<bool> {         // tag 8
  using std::vector<bool>::vector;
};
using TextList = std::vector<std::string>;    // tag 9
using List = std::vector<Value>;              // tag 10
using Map = std::vector<std::pair<Value, Value>>;  // tag 11, in insertion order

enum class Kind : std::uint8_t {
  Null,
  Int,
  Real,
  Bool,
  Text,
  Bytes,
  IntList,
  RealList,
  BoolList,
  TextList,
  List,
  Map,
  DateTime,
  DateTimeNoTz,
  BigInt,
  Record,
};

class Value {
 public:
  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  Value(int i) : v_(std::int64_t{i}) {}
  Value(std::int64_t i) : v_(i) {}
  Value(double d) : v_(d) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(Bytes b) : v_(std::move(b)) {}
  Value(IntList l) : v_(std::move(l)) {}
  Value(RealList l) : v_(std::move(l)) {}
  Value(BoolList l) : v_(std::move(l)) {}
  Value(TextList l) : v_(std::move(l)) {}
  Value(List l) : v_(std::move(l)) {}
  Value(Map m) : v_(std::move(m)) {}
  Value(DateTime d) : v_(d) {}
  Value(DateTimeNoTz d) : v_(d) {}
  Value(BigInt b) : v_(std::move(b)) {}
  Value(std::shared_ptr<Record> r) : v_(std::move(r)) {}

  // Wraps a copy of a record.
  template <class T>
    requires std::is_base_of_v<Record, T>
  static Value of(T record) {
    return Value(std::shared_ptr<Record>(std::make_shared<T>(std::move(record))));
  }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool isNull() const { return kind() == Kind::Null; }
  bool isInt() const { return kind() == Kind::Int; }
  bool isReal() const { return kind() == Kind::Real; }
  bool isBool() const { return kind() == Kind::Bool; }
  bool isText() const { return kind() == Kind::Text; }
  bool isList() const { return kind() == Kind::List; }
  bool isTextList() const { return kind() == Kind::TextList; }
  bool isMap() const { return kind() == Kind::Map; }
  bool isRecord() const { return kind() == Kind::Record; }

  // Accessors; calling one for another kind throws std::bad_variant_access.
  std::int64_t asInt() const { return std::get<std::int64_t>(v_); }
  double asReal() const { return std::get<double>(v_); }
  bool asBool() const { return std::get<bool>(v_); }
  const std::string& asText() const { return std::get<std::string>(v_); }
  const Bytes& asBytes() const { return std::get<Bytes>(v_); }
  const IntList& asIntList() const { return std::get<IntList>(v_); }
  const RealList& asRealList() const { return std::get<RealList>(v_); }
  const BoolList& asBoolList() const { return std::get<BoolList>(v_); }
  const TextList& asTextList() const { return std::get<TextList>(v_); }
  const List& asList() const { return std::get<List>(v_); }
  const Map& asMap() const { return std::get<Map>(v_); }
  const DateTime& asDateTime() const { return std::get<DateTime>(v_); }
  const DateTimeNoTz& asDateTimeNoTz() const { return std::get<DateTimeNoTz>(v_); }
  const BigInt& asBigInt() const { return std::get<BigInt>(v_); }
  const Record& asRecord() const { return *std::get<std::shared_ptr<Record>>(v_); }
  const std::shared_ptr<Record>& recordPtr() const {
    return std::get<std::shared_ptr<Record>>(v_);
  }

  // The record as T, or nullptr when this is not a T.
  template <class T>
  const T* record() const {
    if (!isRecord()) return nullptr;
    return dynamic_cast<const T*>(recordPtr().get());
  }

  // Moves the record out when this value holds the only reference, else
  // copies it. Throws std::bad_cast when the record is not a T.
  template <class T>
  T takeRecord() && {
    auto& p = std::get<std::shared_ptr<Record>>(v_);
    T* t = dynamic_cast<T*>(p.get());
    if (!t) throw std::bad_cast();
    if (p.use_count() == 1) return std::move(*t);
    return *t;
  }

  // Mutable access for moving contents out of a decoded value.
  std::string& text() { return std::get<std::string>(v_); }
  TextList& textList() { return std::get<TextList>(v_); }
  List& list() { return std::get<List>(v_); }
  Map& map() { return std::get<Map>(v_); }

  // For a map: the value under the text key, or nullptr.
  const Value* find(std::string_view key) const;

  // Deep equality; records compare by identity of their shared copy unless
  // the same object, so compare record fields through their own types.
  bool operator==(const Value& o) const;

 private:
  std::variant<std::monostate, std::int64_t, double, bool, std::string, Bytes, IntList,
               RealList, BoolList, TextList, List, Map, DateTime, DateTimeNoTz, BigInt,
               std::shared_ptr<Record>>
      v_;
};

// A readable name of a record's dynamic type, without namespaces.
std::string recordTypeName(const Record& r);

}  // namespace ordavo::store
