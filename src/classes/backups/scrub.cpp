#include "classes/backups/scrub.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDate>
#include <QMetaObject>
#include <filesystem>

#include "classes/common/data_folder.h"
#include "store/error.h"
#include "store/store.h"
#include "store/scrub.h"

namespace ordavo {

std::string whereStillWhole(const std::string& backupPlace, const store::DamagedFrame& frame) {
  if (backupPlace.empty()) return {};
  const std::string date = store::newestBackupHolding(backupPlace, frame);
  return date.empty() ? "; no kept backup holds it whole" : "; it is still whole in the backup of " + date;
}

struct BackgroundScrub::Plans {
  std::vector<store::Box::ScrubPlan> list;
};

BackgroundScrub::BackgroundScrub(const DataFolder& folder, unsigned part, std::uint64_t slice,
                                 std::chrono::milliseconds pause, std::string backupPlace, QObject* parent)
    : QObject(parent), backupPlace_(std::move(backupPlace)) {
  // Taken here, on the desk's thread: the walk itself reads only its files.
  auto plans = std::make_shared<Plans>(Plans{folder.store_->scrubPlans()});
  thread_ = std::thread([this, plans, part, slice, pause] { run(plans, part, slice, pause); });
}

BackgroundScrub::~BackgroundScrub() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

unsigned BackgroundScrub::partOfToday() { return static_cast<unsigned>(QDate::currentDate().dayOfWeek() - 1) % kParts; }

void BackgroundScrub::run(std::shared_ptr<Plans> plans, unsigned part, std::uint64_t slice,
                          std::chrono::milliseconds pause) {
  // The lowest priority for this thread alone (Linux: a thread's nice value).
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
  const auto tell = [this](const std::string& what) {
    QMetaObject::invokeMethod(this, [this, text = QString::fromStdString(what)] { emit found(text); },
                              Qt::QueuedConnection);
  };
  for (auto& plan : plans->list) {
    try {
      const std::string boxFile = std::filesystem::path(plan.path).filename().string();
      const std::uint64_t device = plan.device, inode = plan.inode;
      store::Scrub scrub(std::move(plan), part, kParts);
      for (;;) {
        const bool more = scrub.step(slice);
        std::unique_lock<std::mutex> lock(mutex_);
        if (stop_) return;
        if (!more) break;
        wake_.wait_for(lock, pause, [this] { return stop_; });
        if (stop_) return;
      }
      for (const auto& f : scrub.findings()) {
        tell(f.describe() + whereStillWhole(backupPlace_, {boxFile, device, inode, f.offset, f.bytes, f.key}));
      }
    } catch (const store::StoreError& e) {
      tell(e.what());
    }
  }
  QMetaObject::invokeMethod(this, [this] { emit finished(); }, Qt::QueuedConnection);
}

}  // namespace ordavo
