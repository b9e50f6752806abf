// ordavo-box: reads box files of a data folder without changing them, to
// show what a box holds (dump) or how healthy a folder is (check). It never
// takes a box's lock and never repairs a damaged tail; it only reads bytes.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "store/codec.h"
#include "store/frame.h"
#include "store/key.h"
#include "store/value.h"

namespace ordavo::boxtool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // unreadable, undecodable or damaged input
inline constexpr int kExitUsage = 2;    // bad command line

// A file or folder the tool cannot use; the message is shown as is.
class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What opening a box file would keep: its live keys after replaying every
// sound frame, and how the scan ended.
struct BoxContents {
  std::map<store::Key, store::Value, store::KeyLess> live;
  store::ScanResult scan;
  std::uint64_t size = 0;  // bytes in the file
};

// A registry that reads the ten record types as RawRecords, for printing.
const store::TypeRegistry& rawRegistry();

// The whole content of a regular file. Throws ToolError when it is missing,
// is not a regular file or cannot be read.
std::string readFileBytes(const std::string& path);

// Replays the frames of a box file's bytes (`file` names them in the scan's
// drop). Throws StoreError, with the byte offset of the frame in its
// message, when a sound frame does not decode.
BoxContents readBox(const store::TypeRegistry& registry, std::string_view bytes, const std::string& file = {});

// `dump FILE`: one JSON line per live key on `out`, damage notes and errors
// on `err`. Returns the exit status.
int dumpFile(const std::string& path, std::ostream& out, std::ostream& err);

// `check DIR`: a table of every box file in the folder on `out`. Returns 1
// when any box file is damaged or undecodable, or the folder is no data folder.
// Given `backupPlace`, each frame damaged below the synced point is told with
// the newest backup there still holding it whole.
int checkFolder(const std::string& dir, std::ostream& out, std::ostream& err, const std::string& backupPlace = {});

// The usage text printed by --help.
std::string usage();

// Runs the command line (without the program name); returns the exit status.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace ordavo::boxtool
