#include "adapters/saved_history.h"

#include <utility>

#include "adapters/record_tag.h"
#include "store/codec.h"

namespace ordavo {

namespace {

using store::Reader;
using store::Value;

void keepIfOfStudent(const Value& item, std::string_view cardId, std::vector<HistoryPack>& out) {
  if (const auto* h = item.record<HistoryPack>(); h && h->studentId == cardId) out.push_back(*h);
}

// Whether the HistoryPack body at the reader is the student's: its last
// `studentId` field (a later field of the same number wins) is `cardId`.
// Leaves the reader after the body.
bool bodyIsOfStudent(Reader& r, std::string_view cardId) {
  bool match = false;
  const int n = r.readByte();
  for (int i = 0; i < n; ++i) {
    const int no = r.readByte();
    if (no == 1 && r.remaining() > 0 && *r.position() == store::kTagText) {
      r.readByte();
      match = r.readTextView() == cardId;
    } else {
      if (no == 1) match = false;
      r.skipValue();
    }
  }
  return match;
}

// One day's list as stored: each HistoryPack is looked at only as far as its
// studentId; the student's entries are decoded whole.
void collectFromBytes(const store::TypeRegistry& registry, std::span<const std::uint8_t> bytes,
                      std::string_view cardId, std::vector<HistoryPack>& out) {
  if (bytes.empty() || bytes[0] != store::kTagList) return;  // not a list of entries
  Reader r(registry, bytes.data(), bytes.size());
  // 0 when the registry's HistoryPack adapter builds something else: then
  // every item is decoded.
  const std::uint8_t packTag = adapters::exactTag<HistoryPack>(registry);
  r.readByte();
  const std::uint32_t n = r.readUint32();
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint8_t* item = r.position();
    if (packTag != 0 && r.remaining() > 0 && *item == packTag) {
      r.readByte();
      if (!bodyIsOfStudent(r, cardId)) continue;
      r.rewind(item);
    }
    Value v = r.readValue();
    if (const auto* h = v.record<HistoryPack>(); h && h->studentId == cardId) {
      out.push_back(std::move(v).takeRecord<HistoryPack>());
    }
  }
}

}  // namespace

std::vector<HistoryPack> savedEntriesOfStudent(const store::Box& allhistory,
                                               std::string_view cardId,
                                               std::vector<std::size_t>* dayStarts) {
  std::vector<HistoryPack> out;
  auto noteDay = [&](std::size_t before) {
    if (dayStarts && out.size() > before) dayStarts->push_back(before);
  };
  if (allhistory.holding() == store::Box::Holding::Decoded) {
    for (const auto& [key, entry] : allhistory.entries()) {
      if (!entry.value.isList()) continue;
      const std::size_t before = out.size();
      for (const Value& item : entry.value.asList()) keepIfOfStudent(item, cardId, out);
      noteDay(before);
    }
    return out;
  }
  allhistory.forEachEncoded([&](const store::Key&, std::span<const std::uint8_t> bytes) {
    const std::size_t before = out.size();
    collectFromBytes(allhistory.registry(), bytes, cardId, out);
    noteDay(before);
  });
  return out;
}

std::optional<std::vector<HistoryPack>> savedEntriesOfDate(const store::Box& allhistory,
                                                           std::string_view dateKey) {
  const store::Key key{std::string(dateKey)};
  if (!allhistory.containsKey(key)) return std::nullopt;
  Value day = allhistory.get(key);
  std::vector<HistoryPack> out;
  if (!day.isList()) return out;
  out.reserve(day.asList().size());
  for (Value& item : day.list()) {
    if (item.record<HistoryPack>()) out.push_back(std::move(item).takeRecord<HistoryPack>());
  }
  return out;
}

}  // namespace ordavo
