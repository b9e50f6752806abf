// Every name the store gives a file or folder, in a data folder and in a
// backup place: what each is for, and the functions that make and tell the
// names. Nothing else in the store spells a name out; a new kind of file
// gets its name here first.
//
// A data folder D holds, for a box N (lower case):
//   D/N.kesto                     the box file: frames, appended in order
//   D/N.kestoc                    a compaction (or clear) being written;
//                                 renamed over the box file when complete
//   D/N.lock                      held locked while the box is open
//   D/N.kestoh                    the box file's hint: what a synced prefix
//                                 of it holds, so opening reads only the rest
//   D/N.kesto.damaged-yyyy-MM-dd[-K]   the box file as found before its
//                                 damaged tail was cut off
// and for the folder:
//   D/journal.kestoj              the write-ahead journal; its lock is the
//                                 folder's lock
//   D/journal.kestoj.stale-yyyy-MM-dd[-K]   a journal kept as found when
//                                 box files were changed since it was written
//   D/restore-in-progress         the plan of a restore moving files
//   D/.restore-STAMP[-K]/         a restore's checked copies, staged
//   D/replaced-STAMP[-K]/         the box files a restore replaced
//   D/outbox.held                 a restore brought the outbox back
//   D/.ordavo-PID-K.part          a small file being replaced durably
// A backup place R holds:
//   R/yyyy-MM-dd/                 one day's backup: box files and the marker
//   R/yyyy-MM-dd/ordavo-backup    the marker, written last; a backup made
//                                 in segments holds nothing else
//   R/segments/N-O-L-A[-K].kseg   a segment: bytes O to O+L of box N's file
//                                 (A their Adler-32 in hex), compressed;
//                                 shared by every marker that names it
//   R/segments/N-O-L.kseg.part    a segment being written
//   R/.yyyy-MM-dd.new/            the day's backup being made
//   R/.yyyy-MM-dd.old/            the day's backup moved aside for a new one
//   R/.ordavo-backup.lock         held while a backup works in R
#pragma once

#include <cstring>
#include <string>
#include <string_view>

namespace ordavo::store::names {

// A box's files.
inline constexpr std::string_view kBoxExtension = ".kesto";
inline constexpr std::string_view kCompactionExtension = ".kestoc";
inline constexpr std::string_view kLockExtension = ".lock";
inline constexpr std::string_view kHintExtension = ".kestoh";
inline constexpr std::string_view kDamagedSuffix = ".damaged";  // after the box file's name

// The folder's files.
inline constexpr const char* kJournal = "journal.kestoj";
inline constexpr std::string_view kStaleSuffix = ".stale";  // after the journal's name
inline constexpr const char* kRestorePlan = "restore-in-progress";
inline constexpr std::string_view kRestoreStagingPrefix = ".restore-";
inline constexpr std::string_view kReplacedPrefix = "replaced-";
inline constexpr const char* kOutboxHeld = "outbox.held";
inline constexpr std::string_view kScratchPrefix = ".ordavo-";
inline constexpr std::string_view kScratchExtension = ".part";

// A backup place's files.
inline constexpr const char* kBackupMarker = "ordavo-backup";
inline constexpr const char* kOlderBackupMarkerScratch = "ordavo-backup.tmp";  // an older version's
inline constexpr const char* kBackupPlaceLock = ".ordavo-backup.lock";
inline constexpr std::string_view kNewBackupExtension = ".new";
inline constexpr std::string_view kOldBackupExtension = ".old";
inline constexpr const char* kSegmentsFolder = "segments";
inline constexpr std::string_view kSegmentExtension = ".kseg";
inline constexpr std::string_view kSegmentScratchExtension = ".kseg.part";

// `name` in the folder `dir` (as std::filesystem::path's / joins them).
inline std::string in(const std::string& dir, std::string_view name) {
  std::string out;
  out.reserve(dir.size() + 1 + name.size());
  out += dir;
  if (!dir.empty() && dir.back() != '/') out += '/';
  out += name;
  return out;
}

// "N.kesto", and the path of that in `dir`.
inline std::string boxFileName(std::string_view box) { return std::string(box) += kBoxExtension; }
inline std::string boxFile(const std::string& dir, std::string_view box) { return in(dir, boxFileName(box)); }
inline std::string compactionFile(const std::string& dir, std::string_view box) {
  return in(dir, std::string(box) += kCompactionExtension);
}
inline std::string lockFile(const std::string& dir, std::string_view box) {
  return in(dir, std::string(box) += kLockExtension);
}
inline std::string hintFile(const std::string& dir, std::string_view box) {
  return in(dir, std::string(box) += kHintExtension);
}
inline bool isHintFileName(std::string_view fileName) {
  return fileName.size() > kHintExtension.size() && fileName.ends_with(kHintExtension);
}
// What file::createPrivateDated() dates for the kept copy of a damaged box file.
inline std::string damagedCopyBase(const std::string& boxFilePath) {
  return boxFilePath + std::string(kDamagedSuffix);
}

// Whether `fileName` is a box file's ("N.kesto", N not empty), and its box.
inline bool isBoxFileName(std::string_view fileName) {
  return fileName.size() > kBoxExtension.size() && fileName.ends_with(kBoxExtension);
}
inline bool isCompactionFileName(std::string_view fileName) {
  return fileName.size() > kCompactionExtension.size() && fileName.ends_with(kCompactionExtension);
}
inline std::string boxNameOf(std::string_view boxFileName) {
  return std::string(boxFileName.substr(0, boxFileName.size() - kBoxExtension.size()));
}
// The box file a compaction file ("N.kestoc") becomes.
inline std::string boxFileOfCompaction(std::string_view compactionFileName) {
  return std::string(compactionFileName.substr(0, compactionFileName.size() - kCompactionExtension.size())) +=
         kBoxExtension;
}

inline std::string journalFile(const std::string& dir) { return in(dir, kJournal); }
inline std::string staleJournalBase(const std::string& journalPath) {
  return journalPath + std::string(kStaleSuffix);
}
inline bool isStaleJournalName(std::string_view fileName) {
  return fileName.starts_with(std::string(kJournal) + std::string(kStaleSuffix));
}

inline std::string restorePlanFile(const std::string& dir) { return in(dir, kRestorePlan); }
inline std::string restoreStagingName(const std::string& stamp) {
  return std::string(kRestoreStagingPrefix) + stamp;
}
inline bool isRestoreStagingName(std::string_view fileName) { return fileName.starts_with(kRestoreStagingPrefix); }
inline std::string replacedFolderName(const std::string& stamp) { return std::string(kReplacedPrefix) + stamp; }
inline std::string outboxHeldFile(const std::string& dir) { return in(dir, kOutboxHeld); }
// A scratch name beside `folder`'s files that no other writer picks.
inline std::string scratchFile(const std::string& folder, long pid, unsigned long long count) {
  return in(folder, std::string(kScratchPrefix) + std::to_string(pid) + "-" + std::to_string(count) +
                        std::string(kScratchExtension));
}

inline std::string backupMarkerFile(const std::string& folder) { return in(folder, kBackupMarker); }
inline std::string backupPlaceLockFile(const std::string& place) { return in(place, kBackupPlaceLock); }
// ".yyyy-MM-dd.new" and ".yyyy-MM-dd.old" of a day's backup.
inline std::string newBackupName(const std::string& date) { return "." + date + std::string(kNewBackupExtension); }
inline std::string oldBackupName(const std::string& date) { return "." + date + std::string(kOldBackupExtension); }
// The day of a ".yyyy-MM-dd.new" or ".yyyy-MM-dd.old" name ("" for any other
// name; the date itself is not checked).
inline std::string dateOfStagedBackup(std::string_view fileName) {
  if (fileName.size() <= 5 || fileName[0] != '.') return {};
  if (!fileName.ends_with(kNewBackupExtension) && !fileName.ends_with(kOldBackupExtension)) return {};
  return std::string(fileName.substr(1, fileName.size() - 5));
}

// "N-O-L-A[-K].kseg": the segment of box file bytes [offset, offset + length)
// of box N whose Adler-32 is `digest`; K from 2 on when that name is taken.
inline std::string segmentName(std::string_view box, unsigned long long offset, unsigned long long length,
                               unsigned long digest, int k = 1) {
  char hex[9];
  static const char* digits = "0123456789abcdef";
  for (int i = 7; i >= 0; --i, digest >>= 4) hex[i] = digits[digest & 0xf];
  hex[8] = '\0';
  return std::string(box) + "-" + std::to_string(offset) + "-" + std::to_string(length) + "-" + hex +
         (k > 1 ? "-" + std::to_string(k) : std::string()) + std::string(kSegmentExtension);
}
// "N-O-L.kseg.part": that segment while it is written, before its CRC is known.
inline std::string segmentScratchName(std::string_view box, unsigned long long offset, unsigned long long length) {
  return std::string(box) + "-" + std::to_string(offset) + "-" + std::to_string(length) +
         std::string(kSegmentScratchExtension);
}
inline bool isSegmentFileName(std::string_view fileName) {
  return fileName.size() > kSegmentExtension.size() && fileName.ends_with(kSegmentExtension);
}
inline bool isSegmentScratchName(std::string_view fileName) {
  return fileName.size() > kSegmentScratchExtension.size() && fileName.ends_with(kSegmentScratchExtension);
}

}  // namespace ordavo::store::names

namespace ordavo::store {

// The names the rest of the program knows the folder's files by.
inline constexpr const char* kJournalFileName = names::kJournal;
inline constexpr const char* kRestorePlanFile = names::kRestorePlan;
inline constexpr const char* kOutboxHeldMarker = names::kOutboxHeld;
inline constexpr const char* kBackupMarker = names::kBackupMarker;
inline constexpr const char* kBackupPlaceLock = names::kBackupPlaceLock;
inline constexpr const char* kSegmentsFolder = names::kSegmentsFolder;

}  // namespace ordavo::store
