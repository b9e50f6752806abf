// The Export Data page's Central Store card: the closed days waiting for the
// central store with "Push now" beside them, the days the server refused
// with its reason and "Resend", which sends them under the branch the desk
// is set to now, and the last failure in red below. It shares its place
// with the waiting messages, so it keeps to a few lines.
#pragma once

#include <QPointer>

#include "screens/export/export_card.h"

class QLabel;
class QPushButton;

namespace ordavo {

class CentralSender;

class CentralCard : public ExportCard {
 public:
  CentralCard(CentralSender& sender, QWidget* parent);

 private:
  // Shows the sender's count, last failure and refused days; again each
  // time the sender tells of a change.
  void showSender();

  QPointer<CentralSender> sender_;
  QLabel* waiting_;
  QLabel* error_;
  QLabel* refused_;
  QPushButton* resend_;
};

}  // namespace ordavo
