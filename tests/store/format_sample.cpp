// Writes a data folder for the reader that follows docs/store-format.md: a
// box holding every kind of value, a deleted key among them, and a journal
// left by a program that stopped after its last actions (one record of each
// layout). Usage: store_format_sample DIR
#include <fcntl.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "adapters/adapters.h"
#include "store/file.h"
#include "store/file_names.h"
#include "store/frame.h"
#include "store/journal_record.h"
#include "store/store.h"

using namespace ordavo::store;

int main(int argc, char** argv) {
  if (argc != 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
    std::cout << "usage: store_format_sample DIR\n"
                 "Writes a data folder with a box of every value kind and a journal left behind.\n";
    return argc == 2 ? 0 : 2;
  }
  const std::string dir = argv[1];
  auto store = std::make_unique<Store>(dir, [](const std::string&) {});
  ordavo::registerRawRecordAdapters(store->registry());
  Box& box = store->openBox("sample");
  auto record = std::make_shared<ordavo::RawRecord>();
  record->typeId = 1;
  // A student's fields, as the desk writes them.
  record->fields = {{0, Value("Sara")},  {1, Value("0100")},  {2, Value("0111")},
                    {3, Value("3")},     {4, Value("eng")},   {5, Value("north")},
                    {6, Value(List{Value("Ali")})}, {7, Value("2024-01-02")}, {8, Value("C7")},
                    {9, Value()},        {10, Value(true)},   {11, Value("50")}};
  const std::vector<std::pair<Key, Value>> values = {
      {Key(0), Value()},
      {Key(1), Value(std::int64_t{-9007199254740991})},
      {Key(2), Value(2.5)},
      {Key(3), Value(true)},
      {Key(4), Value("نص, \"text\"\n")},
      {Key(5), Value(Bytes{0, 7, 255})},
      {Key(6), Value(IntList{1, 0, -1})},
      {Key(7), Value(RealList{0.1, -3e300})},
      {Key(8), Value(BoolList{true, false})},
      {Key(9), Value(TextList{"a", ""})},
      {Key(10), Value(List{Value(1), Value("x"), Value(List{})})},
      {Key(11), Value(Map{{Value("k"), Value(2)}, {Value(3), Value(Map{})}})},
      {Key(16), Value(DateTimeNoTz{-86400000})},
      {Key(17), Value(BigInt{"123456789012345678901234567890"})},
      {Key(18), Value(DateTime{1767225600123, true})},
      {Key("record"), Value(std::shared_ptr<Record>(record))},
      {Key("gone"), Value("deleted below")},
      {Key(std::string(255, 'z')), Value("the longest text key")},
  };
  box.putAll(values);
  box.deleteKey(Key("gone"));
  box.put(Key(2), Value(-0.25));  // a key written twice: the last frame holds
  store->checkpoint();

  // The last actions only reach the journal and the box files unsynced; the
  // program stops before its journal is let go.
  {
    Transaction t(*store);
    box.put(Key("late"), Value("in the journal"));
    store->openBox("other").put(Key(1), Value(List{Value(true)}));
    box.deleteKey(Key(0));
    t.commit();
  }
  // A record of the older layout, whose frames go wherever the file ends.
  std::string frames;
  const Value older("older layout");
  encodeFrame(store->registry(), Key(2), &older, frames);
  std::string record1;
  encodeJournalRecord({{"other", frames, std::nullopt}}, record1);
  const std::string journal = names::journalFile(dir);
  file::Fd fd = file::open(journal, O_RDWR);
  const std::uint64_t end = file::readFully(fd.get(), journal).size();
  file::writeAll(fd.get(), record1, end, journal);
  file::sync(fd.get(), journal);
  std::cout.flush();
  std::_Exit(0);
}
