// The desk's scrub: every day, on a thread of its own at the lowest
// priority, one seventh of the bytes each box's hint says were synced is
// read and checked (a week walks them all), a slice at a time with a pause
// between slices, so the desk never waits for it. Each damaged frame found
// is told with its box, key and offset.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "store/box.h"

namespace ordavo {


class DataFolder;

class BackgroundScrub : public QObject {
  Q_OBJECT

 public:
  // The parts a week's walk is cut into, one a day.
  static constexpr unsigned kParts = 7;
  // Walks `part` (0 to kParts - 1; kParts: all) of what the hint of every box of
  // `folder` covers (as the boxes are now), `slice` bytes at a time,
  // `pause` between slices. Starts at once. Each damaged frame is told
  // with the kept backup of `backupPlace` that still holds it whole.
  // `rounds` walks of it (0: over and over until let go), with the plans
  // taken once.
  BackgroundScrub(const DataFolder& folder, unsigned part, std::uint64_t slice, std::chrono::milliseconds pause,
                  std::string backupPlace = {}, unsigned rounds = 1, QObject* parent = nullptr);
  // Stops the walk where it is and waits for its thread.
  ~BackgroundScrub() override;
  BackgroundScrub(const BackgroundScrub&) = delete;
  BackgroundScrub& operator=(const BackgroundScrub&) = delete;

  // Whether the walk has ended (walked to its end, or let go).
  bool done() const { return done_; }
  // The walks of it ended so far.
  unsigned roundsWalked() const { return rounds_; }

  // Today's part: the day of the week (Monday 0).
  static unsigned partOfToday();

 signals:
  // A damaged frame ("allhistory: the frame of \"2026-03-01\" at byte 1234
  // (77 bytes) is damaged (checksum mismatch); it is still whole in the
  // backup of 2026-05-03"), or a box that could not be read.
  void found(const QString& what);
  void finished();

 private:
  struct Plans;
  void run(const Plans& plans, unsigned part, std::uint64_t slice, std::chrono::milliseconds pause, unsigned rounds);
  bool walk(const Plans& plans, unsigned part, std::uint64_t slice, std::chrono::milliseconds pause,
            std::vector<std::uint8_t>& buffer);

  std::shared_ptr<Plans> plans_;
  std::string backupPlace_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::atomic<bool> done_ = false;
  std::atomic<unsigned> rounds_ = 0;
  std::thread thread_;
};

}  // namespace ordavo
