// The Export Data page's Central Store card: the closed days waiting for the
// central store with "Push now" beside them, and the last failure in red
// below. It shares its place with the waiting messages, so it keeps to a few
// lines.
#pragma once

#include <QPointer>

#include "screens/export/export_card.h"

class QLabel;

namespace ordavo {

class CentralSender;

class CentralCard : public ExportCard {
 public:
  CentralCard(CentralSender& sender, QWidget* parent);
  // Shows the sender's count and last failure again (it also follows the
  // sender's own changes).
  void refresh();

 private:
  QPointer<CentralSender> sender_;
  QLabel* waiting_;
  QLabel* error_;
};

}  // namespace ordavo
