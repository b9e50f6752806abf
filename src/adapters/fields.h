// The field reader every record family's fromFields() uses, and the writers
// for field forms that several families share. Internal to the adapters.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "adapters/adapters.h"
#include "store/error.h"

namespace ordavo::adapters {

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

  store::Value& required(int no, const char* field, store::Kind kind) {
    store::Value* v = slots_[static_cast<std::size_t>(no)];
    if (!v || v->isNull()) fail(no, field, "is missing");
    if (v->kind() != kind) fail(no, field, "holds a value of the wrong kind");
    return *v;
  }
  std::string text(int no, const char* field) {
    return std::move(required(no, field, store::Kind::Text).text());
  }
  bool boolean(int no, const char* field) {
    return required(no, field, store::Kind::Bool).asBool();
  }
  store::DateTime dateTime(int no, const char* field) {
    return required(no, field, store::Kind::DateTime).asDateTime();
  }
  double real(int no, const char* field) { return required(no, field, store::Kind::Real).asReal(); }
  store::Map map(int no, const char* field) {
    return std::move(required(no, field, store::Kind::Map).map());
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
    throw store::StoreError(std::string("Cannot read ") + type_ + ": field " + std::to_string(no) +
                            " (" + field + ") " + what + ".");
  }

  const char* type_;
  std::array<store::Value*, N> slots_;
};

// A list of texts in the form it was read with.
void writeTexts(store::Writer& w, int no, const StringList& l);
// A map of sale stamps to the Students who bought (books and online codes).
void writeBuyers(store::Writer& w, int no,
                 const std::vector<std::pair<std::string, Student>>& buyers);

// A value that may be absent, stored as null when it is.
template <class T>
void writeOptional(store::Writer& w, int no, const std::optional<T>& v) {
  w.writeField(no, v ? store::Value(*v) : store::Value());
}

}  // namespace ordavo::adapters
