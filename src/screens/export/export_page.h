// The Export Data page: seven cards (and, when they are used, the waiting
// messages and the closed days waiting for the central store) for what the desk does with the day and
// the registry as a whole. Settings (the admin password, the stage move), the
// all-students, books and online-codes exports with their filters, the day's
// summary (earnings, WhatsApp, the summary workbook and report, Save &
// Clear), the history of a date and the history of a student.
//
// Files are written away from the desk's thread; each button shows progress
// and does not start its work again until it has finished, and the desk is
// told in green where the file went or in red why there is none.
//
// The settings, date and central store cards, and the look all cards share,
// have files of their own beside this one; what the buttons do is in
// export_page_actions.cpp.
#pragma once

#include <functional>
#include <vector>

#include "screens/app/page.h"

class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace ordavo {

class Outbox;
struct CashCount;

class BusyButton;
class DateCard;
class SettingsCard;
class StudentResultList;
struct WorkbookPlan;

class ExportPage : public Page {
  Q_OBJECT
 public:
  ExportPage(AppWindow& window, DeskState& state, QWidget* parent = nullptr);
  void showAgain() override;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  struct FilterCard {
    QComboBox* stage = nullptr;
    QComboBox* teacher = nullptr;
    BusyButton* download = nullptr;
    QString* stageValue = nullptr;
    QString* teacherValue = nullptr;
    bool* busy = nullptr;
    bool catalogueStages = false;  // stage values are catalogue texts (books, codes)
  };

  QFrame* buildFilterCard(const QString& name, const QString& heading, const QString& prefix,
                          FilterCard& card);
  QFrame* buildSummaryCard();
  QFrame* buildHistoryCard();
  QFrame* buildOutboxCard(Outbox& outbox);
  void placeCards();
  void fillFilters(FilterCard& card);
  void showEarnings();
  void showWork();

  void saveAdminPassword();
  void saveStageMove();
  void downloadFilter(FilterCard& card, const std::function<WorkbookPlan()>& plan);
  void sendWhatsapp();
  void downloadSummary();
  void saveAndClear();
  void closeDay(const CashCount& count);
  void downloadDate();
  void downloadHistory();
  void searchHistory(const QString& q);
  void pickHistory(int row);
  void showHistoryResults();

  // Runs `work` away from the desk's thread with `flag` set, then tells the
  // desk its outcome. The page may be gone by then; the flag is reset all
  // the same.
  void writeInBackground(bool& flag, std::function<QString()> work);

  QScrollArea* scroll_;
  QWidget* content_;
  QGridLayout* grid_;
  std::vector<QFrame*> cards_;
  int columns_ = 0;

  SettingsCard* settings_;
  FilterCard students_, books_, codes_;
  QLabel* earnings_;
  QLabel* lastCount_;  // the last close's difference
  BusyButton* whatsapp_;
  BusyButton* summary_;
  BusyButton* saveAndClear_;
  DateCard* date_;
  QLineEdit* historySearch_;
  QLabel* startSearching_;
  StudentResultList* historyResults_;
  QLabel* selected_;
  BusyButton* downloadHistory_;
};

}  // namespace ordavo
