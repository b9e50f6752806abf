// Copies of a data folder's box files: dated backups checked against the
// boxes they were copied from, their pruning, and putting a backup back in
// place whole or not at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "store/codec.h"
#include "store/error.h"
#include "store/file_names.h"

namespace ordavo::store {

// A backup that could not be made, checked or put back; what() says why.
class BackupError : public StoreError {
 public:
  using StoreError::StoreError;
};
// A restore refused because the folder holds no backup marker.
class NotABackup : public BackupError {
 public:
  using BackupError::BackupError;
};

struct BackupResult {
  std::string folder;       // where the copy lies
  std::size_t files = 0;    // box files copied
  std::uint64_t bytes = 0;  // bytes copied
  std::string note;         // what the desk may like to know: it waited, or kept the day's
};

// The files a backup and a restore leave (store/file_names.h):
// - kBackupMarker, written last into every backup folder made here, names
//   the files the folder holds. Only a folder with this file and nothing but
//   the files it names is ever removed by pruning, and only such a folder is
//   restored unless the administrator says otherwise.
// - kRestorePlanFile lies in a data folder while a restore moves files: the
//   restore's plan. The next opening of the folder, or the next restore,
//   finishes that restore (or undoes it).
// - kOutboxHeldMarker, an empty file every restore leaves in the data folder
//   once the restored boxes are in place: the outbox it brought back may hold
//   messages that went out already, so the outbox holds them until the desk
//   chooses to send or discard them; the outbox removes the file. A backup
//   does not copy it: a restore always writes it.
// - kBackupPlaceLock is held in a backup place while a backup works there,
//   so backups of one place run one at a time, across threads and programs.

// What the caller of a backup may ask of it while it runs. `afterStep` is
// called after each step that changes the disk, with its number from 0 (for
// tests that stop or stall the backup there). `giveUp` is asked between
// steps and while the backup waits for another one of the same place; when
// it answers true the backup ends with BackupError, its partial copy removed.
struct BackupControl {
  std::function<void(int)> afterStep;
  std::function<bool()> giveUp;
};

// Makes the backup place `root` with its missing parents, each new folder
// readable by its owner only (0700); a folder there already (one the
// administrator made, a mounted disk) keeps its mode. Throws BackupError.
void makeBackupPlace(const std::string& root);

// The box files (*.kesto) of a folder, by name.
std::vector<std::string> boxFileNames(const std::string& dir);

// The locks of every box of `dir`, held for as long as the object lives, so
// no running program opens the boxes meanwhile. Throws BackupError naming
// the boxes when a program holds any of them.
class FolderLock {
 public:
  explicit FolderLock(const std::string& dir, const std::vector<std::string>& boxFiles);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  void release();
  std::vector<int> fds_;
  std::vector<std::string> created_;  // lock files made here, removed again
};

// Every box file of a data folder, opened, with the length it had when the
// snapshot was taken. Every write of a box is one append of whole frames and
// a compaction or a clear puts a new file in place, so the first `length`
// bytes of each opened file stay as they were: a copy of them is the folder
// as it stood, while the desk writes on. Take it on the thread that writes
// the boxes, between two writes.
class FolderSnapshot {
 public:
  struct File {
    std::string name;  // "students.kesto"
    int fd = -1;
    std::uint64_t length = 0;
    std::uint64_t device = 0;  // the file's identity: a compaction puts another in place
    std::uint64_t inode = 0;
  };
  explicit FolderSnapshot(const std::string& dataDir);
  ~FolderSnapshot();
  FolderSnapshot(const FolderSnapshot&) = delete;
  FolderSnapshot& operator=(const FolderSnapshot&) = delete;

  const std::string& dir() const { return dir_; }
  const std::vector<File>& files() const { return files_; }

 private:
  std::string dir_;
  std::vector<File> files_;
};

// Reads every box file of `dir` as the box loader does (checksums of every
// frame, every value checked to decode) and returns what is wrong: a damaged
// tail or a value that cannot be read. Empty when every box is sound. The
// files are only read: no lock is taken and nothing is written or cut off.
std::vector<std::string> checkCopy(const std::string& dir, const TypeRegistry& registry);

// Compares each box file of `dest` with the snapshot's file of that name:
// the same length and the same frames. Returns what differs; empty when
// every copy matches.
std::vector<std::string> compareCopy(const FolderSnapshot& source, const std::string& dest);

// Copies every box file of the snapshot into the new folder `dest` (its
// parents made when missing; folders 0700, files 0600), each file and the
// folder synced, then checks the copy: with the box loader, and against the
// box it was copied from (same length, same frames). The marker comes last.
// On any failure the partial copy is removed and BackupError says why.
BackupResult copyBoxes(const FolderSnapshot& source, const std::string& dest,
                       const TypeRegistry& registry, const BackupControl& control = {});
// The same from a folder nothing writes meanwhile (holding a FolderLock).
BackupResult copyBoxes(const std::string& dataDir, const std::string& dest,
                       const TypeRegistry& registry, const BackupControl& control = {});

// The day's backup `root`/`date` (date as "yyyy-MM-dd", today by the desk's
// clock). One backup of a root runs at a time: it holds kBackupPlaceLock
// there, and a second one waits for it. First what a backup cut short left
// in the root is settled: a finished copy not yet in place is put there, one
// moved aside for a replacement goes back when its replacement was not
// finished, and every other staging folder is removed whole. An existing
// backup of the day is kept unless `replace`; a new one is written beside it
// first and takes its place only once it has checked. Afterwards old backups
// are pruned (see expiredBackups); only folders holding the marker and
// nothing but the files it names are removed. Returns the result, with
// files == 0 when the day's was kept.
BackupResult dailyBackup(const FolderSnapshot& source, const std::string& root,
                         const std::string& date, const TypeRegistry& registry, bool replace,
                         const BackupControl& control = {});
BackupResult dailyBackup(const std::string& dataDir, const std::string& root,
                         const std::string& date, const TypeRegistry& registry, bool replace,
                         const BackupControl& control = {});

// Which of `names` (dated backups in a backup root) are expired on `today`.
// A backup dated after today (made while the clock was ahead, or today's
// clock is behind) is kept and not counted, so a backup is never removed by
// one made on an earlier date. Of the others, the 14 newest are kept, and
// the newest of each of the 12 newest months that hold one. `today` itself
// is never expired, nor is anything that is no date.
std::vector<std::string> expiredBackups(const std::vector<std::string>& names,
                                        const std::string& today);

// A dated backup made by dailyBackup() holds only its marker: each box is
// kept as segments in the place's folder kSegmentsFolder (each the bytes a
// backup added to the box since the one before, compressed), shared by every
// backup that holds those bytes. Backups made before, full copies, stay as
// they are and are restored as before.
//
// The box files a backup folder holds (its marker's boxes, or the box files
// in it), by name.
std::vector<std::string> backupBoxNames(const std::string& backupDir);
// The bytes of box file `boxFile` as the backup holds it, put together from
// its segments (or read from a full copy). Throws BackupError.
std::string backupBoxBytes(const std::string& backupDir, const std::string& boxFile);
// Reads every segment a backup's marker names, whole, and checks it (its
// CRC, its frames and their values); returns what is wrong, one text per
// damaged or missing segment naming it. A full copy is checked as
// checkCopy() does.
std::vector<std::string> checkBackup(const std::string& backupDir, const TypeRegistry& registry);

// A frame of a box file found damaged (by a scrub, or at opening): the box
// file's name ("students.kesto") and identity (device and inode), where the
// damaged bytes lie, and the key whose frame it is ("" when unknown).
struct DamagedFrame {
  std::string boxFile;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;
  std::string key;
};
// The date ("2026-05-03") of the newest dated backup in `place` whose copy
// of the box still holds those bytes whole: a backup in segments of that
// very file (same device and inode) running past them, or a full copy; in
// either the bytes must be whole frames filling them exactly, each checksum
// holding, the first the frame of `key` when given. "" when no kept backup
// holds it. Only reads; a backup that cannot be read does not hold it.
std::string newestBackupHolding(const std::string& place, const DamagedFrame& frame);
// What is told beside a damaged frame: "; it is still whole in the backup of
// 2026-05-03", or "; no kept backup holds it whole"; "" without a place.
std::string whereStillWhole(const std::string& place, const DamagedFrame& frame);

// What a restore may be given: a folder holding our marker (a backup made
// here), or, on the administrator's word, any folder of box files (a copy
// taken by hand), which is then checked as a backup is.
enum class RestoreFrom { Backup, AnyFolder };

struct RestoreResult {
  std::string aside;                 // where the replaced files went ("" when none)
  std::size_t journalActions = 0;    // actions of the folder's journal applied to the copy
};

// Puts the backup in `backupDir` back into `dataDir`, whole or not at all.
// A folder without the marker is refused unless `from` is AnyFolder; a
// marked one must hold exactly the box files its marker names. The backup
// is only read: it is copied beside the data and checked there first. A
// journal in it (a copy of a data folder taken after a stop holds its last
// actions only there) is applied to that copy, as opening the folder would,
// and the copy checked again; one that cannot be applied refuses the
// restore, naming it. Then the boxes' locks are taken, the restore's plan
// (kRestorePlanFile) is written, every box file it replaces is moved into a
// new folder `dataDir`/replaced-`stamp`[-N]/, the copies are moved in,
// kOutboxHeldMarker is written, and the plan removed. Box files of
// `dataDir` the backup does not hold are moved aside too, so the folder is
// exactly the backup. A restore stopped after its plan was written is
// finished by settleRestore(). `afterStep`, when given, is called after each
// step that changes the disk, with its number from 0 (for tests that stop
// the process there).
RestoreResult restoreBackup(const std::string& backupDir, const std::string& dataDir,
                            const std::string& stamp, const TypeRegistry& registry,
                            RestoreFrom from = RestoreFrom::Backup,
                            const std::function<void(int)>& afterStep = {});

// Finishes a restore of `dataDir` that was stopped half-way, so the folder is
// wholly the backup (kOutboxHeldMarker written); when the backup's copies are no longer all there, puts
// the replaced files back instead, so it is wholly as before. Removes what a
// restore stopped before its plan left behind. Returns true when a plan was
// settled. Throws BackupError when the boxes are held by a running program
// or the files cannot be moved (the plan then stays).
bool settleRestore(const std::string& dataDir, const std::function<void(int)>& afterStep = {});

}  // namespace ordavo::store
