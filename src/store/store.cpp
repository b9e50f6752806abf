#include "store/store.h"

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "store/backup.h"
#include "store/error.h"

namespace ordavo::store {

Store::Store(std::string dir, Log log) : dir_(std::move(dir)), log_(std::move(log)) {
  while (dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
  if (!log_) log_ = [](const std::string& line) { std::cerr << line << std::endl; };
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  if (ec || !std::filesystem::is_directory(dir_)) {
    throw StoreError("Could not create the data folder " + dir_ + ": " +
                     (ec ? ec.message() : "not a folder"));
  }
  if (settleRestore(dir_)) log_("A restore that was stopped half-way has been finished.");
}

Store::~Store() = default;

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
  if (auto h = holdings_.find(lower); h != holdings_.end()) {
    encodedFrom = h->second == Box::Holding::Encoded ? 0 : UINT64_MAX;
  }
  auto box = Box::open(lower, dir_, registry_, log_, encodedFrom, &loadWindow_);
  if (!box->damagedCopy().empty()) repairs_.push_back({lower, box->damagedCopy()});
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
  if (it != boxes_.end()) boxes_.erase(it);
}

}  // namespace ordavo::store
