// What the students' screens keep for the whole run: the registration form
// (and a stored student being corrected through it) and the All Students
// search. Part of DeskState.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "adapters/records.h"

namespace ordavo {

// A stored student being corrected through the registration form, with the
// card id and school the form held before, which the next registration
// takes up again.
struct Correction {
  Student original;      // as stored when the edit began
  QString idBefore;      // the card id field before the edit
  QString schoolBefore;  // the school field before the edit
};

// The registration form of the Add Student page.
struct RegistrationState {
  QString stdName;
  QString stdPhone;
  QString stdParrentPhone;
  QString stdParrentJob;
  QString school;
  QString id;                        // the card id field
  QString stdStage = QStringLiteral("select");
  QString stdBranch = QStringLiteral("2dby");
  std::vector<Teacher> teachersFromDB;  // teachers offered by "Select Teacher"
  std::optional<Correction> correcting;  // set while a stored student is being corrected
  QString lastActivated;                 // the phone of the student Activate stored last, for "Print card"

  // Fills the form with a stored student's texts, for correcting it (All
  // Students): name, phone, parent phone, parent job, stage and branch. The
  // card id and school stay as they are; the page shows the texts when it
  // is next shown.
  void controllers(const QString& name, const QString& phone, const QString& parentPhone,
                   const QString& parentJob, const QString& stage, const QString& branch) {
    stdName = name;
    stdPhone = phone;
    stdParrentPhone = parentPhone;
    stdParrentJob = parentJob;
    stdStage = stage;
    stdBranch = branch;
  }

  // After a registration: the student's texts go, no stage is chosen, the
  // branch is the default; the school and card id stay for the next student.
  void clearStudent() {
    stdName.clear();
    stdPhone.clear();
    stdParrentPhone.clear();
    stdParrentJob.clear();
    stdStage = QStringLiteral("select");
    stdBranch = QStringLiteral("2dby");
  }
};

// Starts correcting a stored student: the form gets its texts, card id and
// school, the choice of teachers its own teachers. Throws StoreError when
// the choice cannot be stored (the form is then left as it was).
void startCorrection(RegistrationState& r, const Student& student);
// Ends the correction, saved or not, leaving the form as after a
// registration: the student's texts and the choice of teachers emptied, the
// card id and school as they were before it. Nothing happens when no
// correction is running. Throws StoreError (changing nothing) when the
// choice cannot be emptied.
void leaveCorrection(RegistrationState& r);

// The All Students screen.
struct AllStudentsState {
  QString search;
};

}  // namespace ordavo
