// The writes of one desk operation that spans several boxes or keys: each
// write remembers what it replaced, and unless the operation commits, the
// destructor puts every key back as it was, last write first. An operation
// is thus stored whole or not at all, even when a later write fails.
#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "store/box.h"

namespace ordavo {

class UndoableWrites {
 public:
  UndoableWrites() = default;
  UndoableWrites(const UndoableWrites&) = delete;
  UndoableWrites& operator=(const UndoableWrites&) = delete;
  ~UndoableWrites() {
    if (done_) return;
    for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) {
      try {
        (*it)();
      } catch (...) {  // the first failure is the one reported
      }
    }
  }

  void put(store::Box& box, const store::Key& key, store::Value value) {
    std::optional<store::Value> before = valueOf(box, key);
    box.put(key, std::move(value));
    remember(box, key, std::move(before));
  }

  void commit() { done_ = true; }

 private:
  static std::optional<store::Value> valueOf(const store::Box& box, const store::Key& key) {
    if (const store::Value* old = box.find(key)) return *old;
    return std::nullopt;
  }

  void remember(store::Box& box, const store::Key& key, std::optional<store::Value> before) {
    undo_.push_back([&box, key, before = std::move(before)] {
      if (before) {
        box.put(key, *before);
      } else if (box.containsKey(key)) {
        box.deleteKey(key);
      }
    });
  }

  std::vector<std::function<void()>> undo_;
  bool done_ = false;
};

}  // namespace ordavo
