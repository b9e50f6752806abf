// What the Export Data page keeps for the whole run. Part of DeskState.
#pragma once

#include <QDate>
#include <QString>

namespace ordavo {

// The Export Data page: the settings card, the export filters, the work
// running on the summary card and the calendar.
struct ExportState {
  QString adminPassword;  // the new admin password typed
  QString moveFromStage;  // the stage move's lists: none chosen at first
  QString moveToStage;
  // The filters' values: "All", "" ("Select a teacher"), a name or a stage.
  QString allStudentsStage = QStringLiteral("All");
  QString allStudentsTeacher = QStringLiteral("All");
  QString booksStage = QStringLiteral("All");
  QString booksTeacher = QStringLiteral("All");
  QString codesStage = QStringLiteral("All");
  QString codesTeacher = QStringLiteral("All");
  // True while that work runs; its button then shows progress and does not
  // start it again.
  bool sendingWhatsapp = false;
  bool savingDay = false;
  bool exportingStudents = false;
  bool exportingBooks = false;
  bool exportingCodes = false;
  bool downloadingSummary = false;
  bool downloadingDate = false;
  bool downloadingHistory = false;
  QDate selectedDay;  // the calendar's picked day; today when the main screen opens
  QDate focusedDay;   // the month shown
};

}  // namespace ordavo
