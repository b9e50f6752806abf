// The "Add Student" page: the registration form. Every text and choice lives
// in DeskState::registration, so the page can be left and found again as it
// was, and All Students can fill it (RegistrationState::controllers).
#pragma once

#include "adapters/records.h"
#include "screens/app/page.h"

class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ordavo {

struct StudentForm;
enum class FormIcon;

class AddStudentPage : public Page {
  Q_OBJECT
 public:
  AddStudentPage(AppWindow& window, DeskState& state, QWidget* parent = nullptr);
  // Shows the form as the state holds it.
  void showAgain() override { showForm(); }

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  QWidget* buildForm();
  void showForm();
  // Adds an outlined field for `text`, a text of the desk state, to the
  // fields placed by placeFields.
  void addField(QWidget* parent, const QString& objectName, const QString& label, FormIcon icon,
                QString& text);
  void chooseStage(int index);
  void chooseBranch(int index);
  void getTeachers();
  void openTeacherDialog();
  void activate();
  void askAlreadyExists(const Student& student);
  // Stores the registration or correction and clears the form; true when
  // stored. A new student is welcomed in the same desk action when `welcome`.
  bool saveAtOnce(const Student& student, bool welcome = false);
  StudentForm form() const;
  void leaveEdit();
  void leaveEditWhenCleared();
  void placeShowAll();
  // One field per row when the page is high enough for the whole form,
  // else two per row, so "Activate" shows without scrolling.
  void fitForm();
  void placeFields(int columns);

  QList<std::pair<QLineEdit*, QString*>> fields_;  // every text field with its state text
  QFrame* editBanner_ = nullptr;
  QLabel* editLabel_ = nullptr;
  QComboBox* stage_ = nullptr;
  QComboBox* branch_ = nullptr;
  QPushButton* showAll_ = nullptr;
  QPushButton* printCard_ = nullptr;    // "Print card" for the student stored last
  QWidget* form_ = nullptr;             // what the page scrolls
  QWidget* holder_ = nullptr;           // the form's column inside it
  QGridLayout* fieldGrid_ = nullptr;    // the five fields, then stage and branch
  QList<QWidget*> fieldCells_;
  int fieldColumns_ = 0;
};

}  // namespace ordavo
