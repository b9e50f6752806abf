// What the desk's boxes hold, to compare two states of a data folder; what a
// stop at this moment would leave of an open one; and how many actions a
// piece of work stored.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "../store/test_support.h"
#include "adapters/box_names.h"
#include "classes/branches/queue.h"
#include "classes/cards/cards.h"
#include "classes/common/variables.h"
#include "store/journal.h"
#include "store/store.h"

namespace ordavo::testing {

// Per box, each key (an integer key as "#n") with its value's stored bytes.
using BoxContents = std::map<std::string, std::string>;
using Contents = std::map<std::string, BoxContents>;

// Every box the desk opens.
inline std::vector<std::string> deskBoxNames() {
  std::vector<std::string> names(kBoxNames.begin(), kBoxNames.end());
  names.emplace_back(kOutboxBox);
  names.emplace_back(kCentralQueueBox);
  names.emplace_back(kCardsBox);
  return names;
}

inline Contents contentsOf(store::Store& s) {
  Contents out;
  for (const std::string& name : deskBoxNames()) {
    BoxContents& box = out[name];
    s.box(name).forEachEncoded([&box](const store::Key& key, std::span<const std::uint8_t> bytes) {
      box[key.isInt() ? "#" + key.toString() : key.toString()] = std::string(bytes.begin(), bytes.end());
    });
  }
  return out;
}

// The boxes of the open store `live` as a stop at this moment would leave
// them: every file of its data folder copied as the disk holds it now, and
// opened afresh (the journal applied).
inline Contents stoppedNow(const store::Store& live) {
  TempDir copy;
  for (const auto& file : std::filesystem::directory_iterator(live.dir())) {
    if (file.is_regular_file())
      std::filesystem::copy_file(file.path(), copy.path() + "/" + file.path().filename().string());
  }
  auto opened = openDataStore(copy.path(), [](const std::string&) {});
  return contentsOf(*opened);
}

// The boxes whose contents in memory differ from what a stop now would
// leave: writes that are not stored.
inline std::vector<std::string> unstoredBoxes(store::Store& live) {
  const Contents memory = contentsOf(live);
  const Contents disk = stoppedNow(live);
  std::vector<std::string> out;
  for (const auto& [box, keys] : memory)
    if (disk.at(box) != keys) out.push_back(box);
  return out;
}

// How many actions `run` stored: the journal records written while it ran.
inline std::uint64_t commitsOf(const std::function<void()>& run) {
  const std::uint64_t before = store::Journal::recordCount();
  run();
  return store::Journal::recordCount() - before;
}

}  // namespace ordavo::testing
