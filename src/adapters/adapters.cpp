#include "adapters/adapters.h"

#include <array>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "store/error.h"

namespace ordavo {

using store::Kind;
using store::StoreError;
using store::Writer;

FieldList readFieldList(store::Reader& r) {
  const int n = r.readByte();
  FieldList fields;
  fields.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    int no = r.readByte();
    fields.emplace_back(no, r.readValue());
  }
  return fields;
}

namespace {

// The fields of one body, by number; a later pair of the same number wins,
// numbers the type does not know are ignored.
template <int N>
class Fields {
 public:
  Fields(FieldList& list, const char* type) : type_(type) {
    slots_.fill(nullptr);
    for (auto& [no, v] : list) {
      if (no < N) slots_[static_cast<std::size_t>(no)] = &v;
    }
  }

  store::Value& required(int no, const char* field, Kind kind) {
    store::Value* v = slots_[static_cast<std::size_t>(no)];
    if (!v || v->isNull()) fail(no, field, "is missing");
    if (v->kind() != kind) fail(no, field, "holds a value of the wrong kind");
    return *v;
  }
  std::string text(int no, const char* field) {
    return std::move(required(no, field, Kind::Text).text());
  }
  bool boolean(int no, const char* field) { return required(no, field, Kind::Bool).asBool(); }
  store::DateTime dateTime(int no, const char* field) {
    return required(no, field, Kind::DateTime).asDateTime();
  }
  double real(int no, const char* field) { return required(no, field, Kind::Real).asReal(); }
  store::Map map(int no, const char* field) {
    return std::move(required(no, field, Kind::Map).map());
  }
  template <class T>
  T record(int no, const char* field) {
    store::Value* v = slots_[static_cast<std::size_t>(no)];
    if (!v || v->isNull()) fail(no, field, "is missing");
    if (!v->template record<T>()) fail(no, field, "holds a value of the wrong kind");
    return std::move(*v).template takeRecord<T>();
  }
  // A text list or a general list of texts; the record remembers which.
  StringList texts(int no, const char* field) {
    store::Value* v = slots_[static_cast<std::size_t>(no)];
    if (!v || v->isNull()) fail(no, field, "is missing");
    return textsOf(*v, no, field);
  }

  bool absent(int no) const {
    const store::Value* v = slots_[static_cast<std::size_t>(no)];
    return !v || v->isNull();
  }
  store::Value any(int no) { return absent(no) ? store::Value() : std::move(*slot(no)); }
  std::optional<std::string> optionalText(int no, const char* field) {
    if (absent(no)) return std::nullopt;
    return text(no, field);
  }
  std::optional<bool> optionalBool(int no, const char* field) {
    if (absent(no)) return std::nullopt;
    return boolean(no, field);
  }
  std::optional<StringList> optionalTexts(int no, const char* field) {
    if (absent(no)) return std::nullopt;
    return texts(no, field);
  }
  std::optional<store::Map> optionalMap(int no, const char* field) {
    if (absent(no)) return std::nullopt;
    return map(no, field);
  }

  StageCounts stageCounts(int no, const char* field) {
    StageCounts out;
    store::Map m = map(no, field);
    out.reserve(m.size());
    for (auto& [k, v] : m) {
      if (!k.isText() || !v.isInt()) fail(no, field, "holds a value of the wrong kind");
      out.emplace_back(std::move(k.text()), v.asInt());
    }
    return out;
  }

  std::vector<std::pair<std::string, Student>> buyers(int no, const char* field) {
    std::vector<std::pair<std::string, Student>> out;
    store::Map m = map(no, field);
    out.reserve(m.size());
    for (auto& [k, v] : m) {
      if (!k.isText() || !v.template record<Student>()) fail(no, field, "holds a value of the wrong kind");
      out.emplace_back(std::move(k.text()), std::move(v).template takeRecord<Student>());
    }
    return out;
  }

 private:
  store::Value* slot(int no) { return slots_[static_cast<std::size_t>(no)]; }

  StringList textsOf(store::Value& v, int no, const char* field) {
    if (v.isTextList()) return StringList(std::move(v.textList()), ListForm::Text);
    if (v.isList()) {
      std::vector<std::string> items;
      items.reserve(v.asList().size());
      for (auto& e : v.list()) {
        if (!e.isText()) fail(no, field, "holds a value of the wrong kind");
        items.push_back(std::move(e.text()));
      }
      return StringList(std::move(items), ListForm::General);
    }
    fail(no, field, "holds a value of the wrong kind");
  }

  [[noreturn]] void fail(int no, const char* field, const char* what) const {
    throw StoreError(std::string("Cannot read ") + type_ + ": field " + std::to_string(no) +
                     " (" + field + ") " + what + ".");
  }

  const char* type_;
  std::array<store::Value*, N> slots_;
};

void writeTexts(Writer& w, int no, const StringList& l) {
  w.writeByte(static_cast<std::uint8_t>(no));
  w.writeTextList(l, l.form == ListForm::General);
}

void writeOptionalTexts(Writer& w, int no, const std::optional<StringList>& l) {
  if (l) {
    writeTexts(w, no, *l);
  } else {
    w.writeField(no, store::Value());
  }
}

void writeStageCounts(Writer& w, int no, const StageCounts& counts) {
  w.writeByte(static_cast<std::uint8_t>(no));
  w.writeByte(store::kTagMap);
  w.writeUint32(static_cast<std::uint32_t>(counts.size()));
  for (const auto& [stage, count] : counts) {
    w.writeText(stage);
    w.writeInt(count);
  }
}

void writeBuyers(Writer& w, int no, const std::vector<std::pair<std::string, Student>>& buyers) {
  w.writeByte(static_cast<std::uint8_t>(no));
  w.writeByte(store::kTagMap);
  w.writeUint32(static_cast<std::uint32_t>(buyers.size()));
  for (const auto& [stamp, student] : buyers) {
    w.writeText(stamp);
    w.writeRecord(student);
  }
}

template <class T>
void writeOptional(Writer& w, int no, const std::optional<T>& v) {
  w.writeField(no, v ? store::Value(*v) : store::Value());
}

}  // namespace

namespace {

// What fromFields() demands of each field, for checking a body without
// building it. Keep in step with the fromFields() of each type.
enum class Want : std::uint8_t {
  Any,          // any value, or none
  Text,
  Bool,
  Real,
  DateTime,
  Map,
  Texts,        // a text list, or a general list of texts
  StageCounts,  // a map of texts to whole numbers
  Buyers,       // a map of texts to Students
  Teacher,
  Package,
};
struct FieldWant {
  Want want;
  bool optional = false;  // absent or null is allowed
};

using W = Want;
constexpr FieldWant kStudentFields[] = {
    {W::Text}, {W::Text}, {W::Text},  {W::Text},        {W::Text},        {W::Text},
    {W::Texts}, {W::Text}, {W::Text}, {W::Any, true},   {W::Bool, true},  {W::Text, true}};
constexpr FieldWant kTeacherFields[] = {{W::Text},        {W::Text},  {W::Texts},
                                        {W::StageCounts}, {W::Texts}, {W::Texts, true}};
constexpr FieldWant kRoomFields[] = {{W::Text}, {W::Text}, {W::Teacher}, {W::Text}, {W::Text},
                                     {W::Map},  {W::Text}, {W::Text},    {W::Text}, {W::Bool}};
constexpr FieldWant kBookFields[] = {{W::Text}, {W::Text},      {W::Teacher},   {W::Text},
                                     {W::Text}, {W::Buyers},    {W::Text},      {W::Text},
                                     {W::Text}, {W::Any, true}, {W::Any, true}, {W::Text}};
constexpr FieldWant kHistoryPackFields[] = {
    {W::Text}, {W::Text}, {W::Teacher}, {W::Text},      {W::Text},      {W::Text},     {W::Text},
    {W::Text}, {W::Text}, {W::Text},    {W::Any, true}, {W::Any, true}, {W::Map, true}};
constexpr FieldWant kOnlineCodeFields[] = {{W::Text}, {W::Text},   {W::Teacher}, {W::Text},
                                           {W::Text}, {W::Buyers}, {W::Text},    {W::Text},
                                           {W::Text}, {W::Text},   {W::Text}};
constexpr FieldWant kPackageFields[] = {{W::Real},     {W::Text},     {W::Text},
                                        {W::DateTime}, {W::DateTime}, {W::Text}};
constexpr FieldWant kClientFields[] = {{W::Text}, {W::Text}, {W::Package, true}};
constexpr FieldWant kDatedTextsFields[] = {{W::Text}, {W::Text}, {W::DateTime}, {W::Text}};

template <class T>
constexpr const FieldWant* fieldWants() {
  if constexpr (std::is_same_v<T, Student>) return kStudentFields;
  if constexpr (std::is_same_v<T, Teacher>) return kTeacherFields;
  if constexpr (std::is_same_v<T, Room>) return kRoomFields;
  if constexpr (std::is_same_v<T, Book>) return kBookFields;
  if constexpr (std::is_same_v<T, HistoryPack>) return kHistoryPackFields;
  if constexpr (std::is_same_v<T, OnlineCode>) return kOnlineCodeFields;
  if constexpr (std::is_same_v<T, Package>) return kPackageFields;
  if constexpr (std::is_same_v<T, Client>) return kClientFields;
  if constexpr (std::is_same_v<T, Chair> || std::is_same_v<T, WorkSpaceRoom>) return kDatedTextsFields;
}
static_assert(std::size(kStudentFields) == Student::kFieldCount);
static_assert(std::size(kTeacherFields) == Teacher::kFieldCount);
static_assert(std::size(kRoomFields) == Room::kFieldCount);
static_assert(std::size(kBookFields) == Book::kFieldCount);
static_assert(std::size(kHistoryPackFields) == HistoryPack::kFieldCount);
static_assert(std::size(kOnlineCodeFields) == OnlineCode::kFieldCount);
static_assert(std::size(kPackageFields) == Package::kFieldCount);
static_assert(std::size(kClientFields) == Client::kFieldCount);
static_assert(std::size(kDatedTextsFields) == Chair::kFieldCount);

// The tag under which values decode as exactly a T in this registry, or 0.
template <class T>
std::uint8_t exactTag(const store::TypeRegistry& registry) {
  const store::TypeAdapter* a = registry.byTypeId(T::kTypeId);
  return a && a->type() == typeid(T) ? static_cast<std::uint8_t>(store::kTagFirstRecord + T::kTypeId)
                                     : 0;
}

bool fits(const store::Reader::Shape& s, FieldWant f, const store::TypeRegistry& registry) {
  using namespace store;
  const auto isRecordTag = [](std::uint8_t tag, std::uint8_t wanted) {
    return wanted != 0 && tag == wanted;
  };
  if (s.tag == kTagNull) return f.optional || f.want == Want::Any;
  switch (f.want) {
    case Want::Any:
      return true;
    case Want::Text:
      return s.tag == kTagText;
    case Want::Bool:
      return s.tag == kTagBool;
    case Want::Real:
      return s.tag == kTagReal;
    case Want::DateTime:
      return s.tag == kTagDateTime;
    case Want::Map:
      return s.tag == kTagMap;
    case Want::Texts:
      return s.tag == kTagTextList || (s.tag == kTagList && (s.count == 0 || s.itemTag == kTagText));
    case Want::StageCounts:
      return s.tag == kTagMap && (s.count == 0 || (s.keyTag == kTagText && s.itemTag == kTagInt));
    case Want::Buyers:
      return s.tag == kTagMap &&
             (s.count == 0 ||
              (s.keyTag == kTagText && isRecordTag(s.itemTag, exactTag<Student>(registry))));
    case Want::Teacher:
      return isRecordTag(s.tag, exactTag<Teacher>(registry));
    case Want::Package:
      return isRecordTag(s.tag, exactTag<Package>(registry));
  }
  return false;
}

}  // namespace

namespace {

[[gnu::always_inline]] inline void skipText(store::Reader& r) {
  r.readByte();
  r.skipBytes(r.readUint32());
}

// A map whose keys and values are all texts (as the signed-in user's record).
bool skipTextMap(store::Reader& r) {
  using namespace store;
  const std::uint8_t* start = r.position();
  r.readByte();
  const std::uint32_t n = r.readUint32();
  r.need(std::size_t(n) * 2);
  r.enterNested();
  for (std::uint64_t i = 0; i < 2 * std::uint64_t{n}; ++i) {
    if (r.peekByte() != kTagText) {
      r.leaveNested();
      r.rewind(start);
      return false;
    }
    skipText(r);
  }
  r.leaveNested();
  return true;
}

// Walks a field's value the quick way when it has the usual form of what the
// field wants, with the very checks skipValue() makes (so it fails where
// that would); false, the reader back where it was, for any other form.
[[gnu::always_inline]] inline bool skipUsual(store::Reader& r, FieldWant f) {
  using namespace store;
  const int tag = r.peekByte();
  if (tag == kTagText && (f.want == Want::Text || f.want == Want::Any)) {
    skipText(r);
    return true;
  }
  if (tag == kTagNull && (f.optional || f.want == Want::Any)) {
    r.readByte();
    return true;
  }
  switch (f.want) {
    case Want::Bool:
      if (tag != kTagBool) return false;
      r.readByte();
      r.readByte();
      return true;
    case Want::Texts: {
      if (tag != kTagTextList) return false;
      r.readByte();
      const std::uint32_t n = r.readUint32();
      r.need(std::size_t(n) * 4);
      for (std::uint32_t i = 0; i < n; ++i) r.skipBytes(r.readUint32());
      return true;
    }
    case Want::Map:
      return tag == kTagMap && skipTextMap(r);
    case Want::StageCounts: {
      if (tag != kTagMap) return false;
      const std::uint8_t* start = r.position();
      r.readByte();
      const std::uint32_t n = r.readUint32();
      r.need(std::size_t(n) * 2);
      r.enterNested();
      for (std::uint32_t i = 0; i < n; ++i) {
        if (r.peekByte() != kTagText) {
          r.leaveNested();
          r.rewind(start);
          return false;
        }
        skipText(r);
        if (r.peekByte() != kTagInt) {
          r.leaveNested();
          r.rewind(start);
          return false;
        }
        r.readByte();
        r.readIntBody();
      }
      r.leaveNested();
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

namespace {

// Record bodies (of the types records hold in fields: teachers, buyers,
// packages) already walked as written, remembered by their bytes: the same
// bytes again are sound again. Ledger entries carry copies of a few dozen
// teachers, so most teacher copies are met many times.
class SeenBodies {
 public:
  std::size_t match(int typeId, const std::uint8_t* p, std::size_t available) const {
    if (available < kKeyBytes) return 0;
    const Bucket& b = buckets_[bucketOf(typeId, p)];
    for (const Slot& s : b.ways) {
      if (s.typeId == typeId && s.body.size() <= available &&
          std::memcmp(s.body.data(), p, s.body.size()) == 0) {
        return s.body.size();
      }
    }
    return 0;
  }
  void remember(int typeId, const std::uint8_t* p, std::size_t length) {
    if (length < kKeyBytes || length > kMaxBody) return;
    std::uint64_t key = keyOf(typeId, p);
    std::uint64_t& once = once_[key % kOnce];
    if (once != key) {  // kept from the second sighting on
      once = key;
      return;
    }
    Bucket& b = buckets_[key % kBuckets];
    Slot& s = b.ways[b.next];
    b.next = (b.next + 1) % kWays;
    s.typeId = typeId;
    s.body.assign(reinterpret_cast<const char*>(p), length);
  }

 private:
  static constexpr std::size_t kKeyBytes = 32;
  static constexpr std::size_t kMaxBody = 4096;
  static constexpr std::size_t kBuckets = 128;
  static constexpr std::size_t kWays = 4;
  static constexpr std::size_t kOnce = 1024;
  static std::uint64_t keyOf(int typeId, const std::uint8_t* p) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(typeId);
    for (std::size_t i = 0; i < kKeyBytes; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      h = (h ^ w) * 0xFF51AFD7ED558CCDull;
      h ^= h >> 29;
    }
    return h;
  }
  static std::size_t bucketOf(int typeId, const std::uint8_t* p) { return keyOf(typeId, p) % kBuckets; }
  struct Slot {
    int typeId = 0;
    std::string body;
  };
  struct Bucket {
    Slot ways[kWays];
    std::size_t next = 0;
  };
  Bucket buckets_[kBuckets];
  std::uint64_t once_[kOnce] = {};
};

thread_local SeenBodies seen_;

// Walks a body laid out the way writeBody() writes it (every field, in
// order, in its usual form), with checks that cannot fail: any other layout,
// or bytes that run short, stops the walk, and the caller walks the body the
// general way, which fails (or not) exactly as decoding does. A walk that
// gets through has made every check decoding would make.
class AsWritten {
 public:
  AsWritten(const store::TypeRegistry& registry, const std::uint8_t* p, const std::uint8_t* end)
      : registry_(registry), p_(p), end_(end) {}
  const std::uint8_t* position() const { return p_; }

  // The body of a T, after its tag.
  template <class T>
  bool body() {
    const FieldWant* wants = fieldWants<T>();
    if (!has(1) || *p_ != T::kFieldCount) return false;
    ++p_;
    for (int i = 0; i < T::kFieldCount; ++i) {
      if (!has(1) || *p_ != i) return false;
      ++p_;
      if (!field(wants[i])) return false;
    }
    return true;
  }

 private:
  bool has(std::size_t n) const { return static_cast<std::size_t>(end_ - p_) >= n; }
  static std::uint32_t uint32At(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
  }
  static bool wholeNumberAt(const std::uint8_t* p) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
    double d;
    std::memcpy(&d, &bits, 8);
    return d >= -9223372036854775808.0 && d < 9223372036854775808.0;
  }
  bool tagged(std::uint8_t tag) const { return has(1) && *p_ == tag; }
  // A length-prefixed run of bytes.
  bool run() {
    if (!has(4)) return false;
    const std::size_t n = uint32At(p_);
    if (!has(4 + n)) return false;
    p_ += 4 + n;
    return true;
  }
  bool text() {
    if (!tagged(store::kTagText)) return false;
    ++p_;
    return run();
  }
  bool wholeNumber() {
    if (!tagged(store::kTagInt) || !has(9) || !wholeNumberAt(p_ + 1)) return false;
    p_ += 9;
    return true;
  }
  // The count of a list or map with the tag, or false.
  bool counted(std::uint8_t tag, std::uint32_t& n) {
    if (!tagged(tag) || !has(5)) return false;
    n = uint32At(p_ + 1);
    p_ += 5;
    return true;
  }
  template <class T>
  bool record() {
    const std::uint8_t tag = exactTag<T>(registry_);
    if (tag == 0 || !tagged(tag)) return false;
    ++p_;
    const std::uint8_t* start = p_;
    if (std::size_t known = seen_.match(T::kTypeId, p_, static_cast<std::size_t>(end_ - p_))) {
      p_ += known;
      return true;
    }
    if (!body<T>()) return false;
    seen_.remember(T::kTypeId, start, static_cast<std::size_t>(p_ - start));
    return true;
  }

  bool field(FieldWant f) {
    using namespace store;
    if ((f.optional || f.want == Want::Any) && tagged(kTagNull)) {
      ++p_;
      return true;
    }
    std::uint32_t n = 0;
    switch (f.want) {
      case Want::Any:
      case Want::Text:
        return text();
      case Want::Bool:
        if (!tagged(kTagBool) || !has(2)) return false;
        p_ += 2;
        return true;
      case Want::Real:
        if (!tagged(kTagReal) || !has(9)) return false;
        p_ += 9;
        return true;
      case Want::DateTime:
        if (!tagged(kTagDateTime) || !has(10) || !wholeNumberAt(p_ + 1)) return false;
        p_ += 10;
        return true;
      case Want::Map:  // as the user's record: texts to texts
        if (!counted(kTagMap, n)) return false;
        for (std::uint64_t i = 0; i < 2 * std::uint64_t{n}; ++i) {
          if (!text()) return false;
        }
        return true;
      case Want::Texts:
        if (counted(kTagTextList, n)) {
          for (std::uint32_t i = 0; i < n; ++i) {
            if (!run()) return false;
          }
          return true;
        }
        if (!counted(kTagList, n)) return false;
        for (std::uint32_t i = 0; i < n; ++i) {
          if (!text()) return false;
        }
        return true;
      case Want::StageCounts:
        if (!counted(kTagMap, n)) return false;
        for (std::uint32_t i = 0; i < n; ++i) {
          if (!text() || !wholeNumber()) return false;
        }
        return true;
      case Want::Buyers:
        if (!counted(kTagMap, n)) return false;
        for (std::uint32_t i = 0; i < n; ++i) {
          if (!text() || !record<Student>()) return false;
        }
        return true;
      case Want::Teacher:
        return record<Teacher>();
      case Want::Package:
        return record<Package>();
    }
    return false;
  }

  const store::TypeRegistry& registry_;
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

// The deepest a body walked as written nests below its own level: a Book's
// buyers map, a buyer, the buyer's list of teachers.
constexpr int kAsWrittenDepth = 3;

}  // namespace

namespace {

// Reads a body that AsWritten has walked: every tag and length is known to be
// in place and in bounds, so nothing is checked again. Builds the record
// straight from the bytes, as fromFields() would from the same fields.
class WrittenReader {
 public:
  explicit WrittenReader(const std::uint8_t* p) : p_(p) {}
  const std::uint8_t* position() const { return p_; }

  void next() { ++p_; }  // a field count or a field number
  bool isNull() const { return *p_ == store::kTagNull; }
  std::string text() {
    ++p_;
    return run();
  }
  Value any() {
    if (isNull()) {
      ++p_;
      return Value();
    }
    return Value(text());
  }
  bool boolean() {
    p_ += 2;
    return p_[-1] != 0;
  }
  double real() {
    ++p_;
    return doubleBody();
  }
  std::int64_t whole() {
    ++p_;
    return static_cast<std::int64_t>(doubleBody());
  }
  store::DateTime dateTime() {
    ++p_;
    store::DateTime d{static_cast<std::int64_t>(doubleBody()), false};
    d.utc = *p_++ != 0;
    return d;
  }
  StringList texts() {
    const bool general = *p_ == store::kTagList;
    const std::uint32_t n = count();
    StringList out(general ? ListForm::General : ListForm::Text);
    out.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
      if (general) ++p_;
      out.push_back(run());
    }
    return out;
  }
  StageCounts stageCounts() {
    const std::uint32_t n = count();
    StageCounts out;
    out.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
      std::string stage = text();
      out.emplace_back(std::move(stage), whole());
    }
    return out;
  }
  store::Map textMap() {
    const std::uint32_t n = count();
    store::Map out;
    out.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
      Value k(text());
      out.emplace_back(std::move(k), Value(text()));
    }
    return out;
  }
  std::vector<std::pair<std::string, Student>> buyers();
  template <class T>
  void record(T& out) {
    ++p_;
    readAsWritten(out);
  }

  void readAsWritten(Student& s);
  void readAsWritten(Teacher& t);
  void readAsWritten(Book& b);
  void readAsWritten(HistoryPack& h);
  void readAsWritten(OnlineCode& c);
  void readAsWritten(Package& p);
  void readAsWritten(Client& c);
  template <class T>
  void readDatedTexts(T& t);

 private:
  std::uint32_t uint32Body() {
    const std::uint32_t v = std::uint32_t(p_[0]) | std::uint32_t(p_[1]) << 8 |
                            std::uint32_t(p_[2]) << 16 | std::uint32_t(p_[3]) << 24;
    p_ += 4;
    return v;
  }
  double doubleBody() {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | p_[i];
    p_ += 8;
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  }
  std::uint32_t count() {
    ++p_;
    return uint32Body();
  }
  std::string run() {
    const std::uint32_t n = uint32Body();
    std::string s(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return s;
  }

  const std::uint8_t* p_;
};

std::vector<std::pair<std::string, Student>> WrittenReader::buyers() {
  const std::uint32_t n = count();
  std::vector<std::pair<std::string, Student>> out;
  out.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    auto& [stamp, student] = out.emplace_back();
    stamp = text();
    record(student);
  }
  return out;
}

void WrittenReader::readAsWritten(Student& s) {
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
  if (isNull()) {
    next();
  } else {
    s.delayed = boolean();
  }
  next();
  if (isNull()) {
    next();
  } else {
    s.delayedAmount = text();
  }
}

void WrittenReader::readAsWritten(Teacher& t) {
  next();
  next(), t.name = text();
  next(), t.subjects = text();
  next(), t.grades = texts();
  next(), t.stageCounts = stageCounts();
  next(), t.extras = texts();
  next();
  if (isNull()) {
    next();
  } else {
    t.sessions = texts();
  }
}

void WrittenReader::readAsWritten(Book& b) {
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

void WrittenReader::readAsWritten(HistoryPack& h) {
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
  if (isNull()) {
    next();
  } else {
    h.user = textMap();
  }
}

void WrittenReader::readAsWritten(OnlineCode& c) {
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

void WrittenReader::readAsWritten(Package& p) {
  next();
  next(), p.amount = real();
  next(), p.firstText = text();
  next(), p.secondText = text();
  next(), p.firstDate = dateTime();
  next(), p.secondDate = dateTime();
  next(), p.name = text();
}

void WrittenReader::readAsWritten(Client& c) {
  next();
  next(), c.firstText = text();
  next(), c.secondText = text();
  next();
  if (isNull()) {
    next();
  } else {
    record(c.package.emplace());
  }
}

template <class T>
void WrittenReader::readDatedTexts(T& t) {
  next();
  next(), t.firstText = text();
  next(), t.secondText = text();
  next(), t.date = dateTime();
  next(), t.thirdText = text();
}

// Record types whose every field has a usual form AsWritten knows (a room's
// attendance, a map of maps, has none).
template <class T>
constexpr bool kReadAsWritten = !std::is_same_v<T, Room>;

}  // namespace

template <class T>
std::shared_ptr<store::Record> RecordAdapter<T>::read(store::Reader& r) const {
  if constexpr (kReadAsWritten<T>) {
    if (r.depth() + kAsWrittenDepth <= store::Reader::kMaxNesting) {
      AsWritten walk(r.registry(), r.position(), r.end());
      if (walk.body<T>()) {
        auto record = std::make_shared<T>();
        WrittenReader w(r.position());
        if constexpr (std::is_same_v<T, Chair> || std::is_same_v<T, WorkSpaceRoom>) {
          w.readDatedTexts(*record);
        } else {
          w.readAsWritten(*record);
        }
        r.rewind(walk.position());
        return record;
      }
    }
  }
  return std::make_shared<T>(fromFields(readFieldList(r)));
}

template <class T>
void RecordAdapter<T>::skip(store::Reader& r) const {
  constexpr int kFields = T::kFieldCount;
  static_assert(kFields <= 32);
  const FieldWant* wants = fieldWants<T>();
  if (r.depth() + kAsWrittenDepth <= store::Reader::kMaxNesting) {
    AsWritten walk(r.registry(), r.position(), r.end());
    if (walk.body<T>()) {
      r.rewind(walk.position());
      return;
    }
  }
  const std::uint8_t* start = r.position();
  std::array<store::Reader::Shape, kFields> shapes;
  std::uint32_t seen = 0;     // fields present, by number
  std::uint32_t walked = 0;   // of those, the ones walked generically into `shapes`
  const int n = r.readByte();
  for (int i = 0; i < n; ++i) {
    const int no = r.readByte();
    if (no >= kFields) {
      r.skipValue();
      continue;
    }
    const std::uint32_t bit = 1u << no;
    seen |= bit;  // a later field of the same number replaces an earlier one
    if (skipUsual(r, wants[no])) {
      walked &= ~bit;
    } else {
      r.skipValue(&shapes[static_cast<std::size_t>(no)]);
      walked |= bit;
    }
  }
  for (int i = 0; i < kFields; ++i) {
    const std::uint32_t bit = 1u << i;
    if ((seen & bit) && !(walked & bit)) continue;  // of the wanted kind
    const store::Reader::Shape shape = (seen & bit) ? shapes[static_cast<std::size_t>(i)]
                                                    : store::Reader::Shape{};
    if (!fits(shape, wants[i], r.registry())) {
      // Let the decoder say what is wrong (or build what the check refused).
      r.rewind(start);
      read(r);
      return;
    }
  }
}

// ---- Student ----

template <>
void StudentAdapter::writeBody(Writer& w, const Student& s) {
  w.writeFieldCount(Student::kFieldCount);
  w.writeTextField(0, s.name);
  w.writeTextField(1, s.phone);
  w.writeTextField(2, s.parrentPhone);
  w.writeTextField(3, s.stage);
  w.writeTextField(4, s.parrentJob);
  w.writeTextField(5, s.branch);
  writeTexts(w, 6, s.teachers);
  w.writeTextField(7, s.assignDate);
  w.writeTextField(8, s.cardId);
  w.writeField(9, s.school);
  writeOptional(w, 10, s.delayed);
  writeOptional(w, 11, s.delayedAmount);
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
  s.school = f.any(9);
  s.delayed = f.optionalBool(10, "delayed");
  s.delayedAmount = f.optionalText(11, "delayedAmount");
  return s;
}

// ---- Teacher ----

template <>
void TeacherAdapter::writeBody(Writer& w, const Teacher& t) {
  w.writeFieldCount(Teacher::kFieldCount);
  w.writeTextField(0, t.name);
  w.writeTextField(1, t.subjects);
  writeTexts(w, 2, t.grades);
  writeStageCounts(w, 3, t.stageCounts);
  writeTexts(w, 4, t.extras);
  writeOptionalTexts(w, 5, t.sessions);
}

template <>
Teacher TeacherAdapter::fromFields(FieldList list) {
  Fields<Teacher::kFieldCount> f(list, "Teacher");
  Teacher t;
  t.name = f.text(0, "name");
  t.subjects = f.text(1, "subjects");
  t.grades = f.texts(2, "grades");
  t.stageCounts = f.stageCounts(3, "stageCounts");
  t.extras = f.texts(4, "extras");
  t.sessions = f.optionalTexts(5, "sessions");
  return t;
}

// ---- Room ----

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

// ---- Book ----

template <>
void BookAdapter::writeBody(Writer& w, const Book& b) {
  w.writeFieldCount(Book::kFieldCount);
  w.writeTextField(0, b.name);
  w.writeTextField(1, b.stage);
  w.writeRecordField(2, b.teacher);
  w.writeTextField(3, b.price);
  w.writeTextField(4, b.sold);
  writeBuyers(w, 5, b.buyers);
  w.writeTextField(6, b.addedDate);
  w.writeTextField(7, b.quantity);
  w.writeTextField(8, b.remaining);
  w.writeField(9, b.addedTime);
  w.writeField(10, b.serial);
  w.writeTextField(11, b.centerPercentage);
}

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

// ---- HistoryPack ----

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
  writeOptional(w, 12, h.user);
}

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

// ---- OnlineCode ----

template <>
void OnlineCodeAdapter::writeBody(Writer& w, const OnlineCode& c) {
  w.writeFieldCount(OnlineCode::kFieldCount);
  w.writeTextField(0, c.name);
  w.writeTextField(1, c.stage);
  w.writeRecordField(2, c.teacher);
  w.writeTextField(3, c.price);
  w.writeTextField(4, c.sold);
  writeBuyers(w, 5, c.buyers);
  w.writeTextField(6, c.addedDate);
  w.writeTextField(7, c.quantity);
  w.writeTextField(8, c.remaining);
  w.writeTextField(9, c.addedTime);
  w.writeTextField(10, c.serial);
}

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

// ---- Package, Client, Chair, WorkSpaceRoom ----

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

template <>
void ClientAdapter::writeBody(Writer& w, const Client& c) {
  w.writeFieldCount(Client::kFieldCount);
  w.writeTextField(0, c.firstText);
  w.writeTextField(1, c.secondText);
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
  if (!f.absent(2)) c.package = f.record<Package>(2, "package");
  return c;
}

namespace {
// Chair and WorkSpaceRoom share one layout.
template <class T>
void writeDatedTexts(Writer& w, const T& t) {
  w.writeFieldCount(T::kFieldCount);
  w.writeTextField(0, t.firstText);
  w.writeTextField(1, t.secondText);
  w.writeField(2, store::Value(t.date));
  w.writeTextField(3, t.thirdText);
}

template <class T>
T readDatedTexts(FieldList& list, const char* type) {
  Fields<T::kFieldCount> f(list, type);
  T t;
  t.firstText = f.text(0, "firstText");
  t.secondText = f.text(1, "secondText");
  t.date = f.dateTime(2, "date");
  t.thirdText = f.text(3, "thirdText");
  return t;
}
}  // namespace

template <>
void ChairAdapter::writeBody(Writer& w, const Chair& c) {
  writeDatedTexts(w, c);
}
template <>
Chair ChairAdapter::fromFields(FieldList list) {
  return readDatedTexts<Chair>(list, "Chair");
}
template <>
void WorkSpaceRoomAdapter::writeBody(Writer& w, const WorkSpaceRoom& r) {
  writeDatedTexts(w, r);
}
template <>
WorkSpaceRoom WorkSpaceRoomAdapter::fromFields(FieldList list) {
  return readDatedTexts<WorkSpaceRoom>(list, "WorkSpaceRoom");
}

template class RecordAdapter<Student>;
template class RecordAdapter<Teacher>;
template class RecordAdapter<Room>;
template class RecordAdapter<Book>;
template class RecordAdapter<HistoryPack>;
template class RecordAdapter<OnlineCode>;
template class RecordAdapter<Package>;
template class RecordAdapter<Client>;
template class RecordAdapter<Chair>;
template class RecordAdapter<WorkSpaceRoom>;

void registerRecordAdapters(store::TypeRegistry& registry) {
  registry.registerAdapter(std::make_shared<StudentAdapter>());
  registry.registerAdapter(std::make_shared<TeacherAdapter>());
  registry.registerAdapter(std::make_shared<RoomAdapter>());
  registry.registerAdapter(std::make_shared<BookAdapter>());
  registry.registerAdapter(std::make_shared<HistoryPackAdapter>());
  registry.registerAdapter(std::make_shared<OnlineCodeAdapter>());
  registry.registerAdapter(std::make_shared<PackageAdapter>());
  registry.registerAdapter(std::make_shared<ClientAdapter>());
  registry.registerAdapter(std::make_shared<WorkSpaceRoomAdapter>());
  registry.registerAdapter(std::make_shared<ChairAdapter>());
}

std::string recordTypeNameOf(int typeId) {
  static const char* const kNames[] = {"",         "Student", "Teacher",    "Room",
                                       "Book",     "HistoryPack", "OnlineCode", "Package",
                                       "Client",   "Chair",   "WorkSpaceRoom"};
  if (typeId < 1 || typeId > 10) return "";
  return kNames[typeId];
}

// ---- Raw records for tools ----

namespace {

class RawRecordAdapter : public store::TypeAdapter {
 public:
  explicit RawRecordAdapter(int typeId) : typeId_(typeId) {}
  int typeId() const override { return typeId_; }
  const std::type_info& type() const override { return typeid(RawRecord); }
  bool isInstance(const store::Record& r) const override {
    auto* raw = dynamic_cast<const RawRecord*>(&r);
    return raw && raw->typeId == typeId_;
  }
  void write(Writer& w, const store::Record& r) const override {
    const auto& raw = static_cast<const RawRecord&>(r);
    w.writeFieldCount(static_cast<int>(raw.fields.size()));
    for (const auto& [no, v] : raw.fields) w.writeField(no, v);
  }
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
  for (int id = 1; id <= 10; ++id) registry.registerAdapter(std::make_shared<RawRecordAdapter>(id));
}

}  // namespace ordavo
