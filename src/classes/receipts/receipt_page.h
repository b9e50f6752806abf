// A receipt's page: right-to-left lines in the catalogue's language, as long
// as the receipt, on paper 58 or 80 mm wide.
#pragma once

#include <QString>

#include "adapters/receipt.h"
#include "classes/printing/printing.h"

namespace ordavo {

// The print job of `receipt` for `queue`; `family` is the Arabic font's
// family. A reprint (`copy`) is marked "نسخة".
PrintJob receiptJob(const Receipt& receipt, bool copy, const QString& queue, int paperMm,
                    const QString& family);

}  // namespace ordavo
