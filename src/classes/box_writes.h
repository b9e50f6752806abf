// The writes of one operation that spans several boxes or keys: when a later
// write fails (or the operation throws before committing), the earlier ones
// are put back as they were, so the operation is stored whole or not at all.
#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "store/box.h"

namespace ordavo {

class BoxWrites {
 public:
  BoxWrites() = default;
  BoxWrites(const BoxWrites&) = delete;
  BoxWrites& operator=(const BoxWrites&) = delete;
  ~BoxWrites() {
    if (done_) return;
    for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) {
      try {
        (*it)();
      } catch (...) {  // the first failure is the one reported
      }
    }
  }

  void put(store::Box& box, const store::Key& key, store::Value value) {
    std::optional<store::Value> before;
    if (const store::Value* old = box.find(key)) before = *old;
    box.put(key, std::move(value));
    undo_.push_back([&box, key, before = std::move(before)] {
      if (before) {
        box.put(key, *before);
      } else {
        box.deleteKey(key);
      }
    });
  }

  void commit() { done_ = true; }

 private:
  std::vector<std::function<void()>> undo_;
  bool done_ = false;
};

}  // namespace ordavo
