// The fast path of reading record bodies: a walk that vouches for a body laid
// out the way writeBody() writes it, and a reader that then builds the record
// straight from those bytes. Internal to the adapters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "adapters/field_wants.h"
#include "adapters/record_tag.h"
#include "adapters/records.h"
#include "store/codec.h"

namespace ordavo::adapters {

// Record bodies (of the types records hold in fields: teachers, buyers,
// packages) already walked as written, remembered by their bytes for this
// thread: the same bytes again are sound again. Ledger entries carry copies
// of a few dozen teachers, so most teacher copies are met many times.
// The length of the remembered body of the type that the bytes at `p` start
// with, or 0 when none.
std::size_t seenBodyLength(int typeId, const std::uint8_t* p, std::size_t available);
// Remembers a walked body (from its second sighting on, when it is of a size
// worth keeping).
void rememberSeenBody(int typeId, const std::uint8_t* p, std::size_t length);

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
  static bool wholeNumberAt(const std::uint8_t* p) { return store::fitsInt64(store::doubleAt(p)); }
  bool tagged(std::uint8_t tag) const { return has(1) && *p_ == tag; }
  // A length-prefixed run of bytes.
  bool run() {
    if (!has(4)) return false;
    const std::size_t n = store::uint32At(p_);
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
    n = store::uint32At(p_ + 1);
    p_ += 5;
    return true;
  }
  template <class T>
  bool record() {
    const std::uint8_t tag = exactTag<T>(registry_);
    if (tag == 0 || !tagged(tag)) return false;
    ++p_;
    const std::uint8_t* start = p_;
    if (std::size_t known = seenBodyLength(T::kTypeId, p_, static_cast<std::size_t>(end_ - p_))) {
      p_ += known;
      return true;
    }
    if (!body<T>()) return false;
    rememberSeenBody(T::kTypeId, start, static_cast<std::size_t>(p_ - start));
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
inline constexpr int kAsWrittenDepth = 3;

// Reads a body that AsWritten has walked: every tag and length is known to be
// in place and in bounds, so nothing is checked again. Builds the record
// straight from the bytes, as fromFields() would from the same fields. Each
// record family defines its readAsWritten() beside its fromFields().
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
  void readAsWritten(Chair& c);
  void readAsWritten(WorkSpaceRoom& r);

 private:
  std::uint32_t uint32Body() {
    const std::uint32_t v = store::uint32At(p_);
    p_ += 4;
    return v;
  }
  double doubleBody() {
    const double d = store::doubleAt(p_);
    p_ += 8;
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
  // Chair and WorkSpaceRoom share one layout.
  template <class T>
  void readDatedTexts(T& t);

  const std::uint8_t* p_;
};

// Record types whose every field has a usual form AsWritten knows (a room's
// attendance, a map of maps, has none).
template <class T>
inline constexpr bool kReadAsWritten = !std::is_same_v<T, Room>;

}  // namespace ordavo::adapters
