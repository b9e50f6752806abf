/*
 * Reads, reports on, copies and restores the folders of box files a store keeps. The run function
 * parses the arguments and hands over to one function per command, which writes its report to out
 * and its complaints to err and returns the exit status. Dump and check load a file whole, replay
 * its frames in order into a map of live keys and print from that, taking no lock; backup locks
 * the data folder, and it and restore leave the copying to the store library. A file that cannot
 * be read raises ToolError and one that cannot be decoded raises StoreError, and the commands turn
 * both into messages.
 */
#include "boxtool.h"

#include <ctime>

#include "store/backup/backup.h"
#include "store/file.h"
#include "store/file_names.h"
#include "store/hint.h"
#include "store/scrub.h"
#include "store/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>

#include "adapters/adapters.h"
#include "json.h"
#include "store/error.h"

namespace ordavo::boxtool {

namespace fs = std::filesystem;
using store::StoreError;

namespace {

using store::file::Fd;

// restore's word that a folder without the backup marker is to be restored.
constexpr const char* kWithoutMarker = "--without-marker";
constexpr const char* kBackupsOption = "--backups";

// Takes the error number by value, so the caller's errno is captured before the string building in
// here can change it.
std::string cannotRead(const std::string& path, int error) {
  return "cannot read " + path + ": " + std::strerror(error);
}

}  // namespace

// Built on the first call and shared for the rest of the run. readBox recognises this registry by
// its address, so it has to be handed on by reference; a copy would decode alike but miss the
// typed pass there.
const store::TypeRegistry& rawRegistry() {
  static const store::TypeRegistry registry = [] {
    store::TypeRegistry r;
    registerRawRecordAdapters(r);
    return r;
  }();
  return registry;
}

// Loads a whole file into memory. Failures of opening, inspecting or reading come out as
// ToolError, which is how checkFolder tells an unreadable file from one whose bytes do not decode.
std::string readFileBytes(const std::string& path) {
  // Read-only and without a lock: the desk may have the box open meanwhile,
  // and reading must never disturb it.
  Fd fd = store::file::open(path, O_RDONLY);
  if (!fd.valid()) throw ToolError(cannotRead(path, errno));
  struct stat st;
  if (store::file::system().stat(fd.get(), st) != 0) throw ToolError(cannotRead(path, errno));
  // Opening a folder read-only succeeds on POSIX systems, so the open above does not catch this
  // case and the file type has to be asked for.
  if (S_ISDIR(st.st_mode)) throw ToolError("cannot read " + path + ": it is a folder, not a box file");
  // Devices, pipes and sockets are turned away before the read, since reading to the end may never
  // finish on them.
  if (!S_ISREG(st.st_mode)) throw ToolError("cannot read " + path + ": not a regular file");
  try {
    return store::file::readFully(fd.get(), path);  // to its end, should it have grown
  } catch (const StoreError&) {
    throw ToolError(cannotRead(path, errno));
  }
}

namespace {
// The registry the desk program opens boxes with: it refuses records whose
// fields do not make their type, which raw records would let through.
const store::TypeRegistry& typedRegistry() {
  // The same build-once pattern as rawRegistry, with the typed adapters. It serves the first pass
  // of readBox as well as the checks behind backup, restore and segment reading.
  static const store::TypeRegistry registry = [] {
    store::TypeRegistry r;
    registerRecordAdapters(r);
    return r;
  }();
  return registry;
}
}  // namespace

// Replays a box file's frames in order, so that a later frame for a key overrides an earlier one.
// Damage is noted in box.scan and what was read is still returned; a frame that cannot be decoded
// throws StoreError instead, with its byte offset. The bytes are only viewed and must outlive the
// call.
BoxContents readBox(const store::TypeRegistry& registry, std::string_view bytes, const std::string& file) {
  BoxContents box;
  box.size = bytes.size();
  // Moves to the end of each frame once that frame is delivered, so when decoding throws it still
  // points at the frame that failed. With frames at 0 to 40 and 40 to 100 delivered, a failure in
  // the third is reported at offset 100.
  std::uint64_t next = 0;  // where the frame being decoded starts
  try {
    // Raw records let through fields that do not make their type, so a raw read is preceded by a
    // typed scan over the same bytes. That scan keeps no values: it is run for the exception it
    // throws on a record the desk program would refuse.
    if (&registry == &rawRegistry()) {
      store::scanFrames(typedRegistry(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                        bytes.size(),
                        [&](store::ScannedFrame&& f) { next = f.offset + f.length; });
      // The second scan starts from the first frame again; without the reset, a failure on its
      // first frame would be reported at the offset where the typed scan ended.
      next = 0;
    }
    box.scan = store::scanFrames(
        registry, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
        [&](store::ScannedFrame&& f) {
          // Taken before the key and value are moved out of the frame below.
          next = f.offset + f.length;
          if (!f.value) {
            // A frame without a value is a deletion. Put a, put b, delete a leaves b alone in the
            // map; erasing a key that is not there does nothing.
            box.live.erase(f.key);
          } else {
            box.live.insert_or_assign(std::move(f.key), std::move(*f.value));
          }
        },
        file);
  } catch (const StoreError& e) {
    // Thrown again as StoreError, so callers need one handler for decoding failures and get the
    // offset along with the cause.
    throw StoreError("the frame at byte offset " + std::to_string(next) +
                     " cannot be decoded: " + e.what());
  }
  return box;
}

namespace {

// A journal's records, one line per change, in the order they apply.
int dumpJournal(const std::string& path, const std::string& bytes, std::ostream& out,
                std::ostream& err) {
  // A cut-off tail is reported through scan.damaged, so the whole records before it can still be
  // printed.
  const store::JournalScan scan =
      store::scanJournal(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  try {
    for (std::size_t n = 0; n < scan.records.size(); ++n) {
      for (const auto& section : scan.records[n].sections) {
        store::scanFrames(rawRegistry(), reinterpret_cast<const std::uint8_t*>(section.frames.data()),
                          section.frames.size(), [&](store::ScannedFrame&& f) {
                            // Records are numbered from 1. A deletion is printed with the value
                            // null, unlike in a box dump, where deleted keys do not appear at all.
                            out << "{\"record\": " << n + 1 << ", \"box\": " << jsonString(section.box)
                                << ", \"key\": " << jsonKey(f.key) << ", \"value\": "
                                << (f.value ? jsonValue(*f.value) : "null") << "}\n";
                          });
      }
    }
  } catch (const StoreError& e) {
    // Lines already written for earlier changes stay in the output; the failure shows in this
    // message and in the exit status.
    err << "ordavo-box: " << path << ": " << e.what() << '\n';
    return kExitFailure;
  }
  out.flush();
  // With 500 bytes of which 460 form whole records, this reports 40 bytes from byte offset 460.
  // Like a damaged box in dumpFile, it does not change the exit status.
  if (scan.damaged) {
    err << "ordavo-box: " << path << " ends in " << bytes.size() - scan.validLength
        << " bytes from byte offset " << scan.validLength
        << " that are no whole record (an action cut short; opening the folder drops them)\n";
  }
  // Tested after the flush, so that a write that failed late, on a full disk for instance, is
  // noticed.
  return out ? kExitOk : kExitFailure;
}

}  // namespace

// The file name alone decides how the bytes are read: a journal copied under another name is taken
// for a box file.
int dumpFile(const std::string& path, std::ostream& out, std::ostream& err) {
  if (fs::path(path).filename() == store::kJournalFileName) {
    try {
      return dumpJournal(path, readFileBytes(path), out, err);
    } catch (const ToolError& e) {
      err << "ordavo-box: " << e.what() << '\n';
      return kExitFailure;
    }
  }
  // The file is read and decoded to the end before the first line is printed, so one that fails to
  // decode leaves standard output empty.
  BoxContents box;
  try {
    box = readBox(rawRegistry(), readFileBytes(path), path);
  } catch (const ToolError& e) {
    err << "ordavo-box: " << e.what() << '\n';
    return kExitFailure;
  } catch (const StoreError& e) {
    err << "ordavo-box: " << path << ": " << e.what() << '\n';
    return kExitFailure;
  }

  for (const auto& [key, value] : box.live) {
    out << "{\"key\": " << jsonKey(key) << ", \"value\": " << jsonValue(value) << "}\n";
  }
  out.flush();
  // Damage goes to err, keeping the JSON lines on out fit for another program, and the exit status
  // stays that of success. The message reads scan.drop untested, so it counts on drop being set
  // whenever damaged is.
  if (box.scan.damaged) {
    err << "ordavo-box: " << path << " is damaged from byte offset " << box.scan.validLength
        << " of " << box.size << "; shown is what opening the box would keep ("
        << box.scan.frames << " sound frames before the damage): " << box.scan.drop->describe() << '\n';
  }
  if (!out) {
    err << "ordavo-box: could not write the output\n";
    return kExitFailure;
  }
  return kExitOk;
}

namespace {

// What checkFolder learned about one box file. The size is set as soon as the bytes are read, so
// an undecodable file still shows its length, while an unreadable one has neither size nor box.
struct Row {
  std::string name;
  std::optional<std::uint64_t> size;
  std::optional<BoxContents> box;  // empty when unreadable or undecodable
  std::string problem;             // why `box` is empty
};

// Right-aligns numbers in the table: "48" at width 5 gets three spaces in front. Text already as
// wide as the column comes back whole, never cut.
std::string padLeft(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string padRight(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

}  // namespace

// Takes no lock, so the report describes the files as they were when each was read. A backup in
// segments gets its own short report; otherwise the steps run in order: list, decode, table,
// damage, hints, left-over compactions, journal, totals.
int checkFolder(const std::string& dir, std::ostream& out, std::ostream& err, const std::string& backupPlace) {
  std::error_code ec;
  // The error_code form keeps a missing path from throwing; it gives a status that counts as not
  // existing.
  const fs::file_status status = fs::status(dir, ec);
  if (!fs::exists(status)) {
    err << "ordavo-box: no such data folder: " << dir << '\n';
    return kExitFailure;
  }
  if (!fs::is_directory(status)) {
    err << "ordavo-box: " << dir << " is not a folder\n";
    return kExitFailure;
  }

  // A backup kept in segments: every segment its marker names is read whole.
  if (fs::exists(fs::path(dir) / store::kBackupMarker) && store::boxFileNames(dir).empty()) {
    // A marked folder that does hold box files skips this branch and is checked file by file like
    // a data folder.
    try {
      const std::vector<std::string> boxes = store::backupBoxNames(dir);
      const std::vector<std::string> problems = store::checkBackup(dir, typedRegistry());
      out << "Backup: " << dir << " (" << boxes.size() << (boxes.size() == 1 ? " box" : " boxes")
          << " in segments)\n";
      for (const std::string& p : problems) out << "Damaged segment: " << p << '\n';
      out << (problems.empty() ? "every segment checks\n"
                               : std::to_string(problems.size()) + (problems.size() == 1 ? " segment" : " segments") +
                                     " damaged or missing\n");
      return problems.empty() ? kExitOk : kExitFailure;
    } catch (const std::exception& e) {
      err << "ordavo-box: " << e.what() << '\n';
      return kExitFailure;
    }
  }

  std::vector<std::string> boxFiles;
  std::set<std::string> compactFiles;
  fs::directory_iterator it(dir, ec);
  // When a step fails, the iterator becomes the end iterator and ec is set. The loop therefore
  // stops the same way for a finished and a failed listing, and the test of ec after it tells them
  // apart.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    // Kept apart from ec, so that an entry whose type cannot be found out is skipped without
    // ending the whole listing.
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    std::string name = it->path().filename().string();
    if (store::names::isBoxFileName(name)) boxFiles.push_back(std::move(name));
    else if (store::names::isCompactionFileName(name)) compactFiles.insert(std::move(name));
  }
  if (ec) {
    err << "ordavo-box: cannot list " << dir << ": " << ec.message() << '\n';
    return kExitFailure;
  }
  if (boxFiles.empty()) {
    err << "ordavo-box: " << dir << " is not a data folder: it holds no *" << store::names::kBoxExtension
        << " box files\n";
    return kExitFailure;
  }
  // Directory order is unspecified, so sorting makes the report repeatable. The binary search for
  // left-over compaction files further down also depends on it.
  std::sort(boxFiles.begin(), boxFiles.end());

  std::vector<Row> rows;
  int damaged = 0;
  int failed = 0;
  for (const std::string& name : boxFiles) {
    Row row{name, std::nullopt, std::nullopt, {}};
    try {
      // Each file has its own try block: one that fails gets a row with the reason, and the files
      // after it are still checked.
      std::string bytes = readFileBytes((fs::path(dir) / name).string());
      row.size = bytes.size();
      row.box = readBox(rawRegistry(), bytes, name);
      if (row.box->scan.damaged) ++damaged;
    } catch (const ToolError& e) {
      row.problem = std::string("unreadable: ") + e.what();
      ++failed;
    } catch (const StoreError& e) {
      row.problem = std::string("undecodable: ") + e.what();
      ++failed;
    }
    rows.push_back(std::move(row));
  }

  const std::vector<std::string> header = {"BOX FILE", "LIVE KEYS", "FRAMES", "OBSOLETE",
                                           "BYTES", "STATE"};
  std::vector<std::vector<std::string>> cells;
  for (const Row& row : rows) {
    // Columns that could not be filled keep the dash, so an unreadable file shows dashes
    // everywhere but in its name and state.
    std::vector<std::string> c(6, "-");
    c[0] = row.name;
    if (row.size) c[4] = std::to_string(*row.size);
    if (row.box) {
      const BoxContents& b = *row.box;
      c[1] = std::to_string(b.live.size());
      c[2] = std::to_string(b.scan.frames);
      // Counts the frames that a compaction could do without, deletions included. Put a, put b,
      // put a, delete b, put c is 5 frames with a and c live, so 3 are obsolete.
      c[3] = std::to_string(b.scan.frames - b.live.size());
      c[5] = b.scan.damaged ? "damaged from byte " + std::to_string(b.scan.validLength) : "ok";
    } else {
      c[5] = row.problem;
    }
    cells.push_back(std::move(c));
  }
  // Each column is as wide as its longest cell or its heading, whichever is longer: FRAMES takes
  // 6, and a count of 1234567 widens it to 7.
  std::vector<std::size_t> width(header.size());
  for (std::size_t i = 0; i < header.size(); ++i) {
    width[i] = header[i].size();
    for (const auto& c : cells) width[i] = std::max(width[i], c[i].size());
  }
  const auto printLine = [&](const std::vector<std::string>& c) {
    out << padRight(c[0], width[0]);
    // Stops before the last column, which is printed unpadded because a reason can be long and
    // nothing follows it.
    for (std::size_t i = 1; i < 5; ++i) out << "  " << padLeft(c[i], width[i]);
    out << "  " << c[5] << '\n';
  };
  out << "Data folder: " << dir << '\n';
  printLine(header);
  for (const auto& c : cells) printLine(c);

  // What opening each damaged box cuts off, where and why.
  for (const Row& row : rows) {
    if (row.box && row.box->scan.drop) out << "Damage: " << row.box->scan.drop->describe() << '\n';
  }

  // Each box's hint: what it says was synced, checked against the file,
  // and every frame it covers checked (the scrub's walk).
  for (const Row& row : rows) {
    const std::string path = (fs::path(dir) / row.name).string();
    const std::string box = store::names::boxNameOf(row.name);
    try {
      // The file is opened afresh for this walk, so its size and identity are taken from this
      // descriptor and not from the bytes read for the table.
      store::file::Fd fd = store::file::openOrThrow(path, O_RDONLY);
      struct stat st;
      if (::fstat(fd.get(), &st) != 0) continue;
      const store::HintCheck hint =
          store::checkHint(store::names::hintFile(dir, box), fd.get(), static_cast<std::uint64_t>(st.st_size), path);
      // A box without a hint has no recorded synced point to compare with, so nothing is printed
      // for it.
      if (hint.state == store::HintState::Absent) continue;
      if (hint.state == store::HintState::Shorter) {
        const auto size = static_cast<std::uint64_t>(st.st_size);
        // The missing stretch is passed on as one range starting at the end of the file: with 4096
        // bytes covered and 4000 present, that is offset 4000 and 96 bytes.
        out << "Damage below the synced point: " << row.name << " holds " << st.st_size << " of the "
            << hint.hint->covered << " bytes its hint says were synced"
            << store::whereStillWhole(backupPlace, {row.name, static_cast<std::uint64_t>(st.st_dev),
                                             static_cast<std::uint64_t>(st.st_ino), size, hint.hint->covered - size, {}})
            << '\n';
        // A file whose scan already found damage was counted with the table, so it is not counted
        // again here.
        if (!(row.box && row.box->scan.damaged)) ++damaged;
        continue;
      }
      if (hint.state != store::HintState::Usable) {
        // An ignored hint is a remark and not damage: neither count changes, and the covered
        // frames are not walked.
        out << "Hint of " << row.name << " ignored (" << store::hintStateText(hint.state)
            << "): opening reads the whole file\n";
        continue;
      }
      const store::Hint& h = *hint.hint;
      // The plan carries what the hint recorded, its device, inode, length, frame count and
      // digest, so the scrub measures the file against the hint and not against what was just
      // read.
      store::Box::ScrubPlan plan{box, path, h.device, h.inode, h.covered, h.frames, h.digest, {}};
      for (const auto& e : h.keys) plan.keys.emplace(e.offset, e.key);
      const auto found = store::scrubAll({plan});
      for (const auto& f : found) {
        out << "Damage below the synced point: " << f.describe()
            << store::whereStillWhole(backupPlace, {row.name, static_cast<std::uint64_t>(st.st_dev),
                                             static_cast<std::uint64_t>(st.st_ino), f.offset, f.bytes, f.key})
            << '\n';
      }
      // Adds one per file however many frames were found bad, since the totals count files.
      if (!found.empty() && !(row.box && row.box->scan.damaged)) ++damaged;
    } catch (const StoreError& e) {
      out << "Hint of " << row.name << " not checked: " << e.what() << '\n';
    }
  }

  // A compaction file is removed or renamed into place when its box opens;
  // one lying here means a compaction was cut short.
  for (const std::string& name : compactFiles) {
    std::string boxName = store::names::boxFileOfCompaction(name);
    // Whether the finished box file is present decides the outcome named below: with it, the
    // compaction file is thrown away; without it, the box is restored from that file.
    bool hasBox = std::binary_search(boxFiles.begin(), boxFiles.end(), boxName);
    out << "Left-over compaction file: " << name
        << (hasBox ? " (opening the box discards it)"
                   : " (no " + boxName + "; opening the box restores it from this file)")
        << '\n';
  }

  // What a program that stopped left in the journal: the boxes above do not
  // hold it yet; opening the folder (or a backup or restore) applies it.
  const fs::path journal = store::names::journalFile(dir);
  if (fs::exists(journal, ec)) {
    try {
      const std::string bytes = readFileBytes(journal.string());
      const store::JournalScan scan =
          store::scanJournal(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      // Each record against the box files as they are: opening the folder
      // adds only what they lack.
      const store::JournalStanding standing = store::standingOf(
          scan, [&](const std::string& box, const std::vector<const store::JournalRecord::Section*>& sections) {
            std::string file;
            try {
              file = readFileBytes(store::names::boxFile(dir, box));
            } catch (const ToolError&) {
              // a missing box file holds nothing yet
            }
            return store::planSections(file, sections);
          });
      const auto names = [](const std::vector<std::string>& boxes) {
        // This string hides the output stream of the same name inside the lambda. Two boxes a and
        // b come out as "a, b".
        std::string out;
        for (const auto& b : boxes) out += (out.empty() ? "" : ", ") + b;
        return out;
      };
      const auto actions = [](std::size_t n) { return std::to_string(n) + (n == 1 ? " action" : " actions"); };
      // Actions are sorted into missing, held and changed, and each group that is not empty gets
      // its own line, since opening the folder treats them differently.
      if (standing.missing > 0) {
        out << "Journal: " << actions(standing.missing) << " not yet in the box files ("
            << names(standing.missingBoxes) << "); opening the folder applies "
            << (standing.missing == 1 ? "it" : "them") << "\n";
      }
      if (standing.held > 0) {
        out << "Journal: " << actions(standing.held)
            << " already in the box files; opening the folder lets "
            << (standing.held == 1 ? "it" : "them") << " go\n";
      }
      if (standing.changed > 0) {
        out << "Journal: " << actions(standing.changed) << " for box files changed since ("
            << names(standing.changedBoxes)
            << "); opening the folder leaves those files as they are and keeps the journal aside\n";
      }
      // The valid length splits the journal: records before it were weighed above, and the bytes
      // after it are merely counted.
      if (scan.damaged) {
        out << "Journal: " << bytes.size() - scan.validLength << " bytes from byte offset "
            << scan.validLength
            << " are no whole record (an action cut short by a stop; it was not stored)\n";
      }
    } catch (const ToolError& e) {
      out << "Journal: unreadable: " << e.what() << '\n';
      ++failed;
    }
  }

  out << rows.size() << (rows.size() == 1 ? " box file" : " box files") << ": "
      << (rows.size() - static_cast<std::size_t>(damaged + failed)) << " ok, " << damaged
      << " damaged, " << failed << " unreadable or undecodable\n";
  out.flush();
  // Damaged and failed files decide the status. Left-over compaction files, ignored hints and
  // journal actions still to be applied are reported without making the check fail.
  return damaged + failed > 0 ? kExitFailure : kExitOk;
}

int backupFolder(const std::string& dataDir, const std::string& dest, std::ostream& out,
                 std::ostream& err) {
  try {
    // Held until the try block is left, so the copy and its checking run under one lock. If the
    // lock cannot be had, the exception lands in the handler below and nothing has been copied.
    store::FolderLock lock(dataDir, store::boxFileNames(dataDir));
    const store::BackupResult r = store::copyBoxes(dataDir, dest, typedRegistry());
    out << "Backed up " << r.files << " box files (" << r.bytes << " bytes) to " << r.folder
        << "; the copy checks.\n";
    return kExitOk;
  } catch (const std::exception& e) {
    err << "ordavo-box: " << e.what() << '\n';
    return kExitFailure;
  }
}

// The stamp is handed in by the caller, which keeps the clock out of this function. The store does
// the work; what follows only words the result.
int restoreFolder(const std::string& backupDir, const std::string& dataDir, const std::string& stamp,
                  store::RestoreFrom from, std::ostream& out, std::ostream& err) {
  try {
    const store::RestoreResult r = store::restoreBackup(backupDir, dataDir, stamp, typedRegistry(), from);
    out << "Restored " << dataDir << " from " << backupDir << ".\n";
    if (r.journalActions > 0) {
      out << "Applied " << r.journalActions << (r.journalActions == 1 ? " action" : " actions")
          << " of its journal (" << store::kJournalFileName << ") to the restored boxes; " << backupDir
          << " itself is unchanged.\n";
    }
    if (!r.aside.empty()) out << "The files it replaced are in " << r.aside << ".\n";
    out << "The restored outbox is held (" << store::kOutboxHeldMarker
        << "): the desk chooses in Waiting Messages to send or discard what it holds.\n";
    // Stands ahead of the general handler so that this one failure gets the advice about the
    // option for folders without a marker.
    return kExitOk;
  } catch (const store::NotABackup& e) {
    err << "ordavo-box: " << e.what() << " To restore it all the same (a copy taken by hand), add "
        << kWithoutMarker << "; it is then checked as a backup is.\n";
    return kExitFailure;
  } catch (const std::exception& e) {
    err << "ordavo-box: " << e.what() << '\n';
    return kExitFailure;
  }
}

// File extensions, the journal's name and the marker names come from the store's constants, so the
// text follows them. The exit statuses and option names are written out by hand and have to be
// kept in step with the code.
std::string usage() {
  namespace names = store::names;
  const std::string box = "*" + std::string(names::kBoxExtension);
  const std::string compaction = "*" + std::string(names::kCompactionExtension);
  const std::string journal = names::kJournal;
  return "Usage:\n"
         "  ordavo-box dump FILE                 print every live key of a box file as JSON, one per line\n"
         "  ordavo-box check DIR                 report on every box file (" + box + ") of a data folder,\n"
         "                                       or read every segment of a day's backup\n"
         "  ordavo-box check DIR --backups PLACE the same, naming for each frame damaged below the\n"
         "                                       synced point the newest backup in PLACE still holding it\n"
         "  ordavo-box backup DATA_DIR DEST_DIR  copy the box files into DEST_DIR and check the copy\n"
         "  ordavo-box restore [--without-marker] BACKUP_DIR DATA_DIR\n"
         "                                       put a backup back in place\n"
         "  ordavo-box --help                    show this text\n"
         "\n"
         "dump and check change nothing: no lock is taken and a damaged tail is\n"
         "reported, not repaired.\n"
         "\n"
         "backup and restore refuse while the program has the data folder open. backup\n"
         "writes a new folder DEST_DIR (or fills an empty one) and reads the copy back\n"
         "with the box loader and compares it with the boxes. restore takes only a\n"
         "backup (a folder holding the marker " + std::string(names::kBackupMarker) + ") unless --without-marker\n"
         "is given for a copy taken by hand. It copies the backup into the data folder\n"
         "and checks the copy first; a journal (" + journal + ") in BACKUP_DIR holds\n"
         "the last actions of a copied data folder, and they are applied to that copy,\n"
         "BACKUP_DIR itself staying as it was. Then it moves every box file it\n"
         "replaces into a new folder DATA_DIR/" + std::string(names::kReplacedPrefix) + "<date and time>[-N]/ instead of\n"
         "deleting it, and leaves " + std::string(names::kOutboxHeld) + " in DATA_DIR: the restored outbox holds\n"
         "its messages until the desk sends or discards them. It is all or nothing: a\n"
         "restore stopped half-way is finished (or undone) when the data folder is\n"
         "next opened. Both exit with status 1 on failure, leaving the data folder as\n"
         "it was.\n"
         "\n"
         "dump prints {\"key\": K, \"value\": V} in key order, with the values a box\n"
         "would hold after opening. A damaged file is reported on standard error.\n"
         "Exit status: 0 on success (also for a damaged file), 1 when the file cannot\n"
         "be read or a value cannot be decoded.\n"
         "\n"
         "check prints live keys, frames, obsolete frames, size and damage per file,\n"
         "what opening each damaged box cuts off (the file, the offset, the bytes and\n"
         "the reason), any left-over compaction file (" + compaction + "), and the actions\n"
         "the journal (" + journal + ") holds that the box files do not hold yet, and\n"
         "damage below what a box's hint says was synced: a file shorter than that, or\n"
         "a frame there that fails its checksum, with its key (opening keeps every\n"
         "frame after it); with --backups, the newest dated backup in PLACE that still\n"
         "holds that frame whole, or that none does. Exit\n"
         "status: 0 when every file is sound, 1 when one is damaged or undecodable or\n"
         "DIR is no data folder. dump FILE on the journal prints its changes, one per\n"
         "line.\n"
         "\n"
         "backup and restore apply a journal left by a program that stopped before\n"
         "they copy or move anything.\n"
         "\n"
         "Bad arguments give exit status 2.\n";
}

// Works on the arguments after the program name. Anything wrong with them is refused through bad,
// before a command touches a file.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const auto bad = [&](const std::string& message) {
    err << "ordavo-box: " << message << "\nTry 'ordavo-box --help'.\n";
    return kExitUsage;
  };
  // Looks through all arguments first, so help wins over any command or mistake: "restore --help"
  // prints the text and restores nothing.
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      out << usage();
      return kExitOk;
    }
  }
  if (args.empty()) return bad("missing command (dump, check, backup or restore)");
  const std::string& command = args[0];
  if (command == "backup" || command == "restore") {
    const std::string what = command == "backup" ? "DATA_DIR and DEST_DIR" : "BACKUP_DIR and DATA_DIR";
    std::vector<std::string> paths;
    bool withoutMarker = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
      // Accepted anywhere after the command, but for restore alone; given to backup it falls
      // through to the unknown option message.
      if (command == "restore" && args[i] == kWithoutMarker) {
        withoutMarker = true;
      } else if (args[i].size() > 1 && args[i].starts_with("-")) {
        return bad("unknown option '" + args[i] + "' (write ./" + args[i] + " for a path)");
      } else {
        paths.push_back(args[i]);
      }
    }
    if (paths.size() != 2) return bad(command + " needs " + what);
    for (const std::string& p : paths) {
      if (p.empty()) return bad(what + " must not be empty");
    }
    if (command == "backup") return backupFolder(paths[0], paths[1], out, err);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Local time, for a stamp people will read in a folder name. The format gives 17 characters
    // for a four-digit year, which fits the buffer with its terminator.
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    return restoreFolder(paths[0], paths[1], stamp,
                         withoutMarker ? store::RestoreFrom::AnyFolder : store::RestoreFrom::Backup, out, err);
  }
  // Backup and restore have returned by now, so from here on the command is dump or check, and
  // both take a single path.
  if (command != "dump" && command != "check") {
    return bad(command.starts_with("-") ? "unknown option '" + command + "'"
                                        : "unknown command '" + command + "'");
  }
  const std::string what = command == "dump" ? "FILE" : "DIR";
  std::vector<std::string> rest(args.begin() + 1, args.end());
  std::string backupPlace;
  if (command == "check") {
    for (std::size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] != kBackupsOption) continue;
      // The argument after the option is taken as the folder whatever it begins with, so a missing
      // or empty one is caught here.
      if (i + 1 >= rest.size() || rest[i + 1].empty()) return bad(std::string(kBackupsOption) + " needs a backup folder");
      backupPlace = rest[i + 1];
      // Removes the option and its value together, so "DIR --backups PLACE" and "--backups PLACE
      // DIR" both leave DIR alone in the list. The loop ends after the first match; a repeated
      // option stays and fails the count below.
      rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i), rest.begin() + static_cast<std::ptrdiff_t>(i) + 2);
      break;
    }
  }
  if (rest.empty()) return bad(command + " needs " + what);
  if (rest.size() > 1) return bad(command + " takes one " + what + ", got " +
                                  std::to_string(rest.size()) + " arguments");
  const std::string& target = rest[0];
  if (target.empty()) return bad(what + " is empty");
  if (target.size() > 1 && target.starts_with("-")) {
    return bad("unknown option '" + target + "' (write ./" + target + " for a path)");
  }
  return command == "dump" ? dumpFile(target, out, err) : checkFolder(target, out, err, backupPlace);
}

}  // namespace ordavo::boxtool
