/*
 * Turns staged box changes into checksummed journal records and back, and works out which of them
 * a box file still lacks. encodeJournalRecord() and scanJournal() are the two halves of one layout
 * and must change together: a head, then for each section its box name, its offset in the newer
 * layout and its frames, then a checksum. standingOf() regroups the scanned sections by box and
 * hands each box's list to a planner; planSections() compares such a list with the box file's
 * bytes. No state is kept between calls, and file bytes come in only through arguments and
 * callbacks.
 */
#include "store/journal_record.h"

#include <algorithm>
#include <map>
#include <set>

#include "store/codec.h"
#include "store/error.h"
#include "store/frame_reader.h"

namespace ordavo::store {

namespace {

constexpr std::uint32_t kRecordMagic = 0x324A524F;       // "ORJ2": sections carry their offset
constexpr std::uint32_t kOlderRecordMagic = 0x314A524F;  // "ORJ1"
constexpr std::size_t kRecordHead = 12;                  // length, magic, section count
// Fits the two-byte name length of a section, so the cast in encodeJournalRecord() cuts nothing
// off.
constexpr std::size_t kMaxBoxName = 255;

void putUint32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

void putUint16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v));
  out.push_back(static_cast<char>(v >> 8));
}

void putUint64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// Checked on writing and again on scanning, so a record naming anything but a single path
// component is neither written nor accepted.
bool validBoxName(const std::string& name) {
  if (name.empty() || name.size() > kMaxBoxName || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '/' || c == '\0') return false;
  }
  return true;
}

}  // namespace

// Equals `size` only when the bytes are whole sound frames to the very end, which is how
// scanJournal() uses it.
std::size_t soundFramesLength(const std::uint8_t* p, std::size_t size) {
  return static_cast<std::size_t>(FrameReader(p, size).read([](const RawFrame&) {}).validLength);
}

// Appends to `out`; each throw leaves `out` at the length it came with. One magic covers the whole
// record, so sections with and without an offset cannot be mixed.
void encodeJournalRecord(const std::vector<JournalRecord::Section>& sections, std::string& out) {
  const bool placed = !sections.empty() && sections.front().at.has_value();
  for (const auto& s : sections) {
    if (s.at.has_value() != placed) throw StoreError("A journal record's sections must all carry their offset, or none.");
  }
  const std::size_t start = out.size();
  putUint32(out, 0);  // length, patched below
  putUint32(out, placed ? kRecordMagic : kOlderRecordMagic);
  putUint32(out, static_cast<std::uint32_t>(sections.size()));
  for (const auto& s : sections) {
    if (!validBoxName(s.box)) {
      out.resize(start);
      throw StoreError("Invalid box name: " + s.box);
    }
    if (s.frames.size() > 0xFFFFFFF0u) {
      out.resize(start);
      throw StoreError("Too much to store in one action.");
    }
    putUint16(out, static_cast<std::uint16_t>(s.box.size()));
    out += s.box;
    if (placed) putUint64(out, *s.at);
    putUint32(out, static_cast<std::uint32_t>(s.frames.size()));
    out += s.frames;
  }
  // Counts the whole record, its own four bytes and the checksum included: one placed section of
  // box "a" with 20 bytes of frames gives 12 + 2 + 1 + 8 + 4 + 20 + 4 = 51.
  const std::size_t length = out.size() - start + 4;
  if (length > 0xFFFFFFFFu) {
    out.resize(start);
    throw StoreError("Too much to store in one action.");
  }
  // Patched before the checksum is taken, so that the checksum covers the real length.
  for (int i = 0; i < 4; ++i) out[start + i] = static_cast<char>(length >> (8 * i));
  putUint32(out, crc32Of(reinterpret_cast<const std::uint8_t*>(out.data()) + start, length - 4));
}

// Stops at the first record that fails a check, even if sound ones follow: validLength is then
// where that record starts, and any bytes left over make the scan damaged.
JournalScan scanJournal(const std::uint8_t* data, std::size_t size) {
  JournalScan result;
  std::size_t at = 0;
  while (size - at >= kRecordHead + 4) {
    const std::uint8_t* p = data + at;
    const std::uint32_t length = uint32At(p);
    if (length < kRecordHead + 4 || length > size - at) break;
    const std::uint32_t magic = uint32At(p + 4);
    if (magic != kRecordMagic && magic != kOlderRecordMagic) break;
    const bool placed = magic == kRecordMagic;
    if (crc32Of(p, length - 4) != uint32At(p + length - 4)) break;
    const std::uint32_t count = uint32At(p + 8);
    JournalRecord record;
    std::size_t q = kRecordHead;
    const std::size_t bodyEnd = length - 4;
    bool sound = true;
    for (std::uint32_t i = 0; i < count && sound; ++i) {
      // q never passes bodyEnd, so these unsigned subtractions cannot wrap; each length is checked
      // against what is left before it is used.
      if (bodyEnd - q < 2) {
        sound = false;
        break;
      }
      const std::size_t nameLength = std::size_t(p[q]) | std::size_t(p[q + 1]) << 8;
      q += 2;
      const std::size_t fixed = (placed ? 8 : 0) + 4;
      if (bodyEnd - q < nameLength + fixed) {
        sound = false;
        break;
      }
      JournalRecord::Section s;
      s.box.assign(reinterpret_cast<const char*>(p + q), nameLength);
      q += nameLength;
      if (placed) {
        s.at = uint64At(p + q);
        q += 8;
      }
      const std::uint32_t framesLength = uint32At(p + q);
      q += 4;
      if (bodyEnd - q < framesLength || !validBoxName(s.box) ||
          soundFramesLength(p + q, framesLength) != framesLength) {
        sound = false;
        break;
      }
      s.frames.assign(reinterpret_cast<const char*>(p + q), framesLength);
      q += framesLength;
      record.sections.push_back(std::move(s));
    }
    // Bytes left between the last section and the checksum also make the record unsound.
    if (!sound || q != bodyEnd) break;
    result.records.push_back(std::move(record));
    at += length;
  }
  result.validLength = at;
  result.damaged = at < size;
  return result;
}

// Walks one box's sections in journal order, matching each with the file as it would stand after
// the sections before it. With 100 sound bytes, a 50-byte section at 80 overlaps by 20: if those
// match, the other 30 are planned and the end moves to 130. A section starting past the end, or
// differing in the overlap, is Changed, and so is every later one.
SectionPlan planSections(std::uint64_t soundLength,
                         const std::function<std::string(std::uint64_t at, std::size_t size)>& read,
                         const std::vector<const JournalRecord::Section*>& sections) {
  SectionPlan plan;
  plan.from = soundLength;
  // The file as it will be: its sound bytes, then what the plan adds.
  const auto bytesAt = [&](std::uint64_t at, std::size_t size) {
    std::string out;
    if (at < soundLength) {
      const auto fromFile = static_cast<std::size_t>(std::min<std::uint64_t>(size, soundLength - at));
      out = read(at, fromFile);
      // A short read gives an empty string, which cannot match the overlap, so the section counts
      // as Changed.
      if (out.size() != fromFile) return std::string();
    }
    if (out.size() < size) {
      // 0 when the first part came from the file, else the distance of `at` past the sound bytes.
      const std::uint64_t inPlan = at + out.size() - soundLength;
      out.append(plan.bytes, static_cast<std::size_t>(inPlan), size - out.size());
    }
    return out;
  };
  for (const JournalRecord::Section* s : sections) {
    if (plan.changed) {
      plan.states.push_back(SectionState::Changed);
      continue;
    }
    const std::uint64_t end = soundLength + plan.bytes.size();
    // Without an offset there is nothing to compare, so the frames go at the end reached so far.
    if (!s->at) {
      plan.bytes += s->frames;
      plan.states.push_back(SectionState::Missing);
      continue;
    }
    const std::uint64_t at = *s->at;
    const std::uint64_t size = s->frames.size();
    const std::size_t overlap = at > end ? 0 : static_cast<std::size_t>(std::min(end, at + size) - at);
    if (at > end || bytesAt(at, overlap) != std::string_view(s->frames).substr(0, overlap)) {
      plan.changed = true;
      plan.states.push_back(SectionState::Changed);
      continue;
    }
    if (overlap < size) {
      plan.bytes.append(s->frames, overlap, std::string::npos);
      plan.states.push_back(SectionState::Missing);
    } else {
      plan.states.push_back(SectionState::Held);
    }
  }
  return plan;
}

SectionPlan planSections(const std::string& boxFile,
                         const std::vector<const JournalRecord::Section*>& sections) {
  // Bytes after the last sound frame count as absent, so a section may be planned over a damaged
  // tail.
  const std::size_t sound =
      soundFramesLength(reinterpret_cast<const std::uint8_t*>(boxFile.data()), boxFile.size());
  return planSections(
      sound, [&](std::uint64_t at, std::size_t size) { return boxFile.substr(at, size); }, sections);
}

// Calls the planner once per box, in name order, with all its sections together, since each
// section's place depends on those before it. A record counts once, by its worst section: Held in
// one box and Missing in another makes it Missing, and only the second box is listed.
JournalStanding standingOf(const JournalScan& scan, const SectionPlanner& plan) {
  // Each box's sections in journal order, with the record each belongs to.
  std::map<std::string, std::vector<std::pair<std::size_t, const JournalRecord::Section*>>> perBox;
  for (std::size_t r = 0; r < scan.records.size(); ++r) {
    for (const auto& s : scan.records[r].sections) perBox[s.box].emplace_back(r, &s);
  }
  std::vector<SectionState> worst(scan.records.size(), SectionState::Held);
  std::set<std::string> missing, changed;
  for (const auto& [box, list] : perBox) {
    std::vector<const JournalRecord::Section*> sections;
    for (const auto& [r, s] : list) sections.push_back(s);
    const SectionPlan p = plan(box, sections);
    for (std::size_t i = 0; i < list.size() && i < p.states.size(); ++i) {
      SectionState& w = worst[list[i].first];
      if (p.states[i] == SectionState::Changed) {
        w = SectionState::Changed;
        changed.insert(box);
      } else if (p.states[i] == SectionState::Missing) {
        // Keeps a Changed that another box already gave this record.
        if (w == SectionState::Held) w = SectionState::Missing;
        missing.insert(box);
      }
    }
  }
  JournalStanding out;
  for (SectionState w : worst) {
    if (w == SectionState::Held) ++out.held;
    if (w == SectionState::Missing) ++out.missing;
    if (w == SectionState::Changed) ++out.changed;
  }
  out.missingBoxes.assign(missing.begin(), missing.end());
  out.changedBoxes.assign(changed.begin(), changed.end());
  return out;
}

}  // namespace ordavo::store
