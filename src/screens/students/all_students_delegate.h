// How the All Students table draws its cells: the name and the teachers as
// outlined buttons, the last column as a red delete and a blue edit button.
// A click on one of them is passed to the screen once the view is done with
// it.
#pragma once

#include <QStyledItemDelegate>

namespace ordavo {

class AllStudents;

class AllStudentsDelegate : public QStyledItemDelegate {
 public:
  AllStudentsDelegate(AllStudents* screen, QObject* parent);

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

 private:
  AllStudents* screen_;
};

}  // namespace ordavo
