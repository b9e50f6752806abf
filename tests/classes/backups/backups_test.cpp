// The desk's backups on a thread of their own: the program's end never
// waits long for one that hangs, one let go never reports to a desk that is
// gone, and the next backup of the day is made whole after it.
#include "classes/backups/backups.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDate>
#include <QDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <mutex>
#include <set>

#include "data_folder_fixture.h"
#include "event_loop.h"
#include "store/backup/backup.h"
#include "store/file.h"

namespace ordavo {
namespace {

namespace fs = std::filesystem;

std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

class BackgroundBackupTest : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    Variables().students.put(store::Key("0100"), store::Value("Mona"));
  }
  QString data() const { return QString::fromStdString(dir.path() + "/velmora"); }

  // Runs one backup of the day to its end; returns its failure ("" when made).
  QString backUp(const QString& place) {
    BackgroundBackup b(data(), place, kDay, false);
    std::optional<QString> failure;
    QObject::connect(&b, &BackgroundBackup::finished, [&](const QString& f) { failure = f; });
    EXPECT_TRUE(testing::waitUntil([&] { return failure.has_value(); }));
    return failure.value_or("never ended");
  }

  const QDate kDay{2026, 12, 15};
};

// A failed backup is told to the desk once a day, however often the desk
// starts; the day told is kept in the settings.
TEST_F(BackgroundBackupTest, AFailedBackupIsToldOnceADay) {
  EXPECT_TRUE(Backups::tellFailureToday(kDay));
  EXPECT_FALSE(Backups::tellFailureToday(kDay));
  EXPECT_EQ(Variables().settings.get(store::Key(kBackupNoticeDate)), store::Value("2026-12-15"));
  EXPECT_TRUE(Backups::tellFailureToday(kDay.addDays(1)));
  EXPECT_FALSE(Backups::tellFailureToday(kDay.addDays(1)));
}

// Closing the desk never waits more than a few seconds for a backup whose
// place hangs (a stalled network share), so the program ends and frees the
// data folder; the backup let go gives up once it can, never telling the
// desk that is gone, and the next backup of the day is made whole.
TEST_F(BackgroundBackupTest, TheEndNeverWaitsLongForABackupThatHangs) {
  struct Case {
    const char* what;
    bool otherProgramHoldsThePlace;  // else the copy stalls after its first file
  };
  const Case cases[] = {
      {"the copy stalls", false},
      {"another program holds the backup place", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string place = dir.path() + "/place-" + std::to_string(n++);
    fs::create_directories(place);
    std::mutex mutex;
    std::condition_variable changed;
    bool stalled = false, released = false;
    const auto stall = [&](int step) {
      if (step != 0) return;
      std::unique_lock<std::mutex> lock(mutex);
      stalled = true;
      changed.notify_all();
      changed.wait(lock, [&] { return released; });
    };
    int holding[2], release[2];
    ASSERT_EQ(::pipe(holding), 0);
    ASSERT_EQ(::pipe(release), 0);
    pid_t holder = -1;
    if (c.otherProgramHoldsThePlace) {
      holder = ::fork();
      if (holder == 0) {
        const int fd = ::open((place + "/" + store::kBackupPlaceLock).c_str(), O_RDWR | O_CREAT, 0600);
        char b = 1;
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(holding[1], &b, 1) != 1) ::_exit(1);
        ::read(release[0], &b, 1);
        ::_exit(0);
      }
      char b = 0;
      ASSERT_EQ(::read(holding[0], &b, 1), 1);
    }

    auto backup = std::make_unique<BackgroundBackup>(data(), QString::fromStdString(place), kDay, false,
                                                     nullptr, c.otherProgramHoldsThePlace
                                                                  ? std::function<void(int)>()
                                                                  : std::function<void(int)>(stall));
    bool told = false;
    QObject::connect(backup.get(), &BackgroundBackup::finished, [&] { told = true; });
    if (!c.otherProgramHoldsThePlace) {
      std::unique_lock<std::mutex> lock(mutex);
      ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(15), [&] { return stalled; })) << c.what;
    }
    const auto start = std::chrono::steady_clock::now();
    backup.reset();  // as closing the desk does
    EXPECT_LT(std::chrono::steady_clock::now() - start, BackgroundBackup::kCloseWait + std::chrono::seconds(5))
        << c.what;

    // The hang ends; the backup let go gives up and ends on its own.
    {
      const std::lock_guard<std::mutex> lock(mutex);
      released = true;
    }
    changed.notify_all();
    if (holder > 0) {
      char b = 1;
      ASSERT_EQ(::write(release[1], &b, 1), 1);
      ::waitpid(holder, nullptr, 0);
    }
    for (int fd : {holding[0], holding[1], release[0], release[1]}) ::close(fd);
    EXPECT_TRUE(testing::waitUntil([] { return BackgroundBackup::running() == 0; })) << c.what;
    QCoreApplication::processEvents();
    EXPECT_FALSE(told) << c.what;

    EXPECT_EQ(backUp(QString::fromStdString(place)), "") << c.what;
    EXPECT_EQ(namesIn(place), (std::set<std::string>{store::kBackupPlaceLock, "2026-12-15", store::kSegmentsFolder}))
        << c.what;
    const std::vector<std::string> boxes = store::backupBoxNames(place + "/2026-12-15");
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "students.kesto"), 1) << c.what;
    EXPECT_EQ(store::backupBoxBytes(place + "/2026-12-15", "students.kesto"), store::file::readFully(data().toStdString() + "/students.kesto"))
        << c.what;
  }
}

// A backup that ends in time is waited for, and tells how it went.
TEST_F(BackgroundBackupTest, ABackupThatEndsInTimeIsWaitedFor) {
  const QString place = QString::fromStdString(dir.path() + "/place");
  auto backup = std::make_unique<BackgroundBackup>(data(), place, kDay, false);
  EXPECT_TRUE(backup->endBy(std::chrono::steady_clock::now() + std::chrono::seconds(30)));
  EXPECT_EQ(BackgroundBackup::running(), 0);
  EXPECT_TRUE(fs::exists(place.toStdString() + "/2026-12-15/" + store::kBackupMarker));
}

// The backup folder set by hand is made readable by its owner only, as is
// the file naming it; a folder there already keeps its mode.
TEST_F(BackgroundBackupTest, TheBackupFolderSetByHandIsPrivate) {
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir.path() + "/config"));
  const mode_t umaskBefore = ::umask(022);
  const auto modeOf = [](const std::string& p) { return static_cast<unsigned>(fs::status(p).permissions()); };
  std::ostringstream out;
  const std::string made = dir.path() + "/usb/backups";
  EXPECT_EQ(Backups::runSetBackupFolder(QString::fromStdString(made), out), 0) << out.str();
  EXPECT_EQ(modeOf(made), 0700u);
  EXPECT_EQ(modeOf(dir.path() + "/usb"), 0700u);
  const std::string config = Backups::configFilePath().toStdString();
  EXPECT_EQ(modeOf(config), 0600u);
  EXPECT_EQ(Backups(data()).root().toStdString(), made);

  const std::string existing = dir.path() + "/shared";
  fs::create_directories(existing);
  fs::permissions(existing, fs::perms(0755));
  EXPECT_EQ(Backups::runSetBackupFolder(QString::fromStdString(existing), out), 0) << out.str();
  EXPECT_EQ(modeOf(existing), 0755u);

  std::ofstream(dir.path() + "/a-file") << "x";
  EXPECT_EQ(Backups::runSetBackupFolder(QString::fromStdString(dir.path() + "/a-file/backups"), out), 1);
  EXPECT_EQ(Backups(data()).root().toStdString(), existing);
  ::umask(umaskBefore);
  qunsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace ordavo
