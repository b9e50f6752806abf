// The list of found students of the desk's searches (the Rooms page, the
// room screen, the Export Data page's history): one name button per
// student, with the student's card id (or phone) under the name.
#pragma once

#include <QListView>
#include <vector>

#include "classes/students/student_search.h"
#include "widgets/accessibility.h"

namespace ordavo {

// It draws only the rows in view, so a search that finds thousands of
// students stays quick. Each result is pressed like a button, also through
// accessibility.
class StudentResultList : public QListView, public PressableItems {
  Q_OBJECT
 public:
  explicit StudentResultList(QWidget* parent = nullptr);

  // Shows `results`, which must outlive the list; call again after they
  // changed.
  void setResults(const std::vector<StudentRef>* results);
  // The height of one result.
  int rowHeight() const;

  // Down in the search field above the list moves the keys to its first
  // result; true when `event` was that and has been handled.
  bool takeDownFrom(QObject* watched, QWidget* field, QEvent* event);

  bool isPressable(const QModelIndex& index) const override;
  void pressItem(const QModelIndex& index) override;

 signals:
  // A result was clicked, or chosen with Enter or Space.
  void picked(int row);
  // Up was pressed on the first row.
  void leftAtTop();

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  class Model;
  Model* model_;
};

}  // namespace ordavo
