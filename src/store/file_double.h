// A file system for tests: it calls through to the real one (or another),
// and on request fails a chosen call or cuts the power.
//
//   FileSystemDouble disk;
//   file::Use use(disk);                             // the whole process uses it
//   disk.fail({Call::Sync, EIO, "/books.kesto"});    // the next sync of that file fails
//   disk.fail({Call::Write, ENOSPC, "", 3, 0});      // the third write, and every one after
//   ...
//   disk.powerCut();   // every file it has seen falls back to its contents at its
//                      // last sync; a new file, a rename or a removal not followed
//                      // by a sync of its folder is undone; then every call but
//                      // close() fails (EIO) until powerOn() or the end of the scope
//
// What it remembers: every folder it has seen a path in (the files there as
// they were at first sight count as synced), every file's contents as of its
// last successful sync, and every folder's entries as of its last sync. A
// power cut undoes only names the double itself made, wrote, renamed or
// removed; every other file in those folders is left as it is.
// A sync that fails (a fault of Call::Sync) writes nothing, and the bytes it
// should have written are lost as on Linux after a writeback error: a later
// sync that succeeds does not write them either, unless they were written
// again meanwhile. Folders themselves (made or removed) and file modes are
// not undone by a power cut.
//
// Put it in place before the files are opened: a file opened before is
// found by its descriptor, and what it held then counts as synced.
#pragma once

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "store/file.h"

namespace ordavo::store {

enum class Call {
  Open,
  Close,
  Read,
  Write,
  Truncate,
  Sync,        // sync or syncData of a file
  SyncFolder,  // sync of a folder
  Stat,
  Rename,
  Unlink,
  MakeFolder,
  RemoveFolder,
  Chmod,
  Lock,
  List,
};

// A call to fail: the `nth` call of kind `call` from now on whose path ends
// with `path` ("" for any; a rename matches by either of its paths) fails
// with `error`, and so do the `times` - 1 such calls after it (times 0:
// every one from then on).
struct Fault {
  Call call;
  int error = EIO;
  std::string path;
  int nth = 1;
  int times = 1;
};

class FileSystemDouble : public FileSystem {
 public:
  explicit FileSystemDouble(FileSystem& below = file::real());
  ~FileSystemDouble() override;

  void fail(Fault fault);
  void clearFaults();

  // The calls seen, oldest first, and how many of a kind matched `path`
  // (a rename by either of its paths).
  struct Seen {
    Call call;
    std::string path;
    bool failed;
    std::string to;  // a rename's new path
  };
  std::vector<Seen> calls() const;
  std::size_t count(Call call, const std::string& path = {}) const;
  void forgetCalls();

  void powerCut();
  void powerOn();
  bool powered() const;

  int open(const std::string& path, int flags, mode_t mode) override;
  int close(int fd) override;
  ssize_t pread(int fd, void* into, std::size_t size, std::uint64_t at) override;
  ssize_t pwrite(int fd, const void* from, std::size_t size, std::uint64_t at) override;
  int truncate(int fd, std::uint64_t length) override;
  int sync(int fd) override;
  int syncData(int fd) override;
  int stat(int fd, struct stat& st) override;
  int statPath(const std::string& path, struct stat& st) override;
  int rename(const std::string& from, const std::string& to) override;
  int unlink(const std::string& path) override;
  int makeFolder(const std::string& path, mode_t mode) override;
  int removeFolder(const std::string& path) override;
  int chmod(int fd, mode_t mode) override;
  int chmodPath(const std::string& path, mode_t mode) override;
  int lock(int fd, int operation) override;
  int list(const std::string& dir, std::vector<std::string>& names) override;

 private:
  struct Node {
    std::optional<std::string> synced;  // none: never synced, empty on the disk
    std::vector<std::pair<std::uint64_t, std::uint64_t>> lost;  // [from, to) never to be written
    mode_t mode = 0600;
    // A file only seen in a folder is read when the double first changes
    // it: until then `synced` is not known, and nothing undoes it.
    bool loaded = true;
    std::string at;  // where to read it then
  };
  using NodePtr = std::shared_ptr<Node>;
  struct Open {
    std::string path;
    bool folder = false;
    NodePtr node;
  };

  static std::string normal(const std::string& path);
  // Whether a fault fails this call (and with which error); logs the call.
  bool faulted(Call call, const std::string& path, const std::string& other = {});
  int refuse(int error);
  void watchFolder(const std::string& dir);
  // The node of the file at `path`; one first seen now is read at once,
  // or, when `lazily`, once the double changes it (load()).
  NodePtr nodeOf(const std::string& path, const struct stat& st, bool lazily = false);
  void load(Node& node);
  // Reads what the folder entry `path` holds before the double changes it,
  // and marks the name as one a power cut may undo.
  void touch(const std::string& path);
  const Open* openOf(int fd);
  std::string contentsOf(const std::string& path);
  std::string contentsOfFd(int fd);
  int syncFile(int fd, bool dataOnly);
  int syncDir(int fd, const Open& o);

  FileSystem& below_;
  mutable std::mutex mutex_;
  struct Pending {
    Fault fault;
    int skip;
    int left;  // -1: no end
  };
  std::vector<Pending> faults_;
  std::vector<Seen> seen_;
  bool off_ = false;
  std::map<std::pair<dev_t, ino_t>, NodePtr> nodes_;
  std::map<std::string, std::map<std::string, NodePtr>> folders_;  // folder -> synced entries
  // Per folder, the names the double made, wrote, renamed or removed: the
  // only ones a power cut undoes, so files of other programs in a folder it
  // has seen (a shared /tmp) are never touched.
  std::map<std::string, std::set<std::string>> touched_;
  std::map<int, Open> fds_;
};

}  // namespace ordavo::store
