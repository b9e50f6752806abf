// The room screen's table of attendances: card id, name, fee, mark and note
// per row, and an information button that shows the student's name, card
// id, phone and parent's phone.
#pragma once

#include <QTableWidget>
#include <vector>

#include "classes/rooms/session_entries.h"

namespace ordavo {

class SessionTable : public QTableWidget {
  Q_OBJECT
 public:
  explicit SessionTable(QWidget* parent = nullptr);

  void setRows(const std::vector<SessionRow>& rows);

  // Shows the information dialog of row `row` and returns it.
  QDialog* openInformation(int row);

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  std::vector<SessionRow> rows_;
};

}  // namespace ordavo
