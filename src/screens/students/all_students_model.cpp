/*
 * Feeds a Qt table view straight from the lines StudentTable currently shows, keeping no copy of
 * its own. The view asks for row and column counts, then data() fetches one StudentRow through
 * line() and turns the asked column into text. Because each call reads the table live, a change to
 * the table has to run inside reset(), or the view goes on using counts and indexes that no longer
 * fit. The table is held by reference and must outlive the model.
 */
#include "screens/students/all_students_model.h"

#include "screens/students/all_students.h"
#include "screens/students/all_students_look.h"
#include "widgets/ui_text.h"

namespace ordavo {

using namespace all_students;

AllStudentsModel::AllStudentsModel(StudentTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {}

// headerData() indexes this list by column number, so its order must follow AllStudents::Column
// and its length must not fall below ColumnCount.
const QStringList& AllStudentsModel::headers() {
  static const QStringList h = {
      QStringLiteral("Name"),   QStringLiteral("Phone"),       QStringLiteral("Parent"),
      QStringLiteral("ID"),     QStringLiteral("Stage"),       QStringLiteral("Branch"),
      QStringLiteral("Assign Date"), QStringLiteral("Parent Job"), QStringLiteral("Teachers"),
      QStringLiteral("Actions")};
  return h;
}

QString AllStudentsModel::teachersShown(const StudentRow& row) {
  QString text;
  // U+2068 and U+2069 isolate each name for the bidi algorithm; directionOf() strips them again.
  // Since the marks are added even around an empty name, the text is non-empty after the first
  // teacher: "" and "B" still get a comma between them.
  for (const std::string& name : row.teachers()) {
    if (!text.isEmpty()) text += QStringLiteral(", ");
    text += QChar(0x2068) + qs(name) + QChar(0x2069);
  }
  return text;
}

// A valid parent means a cell, and cells of a flat table have no children, hence 0.
int AllStudentsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(table_.shown().size());
}

int AllStudentsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : AllStudents::ColumnCount;
}

QVariant AllStudentsModel::data(const QModelIndex& index, int role) const {
  // line() indexes without a check, so this test must come before it. A column out of range needs
  // none, as text() answers it with an empty string.
  if (!index.isValid() || index.row() >= rowCount({})) return {};
  const StudentRow& r = line(index.row());
  switch (role) {
    case Qt::DisplayRole:
      return index.column() == AllStudents::ActionsColumn ? QString() : text(r, index.column());
    case Qt::ToolTipRole:
      return index.column() == AllStudents::ActionsColumn ? QVariant() : QVariant(text(r, index.column()));
    case Qt::AccessibleTextRole:
      // The Actions cell shows no text of its own, so a screen reader is given the names of its
      // buttons instead.
      return index.column() == AllStudents::ActionsColumn ? kDelete + QStringLiteral(", ") + kEdit
                                                          : text(r, index.column());
    case Qt::AccessibleDescriptionRole:
      if (index.column() == AllStudents::NameColumn) return QStringLiteral("Enter shows the student");
      if (index.column() == AllStudents::TeachersColumn) return QStringLiteral("Enter shows the teachers");
      if (index.column() == AllStudents::ActionsColumn) return QStringLiteral("Enter edits, the Delete key deletes");
      return {};
    case Qt::TextAlignmentRole:
      return int(Qt::AlignCenter);
    default:
      return {};
  }
}

QVariant AllStudentsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= AllStudents::ColumnCount) return {};
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return headers()[section];
  return {};
}

QString AllStudentsModel::text(const StudentRow& r, int column) {
  switch (column) {
    case AllStudents::NameColumn: return qs(r.name());
    case AllStudents::PhoneColumn: return qs(r.phone());
    case AllStudents::ParentColumn: return qs(r.parent());
    case AllStudents::IdColumn: return qs(r.id);
    case AllStudents::StageColumn: return qs(r.stage());
    case AllStudents::BranchColumn: return qs(r.branch());
    case AllStudents::AssignDateColumn: return qs(r.assignDate());
    case AllStudents::ParentJobColumn: return qs(r.parrentJob());
    case AllStudents::TeachersColumn: return teachersShown(r);
    default: return {};
  }
}

}  // namespace ordavo
