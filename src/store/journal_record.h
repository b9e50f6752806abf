// The journal's records on disk, and how a record's sections are put into
// box files that may already hold them.
//
// A record: length (4 bytes, of the whole record), magic, section count,
// then per section the box name's length (2), the name, the box file's
// length before the section's frames were appended (8; records written
// before that was kept have no such field and another magic), the frames'
// length (4) and the frames; last the CRC-32 of everything before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ordavo::store {

// One record as read back: per box, the frames to append to its file.
struct JournalRecord {
  struct Section {
    std::string box;     // the box's name
    std::string frames;  // whole box frames, as the box file holds them
    // Where in the box file the frames go: its length before they were
    // appended. Empty in records of the older layout, which are appended
    // wherever the file ends.
    std::optional<std::uint64_t> at;
  };
  std::vector<Section> sections;
};

struct JournalScan {
  std::vector<JournalRecord> records;  // whole, sound records, oldest first
  std::uint64_t validLength = 0;       // bytes of them from the start
  bool damaged = false;                // something follows that is no whole record
};

// Reads the records of a journal's bytes, stopping at the first that is cut
// short, has an impossible length, fails its checksum or does not hold
// whole box frames. Never throws on bad bytes.
JournalScan scanJournal(const std::uint8_t* data, std::size_t size);

// Appends one record holding `sections` to `out`: in the layout with
// offsets when every section has one, in the older layout when none has.
void encodeJournalRecord(const std::vector<JournalRecord::Section>& sections, std::string& out);

// How one section stands against its box file.
enum class SectionState {
  Held,     // the file holds its frames where they belong
  Missing,  // the file ends where they begin (or holds a first part of them): they are added
  Changed,  // the file holds something else there: it was changed since, and they are not added
};

// What putting a box's sections (in journal order) into its file does.
struct SectionPlan {
  std::uint64_t from = 0;  // where `bytes` are written: the file's sound end
  std::string bytes;       // what is written there
  std::vector<SectionState> states;  // per section
  bool changed = false;    // some section was Changed (and every one after it)
};

// Plans the sections of one box against its file, of which `soundLength`
// bytes are whole frames; `read(at, size)` returns those bytes of the file.
// A section is added only when the file ends where it begins, or ends inside
// it holding its first bytes (a write cut short); one the file holds already
// is skipped; and once one does not fit, none after it is added, so stale
// frames never overwrite what was written since.
SectionPlan planSections(std::uint64_t soundLength,
                         const std::function<std::string(std::uint64_t at, std::size_t size)>& read,
                         const std::vector<const JournalRecord::Section*>& sections);

// The length of the run of whole frames with sound checksums that `data`
// begins with.
std::size_t soundFramesLength(const std::uint8_t* data, std::size_t size);

// The same against a box file's bytes held in memory ("" for a missing file).
SectionPlan planSections(const std::string& boxFile,
                         const std::vector<const JournalRecord::Section*>& sections);

// How a journal's records stand against the box files.
struct JournalStanding {
  std::size_t held = 0;     // records every box file already holds
  std::size_t missing = 0;  // records some box file does not hold yet
  std::size_t changed = 0;  // records some box file was changed against since
  std::vector<std::string> missingBoxes;  // sorted
  std::vector<std::string> changedBoxes;  // sorted
};
// Gathers each box's sections in journal order and hands them to `plan`
// (once per box), then sums the plans up per record.
using SectionPlanner = std::function<SectionPlan(
    const std::string& box, const std::vector<const JournalRecord::Section*>& sections)>;
JournalStanding standingOf(const JournalScan& scan, const SectionPlanner& plan);

}  // namespace ordavo::store
