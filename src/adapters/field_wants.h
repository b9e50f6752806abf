// What each record type's fromFields() demands of its fields, for checking a
// body without building it, and the quick walk over a field's usual form.
// Internal to the adapters.
#pragma once

#include <cstdint>
#include <iterator>
#include <type_traits>

#include "adapters/records.h"
#include "store/codec.h"

namespace ordavo::adapters {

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

// One table per type, by field number. Keep each in step with the type's
// fromFields() (and its readAsWritten(), which reads the same forms).
namespace wants {
using W = Want;
inline constexpr FieldWant kStudent[] = {
    {W::Text}, {W::Text}, {W::Text},  {W::Text},        {W::Text},        {W::Text},
    {W::Texts}, {W::Text}, {W::Text}, {W::Any, true},   {W::Bool, true},  {W::Text, true}};
inline constexpr FieldWant kTeacher[] = {{W::Text},        {W::Text},  {W::Texts},
                                         {W::StageCounts}, {W::Texts}, {W::Texts, true}};
inline constexpr FieldWant kRoom[] = {{W::Text}, {W::Text}, {W::Teacher}, {W::Text}, {W::Text},
                                      {W::Map},  {W::Text}, {W::Text},    {W::Text}, {W::Bool}};
inline constexpr FieldWant kBook[] = {{W::Text}, {W::Text},      {W::Teacher},   {W::Text},
                                      {W::Text}, {W::Buyers},    {W::Text},      {W::Text},
                                      {W::Text}, {W::Any, true}, {W::Any, true}, {W::Text}};
inline constexpr FieldWant kHistoryPack[] = {
    {W::Text}, {W::Text}, {W::Teacher}, {W::Text},      {W::Text},      {W::Text},     {W::Text},
    {W::Text}, {W::Text}, {W::Text},    {W::Any, true}, {W::Any, true}, {W::Map, true}};
inline constexpr FieldWant kOnlineCode[] = {{W::Text}, {W::Text},   {W::Teacher}, {W::Text},
                                            {W::Text}, {W::Buyers}, {W::Text},    {W::Text},
                                            {W::Text}, {W::Text},   {W::Text}};
inline constexpr FieldWant kPackage[] = {{W::Real},     {W::Text},     {W::Text},
                                         {W::DateTime}, {W::DateTime}, {W::Text}};
inline constexpr FieldWant kClient[] = {{W::Text}, {W::Text}, {W::Package, true}};
// Chair and WorkSpaceRoom share one layout.
inline constexpr FieldWant kDatedTexts[] = {{W::Text}, {W::Text}, {W::DateTime}, {W::Text}};

static_assert(std::size(kStudent) == Student::kFieldCount);
static_assert(std::size(kTeacher) == Teacher::kFieldCount);
static_assert(std::size(kRoom) == Room::kFieldCount);
static_assert(std::size(kBook) == Book::kFieldCount);
static_assert(std::size(kHistoryPack) == HistoryPack::kFieldCount);
static_assert(std::size(kOnlineCode) == OnlineCode::kFieldCount);
static_assert(std::size(kPackage) == Package::kFieldCount);
static_assert(std::size(kClient) == Client::kFieldCount);
static_assert(std::size(kDatedTexts) == Chair::kFieldCount);
static_assert(std::size(kDatedTexts) == WorkSpaceRoom::kFieldCount);
}  // namespace wants

template <class T>
constexpr const FieldWant* fieldWants() {
  if constexpr (std::is_same_v<T, Student>) return wants::kStudent;
  if constexpr (std::is_same_v<T, Teacher>) return wants::kTeacher;
  if constexpr (std::is_same_v<T, Room>) return wants::kRoom;
  if constexpr (std::is_same_v<T, Book>) return wants::kBook;
  if constexpr (std::is_same_v<T, HistoryPack>) return wants::kHistoryPack;
  if constexpr (std::is_same_v<T, OnlineCode>) return wants::kOnlineCode;
  if constexpr (std::is_same_v<T, Package>) return wants::kPackage;
  if constexpr (std::is_same_v<T, Client>) return wants::kClient;
  if constexpr (std::is_same_v<T, Chair> || std::is_same_v<T, WorkSpaceRoom>) return wants::kDatedTexts;
}

// Whether a value of this shape (from Reader::skipValue) is what the field
// wants; Shape{} is an absent field.
bool fits(const store::Reader::Shape& s, FieldWant f, const store::TypeRegistry& registry);

[[gnu::always_inline]] inline void skipText(store::Reader& r) {
  r.readByte();
  r.skipBytes(r.readUint32());
}

// A map whose keys and values are all texts (as the signed-in user's record);
// false, the reader back where it was, for any other map.
bool skipTextMap(store::Reader& r);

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

}  // namespace ordavo::adapters
