// The All Students table's model: the lines of a StudentTable, one column
// per AllStudents::Column; texts are made only for the cells drawn.
#pragma once

#include <QAbstractTableModel>
#include <string>

#include "classes/students/student_rows.h"

namespace ordavo {

class AllStudentsModel : public QAbstractTableModel {
 public:
  AllStudentsModel(StudentTable& table, QObject* parent);

  // The header of each column, in order.
  static const QStringList& headers();
  // The teachers joined with ", ", each name set apart for the bidi
  // algorithm so that Arabic and English names keep their own order.
  static QString teachersShown(const StudentRow& row);

  const StudentRow& line(int row) const { return table_.shown()[static_cast<std::size_t>(row)]; }

  int rowCount(const QModelIndex& parent) const override;
  int columnCount(const QModelIndex& parent) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Runs `change` on the table between a reset of the view.
  template <class F>
  void reset(F change) {
    beginResetModel();
    change();
    endResetModel();
  }

 private:
  static QString text(const StudentRow& r, int column);

  StudentTable& table_;
};

}  // namespace ordavo
