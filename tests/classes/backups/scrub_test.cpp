// The desk's scrub: a week of daily parts walks every byte the hints cover,
// on a thread of its own, and tells a damaged old frame with its box, key
// and offset.
#include "classes/backups/scrub.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <filesystem>

#include "../store/test_support.h"
#include "classes/common/data_folder.h"
#include "event_loop.h"
#include "store/backup/backup.h"
#include "store/file_names.h"
#include "store/store.h"

namespace ordavo {
namespace {

using ordavo::testing::readFile;
using ordavo::testing::writeFile;

TEST(BackgroundScrubTest, AWeekOfPartsFindsADamagedOldFrameWithItsKeyAndOffset) {
  ordavo::testing::TempDir dir;
  const std::string data = dir.path() + "/velmora";
  std::uint64_t at = 0, length = 0;
  {
    store::Store s(data, [](const std::string&) {});
    s.setHolding("allhistory", store::Box::Holding::Encoded);
    store::Box& box = s.openBox("allhistory");
    for (int day = 1; day <= 28; ++day) {
      const std::string key = "2026-02-" + std::string(day < 10 ? "0" : "") + std::to_string(day);
      box.put(store::Key(key), store::Value(std::string(300, 'a' + day % 26)));
    }
    at = *box.writtenAt(store::Key("2026-02-17"));
    length = box.entries().at(store::Key("2026-02-17")).length;
  }
  const std::string file = data + "/allhistory.kesto";
  std::string bytes = readFile(file);
  bytes[at + 100] ^= 0x04;
  writeFile(file, bytes);

  DataFolder folder(data);
  QStringList found;
  int finished = 0;
  std::vector<std::unique_ptr<BackgroundScrub>> week;
  for (unsigned part = 0; part < BackgroundScrub::kParts; ++part) {
    week.push_back(std::make_unique<BackgroundScrub>(folder, part, 512, std::chrono::milliseconds(1)));
    QObject::connect(week.back().get(), &BackgroundScrub::found, [&](const QString& what) { found << what; });
    QObject::connect(week.back().get(), &BackgroundScrub::finished, [&] { ++finished; });
  }
  ASSERT_TRUE(testing::waitUntil([&] { return finished == static_cast<int>(BackgroundScrub::kParts); }));
  ASSERT_EQ(found.size(), 1) << found.join("\n").toStdString();
  EXPECT_EQ(found[0].toStdString(), "allhistory: the frame of \"2026-02-17\" at byte " + std::to_string(at) + " (" +
                                        std::to_string(length) + " bytes) is damaged (checksum mismatch)");
}

// The desk is told which kept backup still holds a damaged old frame whole:
// of a backup made before the frame was written and one made after, the
// later; none once the segments holding it are damaged too.
TEST(BackgroundScrubTest, ADamagedFrameIsToldWithTheBackupStillHoldingIt) {
  for (const bool segmentsDamaged : {false, true}) {
    SCOPED_TRACE(segmentsDamaged ? "segments damaged" : "segments whole");
    ordavo::testing::TempDir dir;
    const std::string data = dir.path() + "/velmora";
    const std::string place = dir.path() + "/velmora-backups";
    const store::TypeRegistry registry;
    const auto days = [&](int from, int to) {
      store::Store s(data, [](const std::string&) {});
      s.setHolding("allhistory", store::Box::Holding::Encoded);
      store::Box& box = s.openBox("allhistory");
      for (int day = from; day <= to; ++day) {
        const std::string key = "2026-02-" + std::string(day < 10 ? "0" : "") + std::to_string(day);
        box.put(store::Key(key), store::Value(std::string(300, 'a' + day % 26)));
      }
    };
    days(1, 10);
    store::dailyBackup(data, place, "2026-02-10", registry, false);
    days(11, 28);
    store::dailyBackup(data, place, "2026-03-01", registry, false);
    std::uint64_t at = 0;
    {
      store::Store s(data, [](const std::string&) {});
      s.setHolding("allhistory", store::Box::Holding::Encoded);
      at = *s.openBox("allhistory").writtenAt(store::Key("2026-02-17"));
    }
    const std::string file = data + "/allhistory.kesto";
    std::string bytes = readFile(file);
    bytes[at + 100] ^= 0x04;
    writeFile(file, bytes);
    if (segmentsDamaged) {
      for (const auto& e : std::filesystem::directory_iterator(place + "/" + store::kSegmentsFolder)) {
        std::string seg = readFile(e.path().string());
        seg[40 + (seg.size() - 40) / 2] ^= 0x10;
        writeFile(e.path().string(), seg);
      }
    }

    DataFolder folder(data);
    QStringList found;
    int finished = 0;
    std::vector<std::unique_ptr<BackgroundScrub>> week;
    for (unsigned part = 0; part < BackgroundScrub::kParts; ++part) {
      week.push_back(std::make_unique<BackgroundScrub>(folder, part, 1 << 20, std::chrono::milliseconds(1), place));
      QObject::connect(week.back().get(), &BackgroundScrub::found, [&](const QString& what) { found << what; });
      QObject::connect(week.back().get(), &BackgroundScrub::finished, [&] { ++finished; });
    }
    ASSERT_TRUE(testing::waitUntil([&] { return finished == static_cast<int>(BackgroundScrub::kParts); }));
    ASSERT_EQ(found.size(), 1) << found.join("\n").toStdString();
    const std::string told = found[0].toStdString();
    EXPECT_NE(told.find("the frame of \"2026-02-17\" at byte " + std::to_string(at)), std::string::npos) << told;
    EXPECT_TRUE(told.ends_with(segmentsDamaged ? "; no kept backup holds it whole"
                                               : "; it is still whole in the backup of 2026-03-01"))
        << told;
  }
}

// A box held decoded meets a damaged old frame at opening: the desk is told
// in red where, and that the rest of the file is kept.
TEST(BackgroundScrubTest, DamageBelowTheSyncedPointIsToldAtStart) {
  ordavo::testing::TempDir dir;
  const std::string data = dir.path() + "/velmora";
  std::uint64_t at = 0;
  {
    store::Store s(data, [](const std::string&) {});
    store::Box& box = s.openBox("students");
    for (int i = 0; i < 10; ++i) box.put(store::Key(std::to_string(i)), store::Value(std::string(100, 'x')));
    at = *box.writtenAt(store::Key("4"));
  }
  const std::string place = dir.path() + "/velmora-backups";
  store::dailyBackup(data, place, "2026-03-01", store::TypeRegistry(), false);
  const std::string file = data + "/students.kesto";
  std::string bytes = readFile(file);
  bytes[at + 50] ^= 0x04;
  writeFile(file, bytes);
  DataFolder folder(data);
  const std::string notice = folder.damagedNotice().toStdString();
  EXPECT_NE(notice.find("A data file is damaged where it was saved for good; the rest of it is kept. "), std::string::npos)
      << notice;
  EXPECT_NE(notice.find("dropped from byte " + std::to_string(at) + " (checksum mismatch)"), std::string::npos) << notice;
  EXPECT_EQ(notice.find("cut off"), std::string::npos) << notice;
  const std::string told = folder.damagedNotice(place).toStdString();
  EXPECT_NE(told.find("(checksum mismatch); it is still whole in the backup of 2026-03-01."), std::string::npos)
      << told;
}

// A scrub let go before its end stops where it is.
TEST(BackgroundScrubTest, AScrubLetGoStopsAtOnce) {
  ordavo::testing::TempDir dir;
  const std::string data = dir.path() + "/velmora";
  {
    store::Store s(data, [](const std::string&) {});
    store::Box& box = s.openBox("students");
    for (int i = 0; i < 200; ++i) box.put(store::Key(std::to_string(i)), store::Value(std::string(100, 'x')));
  }
  DataFolder folder(data);
  const auto start = std::chrono::steady_clock::now();
  {
    BackgroundScrub slow(folder, 0, 8, std::chrono::milliseconds(1000));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
}

// Walked again and again: a given number of rounds, or over and over until
// let go, each round the whole plan.
TEST(BackgroundScrubTest, RoundsWalkThePlansAgain) {
  ordavo::testing::TempDir dir;
  const std::string data = dir.path() + "/velmora";
  {
    store::Store s(data, [](const std::string&) {});
    store::Box& box = s.openBox("students");
    for (int i = 0; i < 50; ++i) box.put(store::Key(std::to_string(i)), store::Value(std::string(100, 'x')));
  }
  DataFolder folder(data);
  bool finished = false;
  BackgroundScrub three(folder, BackgroundScrub::kParts, 1024, std::chrono::milliseconds(0), {}, 3);
  QObject::connect(&three, &BackgroundScrub::finished, [&] { finished = true; });
  ASSERT_TRUE(testing::waitUntil([&] { return finished; }));
  EXPECT_EQ(three.roundsWalked(), 3u);
  EXPECT_TRUE(three.done());

  BackgroundScrub again(folder, BackgroundScrub::kParts, 1024, std::chrono::milliseconds(0), {}, 0);
  ASSERT_TRUE(testing::waitUntil([&] { return again.roundsWalked() >= 5; }));
  EXPECT_FALSE(again.done());
}

}  // namespace
}  // namespace ordavo
