#include "classes/common/data_folder.h"

#include <QStringList>

#include "classes/common/variables.h"
#include "store/store.h"

namespace ordavo {

DataFolder::DataFolder(const std::string& dir) : store_(openDataStore(dir)) { Variables::attach(store_.get()); }

DataFolder::~DataFolder() {
  Variables::attach(nullptr);
  store_.reset();
}

QString DataFolder::damagedNotice() const {
  QStringList parts;
  for (const auto& r : store_->repairs()) {
    parts << QString::fromStdString(r.found.describe()) + QStringLiteral("; ") + QString::fromStdString(r.box) +
                 QStringLiteral(": the file as found is kept as ") + QString::fromStdString(r.keptAs);
  }
  if (parts.isEmpty()) return {};
  return QStringLiteral("A damaged data file was repaired and its damaged end cut off. ") +
         parts.join(QStringLiteral("; ")) + QStringLiteral(".");
}

void DataFolder::settle() { store_->checkpoint(); }

}  // namespace ordavo
