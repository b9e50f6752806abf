// The record types of the registry and the ledger: plain data with public
// fields. Amounts and counts are decimal texts.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/value.h"

namespace ordavo {

using store::Value;

// How a list of texts is stored: as a typed text list or as a general list.
// Both read back as lists; a record keeps the form it was read with, so
// writing it again gives the same bytes.
enum class ListForm : std::uint8_t { Text, General };

struct StringList : std::vector<std::string> {
  ListForm form = ListForm::Text;

  StringList() = default;
  explicit StringList(ListForm f) : form(f) {}
  StringList(std::initializer_list<std::string> items, ListForm f = ListForm::Text)
      : std::vector<std::string>(items), form(f) {}
  StringList(std::vector<std::string> items, ListForm f)
      : std::vector<std::string>(std::move(items)), form(f) {}
  // Assigning items keeps the form.
  StringList& operator=(std::initializer_list<std::string> items) {
    std::vector<std::string>::operator=(items);
    return *this;
  }
  StringList& operator=(const std::vector<std::string>& items) {
    std::vector<std::string>::operator=(items);
    return *this;
  }
  StringList(const StringList&) = default;
  StringList(StringList&&) = default;
  StringList& operator=(const StringList&) = default;
  StringList& operator=(StringList&&) = default;
  bool operator==(const StringList&) const = default;
};

// A map from text to whole number, in insertion order.
using StageCounts = std::vector<std::pair<std::string, std::int64_t>>;

struct Student : store::Record {
  static constexpr int kTypeId = 1;
  static constexpr int kFieldCount = 12;
  std::string name;
  std::string phone;
  std::string parrentPhone;
  std::string stage;
  std::string parrentJob;
  std::string branch;
  StringList teachers{ListForm::General};
  std::string assignDate;
  std::string cardId;
  Value school;                           // may be absent (null)
  std::optional<bool> delayed;            // absent counts as false
  std::optional<std::string> delayedAmount;

  bool isDelayed() const { return delayed.value_or(false); }
  bool operator==(const Student&) const = default;
};

struct Teacher : store::Record {
  static constexpr int kTypeId = 2;
  static constexpr int kFieldCount = 6;
  std::string name;
  std::string subjects;  // "[a, b]"
  StringList grades;
  StageCounts stageCounts;
  StringList extras;
  std::optional<StringList> sessions;  // absent in ledger copies and old records

  bool operator==(const Teacher&) const = default;
};

struct Room : store::Record {
  static constexpr int kTypeId = 3;
  static constexpr int kFieldCount = 10;
  std::string name;
  std::string stage;
  Teacher teacher;
  std::string price;
  std::string attendCount;
  store::Map attendance;  // cardId -> attendance entry (a map)
  std::string centerPercentage;
  std::string mrTotal;
  std::string centerTotal;
  bool started = false;

  bool operator==(const Room&) const = default;
};

struct Book : store::Record {
  static constexpr int kTypeId = 4;
  static constexpr int kFieldCount = 12;
  std::string name;
  std::string stage;
  Teacher teacher;
  std::string price;
  std::string sold;
  std::vector<std::pair<std::string, Student>> buyers;  // sale stamp -> buyer
  std::string addedDate;
  std::string quantity;
  std::string remaining;
  Value addedTime;  // may be absent
  Value serial;     // may be absent
  std::string centerPercentage;

  bool operator==(const Book&) const = default;
};

struct HistoryPack : store::Record {
  static constexpr int kTypeId = 5;
  static constexpr int kFieldCount = 13;
  std::string category;
  std::string studentId;
  Teacher teacher;
  std::string price;
  std::string stage;
  std::string bookTitle;
  std::string bookStage;
  std::string roomName;
  std::string date;
  std::string time;
  Value codeTitle;                   // may be absent
  Value codeStage;                   // may be absent
  std::optional<store::Map> user;    // may be absent

  bool operator==(const HistoryPack&) const = default;
};

struct OnlineCode : store::Record {
  static constexpr int kTypeId = 6;
  static constexpr int kFieldCount = 11;
  std::string name;
  std::string stage;
  Teacher teacher;
  std::string price;
  std::string sold;
  std::vector<std::pair<std::string, Student>> buyers;
  std::string addedDate;
  std::string quantity;
  std::string remaining;
  std::string addedTime;
  std::string serial;

  bool operator==(const OnlineCode&) const = default;
};

struct Package : store::Record {
  static constexpr int kTypeId = 7;
  static constexpr int kFieldCount = 6;
  double amount = 0;
  std::string firstText;
  std::string secondText;
  store::DateTime firstDate;
  store::DateTime secondDate;
  std::string name;

  bool operator==(const Package&) const = default;
};

struct Client : store::Record {
  static constexpr int kTypeId = 8;
  static constexpr int kFieldCount = 3;
  std::string firstText;
  std::string secondText;
  std::optional<Package> package;

  bool operator==(const Client&) const = default;
};

struct Chair : store::Record {
  static constexpr int kTypeId = 9;
  static constexpr int kFieldCount = 4;
  std::string firstText;
  std::string secondText;
  store::DateTime date;
  std::string thirdText;

  bool operator==(const Chair&) const = default;
};

struct WorkSpaceRoom : store::Record {
  static constexpr int kTypeId = 10;
  static constexpr int kFieldCount = 4;
  std::string firstText;
  std::string secondText;
  store::DateTime date;
  std::string thirdText;

  bool operator==(const WorkSpaceRoom&) const = default;
};

}  // namespace ordavo
