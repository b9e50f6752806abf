// The dialog of the sale by serial that asks which batch is sold when more
// than one batch of codes has the serial typed (batches stored before
// serials were unique).
#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <vector>

class QDialog;

namespace ordavo {

class AppWindow;

// One batch of those that share a serial: what its button shows, and
// whether codes remain (a sold-out batch shows but cannot be chosen).
struct BatchChoice {
  QString line;
  bool remaining = false;
};

// Asks which of the batches that share `serial` is sold: one button per
// batch, the first that can be chosen holding the keys. Choosing one closes
// this dialog and calls `chosen` with its position in `batches`.
QDialog* openBatchChoiceDialog(AppWindow& window, const QString& serial, const std::vector<BatchChoice>& batches,
                               std::function<void(std::size_t)> chosen);

}  // namespace ordavo
