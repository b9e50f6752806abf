// Every registered student in one table, over the main screen: search it,
// look at a student and its teachers, delete a student, or take a student's
// texts back into the registration form for correcting.
#pragma once

#include <QRect>
#include <QWidget>
#include <string>

#include "classes/students/student_rows.h"

class QLineEdit;
class QTableView;

namespace ordavo {

class AllStudentsModel;
class AppWindow;
struct DeskState;

class AllStudents : public QWidget {
  Q_OBJECT
 public:
  // The table's columns, in order.
  enum Column {
    NameColumn,
    PhoneColumn,
    ParentColumn,
    IdColumn,
    StageColumn,
    BranchColumn,
    AssignDateColumn,
    ParentJobColumn,
    TeachersColumn,
    ActionsColumn,
    ColumnCount
  };

  AllStudents(AppWindow& window, DeskState& state, QWidget* parent = nullptr);

  // The buttons of a row, in the last column.
  enum RowButton { DeleteButton, EditButton, PrintCardButton, RowButtonCount };
  // Where a row's button lies inside a cell of the last column.
  static QRect rowButtonRect(const QRect& cell, int button);
  static QRect deleteButtonRect(const QRect& cell) { return rowButtonRect(cell, DeleteButton); }
  static QRect editButtonRect(const QRect& cell) { return rowButtonRect(cell, EditButton); }

  const StudentTable& table() const { return table_; }

  // A press on a cell (the name or the teachers) or on a row's button
  // (RowButton), by mouse, keyboard or accessibility.
  void pressCell(int line, int column);
  void pressRowButton(int line, int button);

 signals:
  // The back control, or an edit that filled the registration form.
  void closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class View;

  QWidget* buildTopBar();
  void search(const QString& text);
  void reload();
  void openStudent(int line);
  void openTeachers(int line);
  void remove(const std::string& phone);
  void edit(const StudentRow& row);
  void printCard(const StudentRow& row);

  AppWindow& window_;
  DeskState& state_;
  StudentTable table_;
  AllStudentsModel* model_;
  QLineEdit* search_;
  QTableView* view_;
};

}  // namespace ordavo
