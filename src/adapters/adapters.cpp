// The record adapters registered together, and the record types' names. Each
// record family's adapter is in a file of its own (student.cpp, teacher.cpp,
// room.cpp, book.cpp, history_pack.cpp, online_code.cpp, small_records.cpp);
// raw records for tools are in raw_record.cpp.
#include "adapters/adapters.h"

namespace ordavo {

void registerRecordAdapters(store::TypeRegistry& registry) {
  registry.registerAdapter(std::make_shared<StudentAdapter>());
  registry.registerAdapter(std::make_shared<TeacherAdapter>());
  registry.registerAdapter(std::make_shared<RoomAdapter>());
  registry.registerAdapter(std::make_shared<BookAdapter>());
  registry.registerAdapter(std::make_shared<HistoryPackAdapter>());
  registry.registerAdapter(std::make_shared<OnlineCodeAdapter>());
  registry.registerAdapter(std::make_shared<PackageAdapter>());
  registry.registerAdapter(std::make_shared<ClientAdapter>());
  registry.registerAdapter(std::make_shared<WorkSpaceRoomAdapter>());
  registry.registerAdapter(std::make_shared<ChairAdapter>());
}

std::string recordTypeNameOf(int typeId) {
  static const char* const kNames[] = {"",         "Student", "Teacher",    "Room",
                                       "Book",     "HistoryPack", "OnlineCode", "Package",
                                       "Client",   "Chair",   "WorkSpaceRoom"};
  if (typeId < 1 || typeId > 10) return "";
  return kNames[typeId];
}

}  // namespace ordavo
