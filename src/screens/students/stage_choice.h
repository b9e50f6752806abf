// The registration form's stage list and, beside it, the branch list, which
// shows only while the chosen stage has branches.
#pragma once

#include <QString>

class QComboBox;
class QWidget;

namespace ordavo {

struct StageChoice {
  QWidget* row;       // "stageAndBranch": the two lists side by side
  QComboBox* stage;   // "stage"
  QComboBox* branch;  // "branch"
};

// Makes the two lists, children of `parent`, in their row.
StageChoice makeStageChoice(QWidget* parent);

// "Select Stage", then the twelve stages by their catalogue text carrying
// their display text, with `chosen` current. A stage that is none of these
// (a stored student's, through All Students) is shown as it stands.
void fillStages(QComboBox* list, const QString& chosen);

// The branches of `stage` with `chosen` current (shown as it stands when it
// is none of them); the list hides when the stage has no branches.
void fillBranches(QComboBox* list, const QString& stage, const QString& chosen);

}  // namespace ordavo
