// Whether a file was put in place so that a power cut keeps it: its bytes
// synced under a scratch name, renamed over it, then its folder synced, as
// the file double saw it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "store/file.h"
#include "store/file_double.h"

namespace ordavo::testing {

inline ::testing::AssertionResult placedDurably(const store::FileSystemDouble& disk, const std::string& target) {
  using store::Call;
  const auto calls = disk.calls();
  const auto ends = [](const std::string& s, const std::string& tail) { return s.ends_with(tail); };
  const auto rename = std::find_if(calls.begin(), calls.end(), [&](const auto& c) {
    return c.call == Call::Rename && !c.failed && ends(c.to, target);
  });
  if (rename == calls.end()) return ::testing::AssertionFailure() << "no rename onto " << target;
  const std::string scratch = rename->path;
  if (!std::any_of(calls.begin(), rename, [&](const auto& c) {
        return c.call == Call::Sync && !c.failed && c.path == scratch;
      })) {
    return ::testing::AssertionFailure() << scratch << " was not synced before it took the name " << target;
  }
  const std::string folder = store::file::folderOf(rename->to);
  if (!std::any_of(rename, calls.end(), [&](const auto& c) {
        return c.call == Call::SyncFolder && !c.failed && c.path == folder;
      })) {
    return ::testing::AssertionFailure() << "the folder " << folder << " was not synced after the rename";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace ordavo::testing
