/*
 * Keeps the boxes opened in one data folder and stores changes to them through one journal. The
 * constructor readies the folder and opens the journal; openBox() then ties each box to that
 * journal before handing it out. A Commit only queues changes, and Store::commit() applies them in
 * order inside a Transaction. Checkpoints, closing a box and the destructor all turn to the
 * journal first and refresh hints after.
 */
#include "store/store.h"

#include <fcntl.h>

#include <cctype>
#include <cstdint>
#include <iostream>

#include "store/backup/backup.h"
#include "store/error.h"
#include "store/file.h"

namespace ordavo::store {

Store::Store(std::string dir, Log log) : dir_(std::move(dir)), log_(std::move(log)) {
  while (dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
  if (!log_) log_ = [](const std::string& line) { std::cerr << line << std::endl; };
  // The folder and everything in it are its user's alone: the boxes hold
  // password hashes, names and phones.
  try {
    file::makePrivateFolder(dir_);
  } catch (const StoreError& e) {
    // A folder that is there but cannot be tightened (another user's) is
    // still worked in; one that cannot be made is not.
    if (!file::open(dir_, O_RDONLY | O_DIRECTORY).valid()) {
      throw StoreError("Could not create the data folder " + dir_ + ": " + e.what());
    }
    log_(e.what());
  }
  // Comes before Journal::open, which applies leftover records to the folder, so that those meet a
  // finished restore.
  if (settleRestore(dir_)) log_("A restore that was stopped half-way has been finished.");
  try {
    file::makePrivate(dir_);
  } catch (const StoreError& e) {
    log_(std::string("The data folder could not be made private to its user: ") + e.what());
  }
  journal_ = Journal::open(dir_, log_);
}

// A StoreError from the checkpoint leaves the hints as they are. boxes_ is declared after
// journal_, so the boxes are destroyed while the journal still exists.
Store::~Store() {
  try {
    journal_->checkpoint();
    refreshHints();
  } catch (const StoreError& e) {
    log_(e.what());  // the journal keeps its records; the next opening applies them
  }
}

void Store::refreshHints() {
  if (!journal_->stopped().empty()) return;
  for (auto& [name, box] : boxes_) {
    try {
      box->refreshHint(false);
    } catch (const StoreError& e) {
      log_(e.what());  // the next opening reads the file whole
    }
  }
}

std::vector<Box::ScrubPlan> Store::scrubPlans() const {
  std::vector<Box::ScrubPlan> out;
  for (const auto& [name, box] : boxes_) {
    if (auto plan = box->scrubPlan()) out.push_back(std::move(*plan));
  }
  return out;
}

// The box is held by pointer, so it must still be open when Store::commit() runs.
Commit& Commit::put(Box& box, Key key, Value value) {
  changes_.push_back({&box, std::move(key), std::move(value)});
  return *this;
}

bool Commit::puts(const Box& box, const Key& key) const {
  for (const auto& c : changes_) {
    if (c.box == &box && c.value && c.key == key) return true;
  }
  return false;
}

Commit& Commit::remove(Box& box, const Key& key) {
  if (box.containsKey(key) || puts(box, key)) changes_.push_back({&box, key, std::nullopt});
  return *this;
}

// A box holding 1 and 2, with puts of 2 and 3 queued, gets deletes for 1, 2, 2 and 3. Puts queued
// after clear() stay, as changes are applied in order.
Commit& Commit::clear(Box& box) {
  std::vector<Key> keys = box.keys();
  for (const auto& c : changes_) {
    if (c.box == &box && c.value) keys.push_back(c.key);
  }
  for (Key& k : keys) changes_.push_back({&box, std::move(k), std::nullopt});
  return *this;
}

void Store::commit(Commit commit) {
  // Every box is checked before the first write, by address as well as by name, so a box of the
  // same name from another store is refused.
  for (const auto& c : commit.changes_) {
    auto it = boxes_.find(c.box->name());
    if (it == boxes_.end() || it->second.get() != c.box) {
      throw StoreError("Box \"" + c.box->name() + "\" is not open in " + dir_ + ".");
    }
  }
  Transaction t(*this);
  for (auto& c : commit.changes_) {
    if (c.value) {
      c.box->put(c.key, std::move(*c.value));
    } else {
      c.box->deleteKey(c.key);
    }
  }
  t.commit();
}

Transaction::Transaction(Store& store) : scope_(store.journal()) {}

void Store::checkpoint() {
  journal_->checkpoint();
  refreshHints();
}

std::string Store::lowerName(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

Box& Store::openBox(std::string_view name) {
  std::string lower = lowerName(name);
  if (lower.empty() || lower.find('/') != std::string::npos || lower == "." || lower == "..") {
    throw StoreError("Invalid box name: " + std::string(name));
  }
  auto it = boxes_.find(lower);
  if (it != boxes_.end()) return *it->second;
  std::uint64_t encodedFrom = encodedFrom_;
  // A holding set by name outranks the size limit: 0 encodes the values of a file of any size,
  // while UINT64_MAX is a size no file reaches.
  if (auto h = holdings_.find(lower); h != holdings_.end()) {
    encodedFrom = h->second == Box::Holding::Encoded ? 0 : UINT64_MAX;
  }
  auto box = Box::open(lower, dir_, registry_, log_, encodedFrom, &loadWindow_, true, hints_);
  box->setJournal(journal_.get());
  box->setWritesHints(hints_);
  for (const FrameDrop& d : box->damageBelowSynced()) repairs_.push_back({lower, "", d, true});
  if (!box->damagedCopy().empty()) repairs_.push_back({lower, box->damagedCopy(), box->damage().value_or(FrameDrop{})});
  // The box is added only here, so a throw from Box::open leaves boxes_ as it was. The map owns
  // the box through a pointer, so the returned reference lasts until the box is closed or the
  // store ends.
  return *boxes_.emplace(lower, std::move(box)).first->second;
}

void Store::setHolding(std::string_view name, Box::Holding holding) {
  holdings_[lowerName(name)] = holding;
}

Box& Store::box(std::string_view name) const {
  auto it = boxes_.find(lowerName(name));
  if (it == boxes_.end()) throw StoreError("Box not found: " + std::string(name) + ".");
  return *it->second;
}

bool Store::isOpen(std::string_view name) const { return boxes_.count(lowerName(name)) != 0; }

void Store::closeBox(std::string_view name) {
  auto it = boxes_.find(lowerName(name));
  if (it == boxes_.end()) return;
  // Needs the box alive, so it comes before the erase; if it throws, the box stays open. After the
  // erase, references to the box are invalid.
  journal_->closing(*it->second);
  if (journal_->stopped().empty()) {
    try {
      it->second->refreshHint(false);
    } catch (const StoreError& e) {
      log_(e.what());
    }
  }
  boxes_.erase(it);
}

}  // namespace ordavo::store
