/*
 * Walks one part of every box on a low-priority thread and reports damaged frames through signals.
 * The constructor takes the scrub plans and starts the thread; run() repeats walk() for the rounds
 * asked, and walk() goes box by box, slice by slice. The destructor raises stop_ and wakes the
 * pause, so the walk ends at its next check.
 */
#include "classes/backups/scrub.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDate>
#include <QMetaObject>
#include <filesystem>

#include "classes/common/data_folder.h"
#include "store/backup/backup.h"
#include "store/error.h"
#include "store/store.h"
#include "store/scrub.h"

namespace ordavo {

struct BackgroundScrub::Plans {
  std::vector<std::shared_ptr<const store::Box::ScrubPlan>> list;
};

BackgroundScrub::BackgroundScrub(const DataFolder& folder, unsigned part, std::uint64_t slice,
                                 std::chrono::milliseconds pause, std::string backupPlace, unsigned rounds,
                                 QObject* parent)
    : QObject(parent), backupPlace_(std::move(backupPlace)) {
  // Taken here, on the desk's thread: the walk itself reads only its files.
  // Kept here, so they are let go on this thread too, never under the
  // walk's low priority while the desk allocates.
  plans_ = std::make_shared<Plans>();
  for (auto& plan : folder.store_->scrubPlans())
    plans_->list.push_back(std::make_shared<const store::Box::ScrubPlan>(std::move(plan)));
  // Started last, since the thread reads plans_ and backupPlace_ at once.
  thread_ = std::thread([this, part, slice, pause, rounds] { run(*plans_, part, slice, pause, rounds); });
}

BackgroundScrub::~BackgroundScrub() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex, so the walk cannot check stop_, miss the wake-up and sleep out its
    // pause.
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// Qt counts Monday as 1 and Sunday as 7, so Wednesday gives 2 and Sunday 6.
unsigned BackgroundScrub::partOfToday() { return static_cast<unsigned>(QDate::currentDate().dayOfWeek() - 1) % kParts; }

void BackgroundScrub::run(const Plans& plans, unsigned part, std::uint64_t slice, std::chrono::milliseconds pause,
                          unsigned rounds) {
  // The lowest priority for this thread alone (Linux: a thread's nice value).
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
  // Sets done_ on both ways out, while finished is posted only after the last round.
  struct Done {
    std::atomic<bool>& done;
    ~Done() { done = true; }
  } ended{done_};
  // One buffer for every box and round: nothing is allocated while walking.
  std::vector<std::uint8_t> buffer;
  for (unsigned round = 0; rounds == 0 || round < rounds; ++round) {
    if (!walk(plans, part, slice, pause, buffer)) return;
    ++rounds_;
  }
  QMetaObject::invokeMethod(this, [this] { emit finished(); }, Qt::QueuedConnection);
}

bool BackgroundScrub::walk(const Plans& plans, unsigned part, std::uint64_t slice, std::chrono::milliseconds pause,
                           std::vector<std::uint8_t>& buffer) {
  const auto tell = [this](const std::string& what) {
    QMetaObject::invokeMethod(this, [this, text = QString::fromStdString(what)] { emit found(text); },
                              Qt::QueuedConnection);
  };
  for (const auto& plan : plans.list) {
    // Caught per box: one that cannot be read is told, and the walk goes on with the next.
    try {
      store::Scrub scrub(plan, part, kParts);
      scrub.readInto(buffer);
      for (;;) {
        // Reads without the lock, so a stop waits for one slice at most. A stopped walk returns
        // before telling this box's findings.
        const bool more = scrub.step(slice);
        std::unique_lock<std::mutex> lock(mutex_);
        if (stop_) return false;
        if (!more) break;
        wake_.wait_for(lock, pause, [this] { return stop_; });
        if (stop_) return false;
      }
      // The lock is released by now, so looking through the backups does not hold the mutex.
      for (const auto& f : scrub.findings()) {
        const store::DamagedFrame frame{std::filesystem::path(plan->path).filename().string(), plan->device,
                                        plan->inode, f.offset, f.bytes, f.key};
        tell(f.describe() + store::whereStillWhole(backupPlace_, frame));
      }
    } catch (const store::StoreError& e) {
      tell(e.what());
    }
  }
  return true;
}

}  // namespace ordavo
