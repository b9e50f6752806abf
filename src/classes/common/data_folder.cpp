/*
 * Opens the folder's store and lends it to Variables as a plain pointer for this object's
 * lifetime. Repairs the store reports are turned into one notice for the desk, and settle hands
 * over to the store's checkpoint.
 */
#include "classes/common/data_folder.h"

#include <sys/stat.h>

#include <QStringList>
#include <filesystem>

#include "store/backup/backup.h"

#include "classes/common/variables.h"
#include "store/store.h"

namespace ordavo {

DataFolder::DataFolder(const std::string& dir) : store_(openDataStore(dir)) { Variables::attach(store_.get()); }

DataFolder::~DataFolder() {
  // Detach first, or Variables would be left pointing at a destroyed store.
  Variables::attach(nullptr);
  store_.reset();
}

QString DataFolder::damagedNotice(const std::string& backupPlace) const {
  QStringList parts, below;
  for (const auto& r : store_->repairs()) {
    if (r.belowSynced) {
      struct stat st {};
      // When stat fails, device and inode go in as 0 and the backup lookup still runs.
      const bool known = ::stat(r.found.file.c_str(), &st) == 0;
      const store::DamagedFrame frame{std::filesystem::path(r.found.file).filename().string(),
                                      known ? static_cast<std::uint64_t>(st.st_dev) : 0,
                                      known ? static_cast<std::uint64_t>(st.st_ino) : 0, r.found.offset,
                                      r.found.bytes, {}};
      below << QString::fromStdString(r.found.describe() + store::whereStillWhole(backupPlace, frame));
      // Damage below the synced point is told only in the second list, since no end was cut off.
      continue;
    }
    parts << QString::fromStdString(r.found.describe()) + QStringLiteral("; ") + QString::fromStdString(r.box) +
                 QStringLiteral(": the file as found is kept as ") + QString::fromStdString(r.keptAs);
  }
  QString notice;
  if (!parts.isEmpty()) {
    notice = QStringLiteral("A damaged data file was repaired and its damaged end cut off. ") +
             parts.join(QStringLiteral("; ")) + QStringLiteral(".");
  }
  // Bytes saved for good are missing or damaged: only those are lost, and a
  // backup may hold them whole.
  if (!below.isEmpty()) {
    // Both kinds can occur at once; the space then separates their sentences.
    if (!notice.isEmpty()) notice += QStringLiteral(" ");
    notice += QStringLiteral("A data file is damaged where it was saved for good; the rest of it is kept. ") +
              below.join(QStringLiteral("; ")) + QStringLiteral(".");
  }
  return notice;
}

void DataFolder::settle() { store_->checkpoint(); }

}  // namespace ordavo
