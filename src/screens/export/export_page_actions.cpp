// What the Export Data page's buttons do.
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <exception>

#include "classes/accounts/accounts.h"
#include "classes/common/background.h"
#include "classes/day/history_workbook.h"
#include "classes/day_close/admin_report.h"
#include "classes/day_close/day_close.h"
#include "classes/files/exports.h"
#include "classes/files/report_files.h"
#include "classes/files/workbook.h"
#include "classes/messages/gateway.h"
#include "classes/students/stage_move.h"
#include "screens/accounts/admin_password_dialog.h"
#include "screens/app/app_window.h"
#include "screens/app/desk_state.h"
#include "screens/export/cash_count_dialog.h"
#include "screens/export/export_page.h"
#include "screens/export/settings_card.h"
#include "screens/rooms/rooms_page.h"
#include "widgets/busy_button.h"
#include "widgets/ui_text.h"

namespace ordavo {

namespace {

// DeskError carries its own full text, so it is tried first; the cast gives null for other
// exceptions, and those fall back to what().
QString reasonOf(const std::exception& e) {
  if (const auto* r = dynamic_cast<const DeskError*>(&e)) return QString::fromStdString(r->full());
  return QString::fromUtf8(e.what());
}

QString savedText(const QString& path) { return QStringLiteral("Saved ") + QDir::toNativeSeparators(path); }

}  // namespace

// Shared by the download buttons: it raises the flag, repaints the buttons, runs the work
// elsewhere and reports back through the window. The flag is held as a raw pointer until the work
// ends, so it must live in storage that outlasts the page, as the ExportState fields in DeskState
// do; a page member could be gone by then.
void ExportPage::writeInBackground(bool& flag, std::function<QString()> work) {
  flag = true;
  showWork();
  QPointer<ExportPage> page(this);
  AppWindow* window = &window_;
  bool* running = &flag;
  // The window outlives the page (Save & Clear replaces the screen), so the
  // outcome always reaches the desk and the flag always goes down.
  runInBackground(window, std::move(work), [page, window, running](const QString& path, const QString& error) {
    *running = false;
    // An empty error means success, and the text from the work is then shown after "Saved ". It
    // may be a plain path or a phrase such as downloadSummary's "a.xlsx and b.pdf in <folder>".
    if (error.isEmpty()) {
      window->showDone(savedText(path));
    } else {
      window->showFailure(error);
    }
    // Runs after the flag is lowered, so the repaint finds the button free again. The QPointer is
    // null once the page has been destroyed.
    if (page) page->showWork();
  });
}

// The new password comes from the settings card, and AdminPasswordDialog then asks for a second
// one; changeAdminPassword gets the dialog's password first and the new one second. The change is
// made only when the dialog is accepted.
void ExportPage::saveAdminPassword() {
  const QString typed = settings_->passwordField()->text();
  if (typed.isEmpty()) {
    window_.showFailure(messageFor(AdminPasswordResult::MissingField));
    return;
  }
  auto* ask = new AdminPasswordDialog(&window_);
  connect(ask, &QDialog::finished, ask, &QObject::deleteLater);
  // The typed text is captured by value, so editing the field while the dialog is open does not
  // alter what is saved. With the page as context, the connection disappears if the page does.
  connect(ask, &QDialog::accepted, this, [this, ask, typed] {
    try {
      const AdminPasswordResult r = Accounts().changeAdminPassword(u8(ask->password()), u8(typed));
      // On a refusal the handler leaves before the clearing below, so the typed password stays in
      // the field for another try.
      if (r != AdminPasswordResult::Changed) {
        window_.showFailure(messageFor(r));
        return;
      }
      state_.exportData.adminPassword.clear();
      settings_->passwordField()->clear();
      window_.messageBar().show(messageFor(r), MessageBar::Kind::Brand);
    } catch (const std::exception& e) {
      window_.showFailure(QStringLiteral("The admin password was not saved: ") + reasonOf(e));
    }
  });
  ask->open();
}

void ExportPage::saveStageMove() {
  const ExportState& e = state_.exportData;
  if (e.moveFromStage.isEmpty() || e.moveToStage.isEmpty()) {
    window_.showFailure(QStringLiteral("Please fill in all fields"));
    return;
  }
  // The move runs directly on the desk's thread, so "Done" is shown only after moveStage has
  // returned without throwing.
  try {
    moveStage(u8(e.moveFromStage), u8(e.moveToStage));
    window_.messageBar().show(QStringLiteral("Done"), MessageBar::Kind::Brand);
  } catch (const std::exception& ex) {
    window_.showFailure(QStringLiteral("The students were not moved: ") + reasonOf(ex));
  }
}

void ExportPage::downloadFilter(FilterCard& card, const std::function<WorkbookPlan()>& plan) {
  if (*card.busy) return;
  // The plan is read from the boxes here; only the writing goes away.
  std::shared_ptr<WorkbookPlan> made;
  // The plan is built before the busy flag is raised, so a failure here can return without
  // anything to reset. The shared pointer lets the copyable std::function carry the plan without
  // duplicating it.
  try {
    made = std::make_shared<WorkbookPlan>(plan());
  } catch (const std::exception& e) {
    window_.showFailure(reasonOf(e));
    return;
  }
  const QString dir = QDir::currentPath();
  writeInBackground(*card.busy, [made, dir] { return writeWorkbook(*made, dir); });
}

// Sending does not go through writeInBackground: the gateway takes a callback without a result, so
// this page learns only that the run has ended. The flag is lowered through a pointer into
// DeskState even if the page has gone by then.
void ExportPage::sendWhatsapp() {
  ExportState& e = state_.exportData;
  if (e.sendingWhatsapp) return;
  e.sendingWhatsapp = true;
  showWork();
  QPointer<ExportPage> page(this);
  bool* running = &e.sendingWhatsapp;
  try {
    Gateway().sendWhatsapp([page, running] {
      *running = false;
      if (page) page->showWork();
    });
  } catch (const std::exception& ex) {
    // When the call throws, the flag is lowered here; left up, the check at the top would turn
    // away later presses.
    e.sendingWhatsapp = false;
    showWork();
    window_.showFailure(reasonOf(ex));
  }
}

void ExportPage::downloadSummary() {
  ExportState& e = state_.exportData;
  if (e.downloadingSummary) return;
  std::shared_ptr<WorkbookPlan> plan;
  std::shared_ptr<DayReport> report;
  // Both the workbook's plan and the report's data are gathered before any writing starts, so if
  // either fails, neither file is begun.
  try {
    plan = std::make_shared<WorkbookPlan>(HistoryReports().summaryOfTheDay());
    report = std::make_shared<DayReport>(AdminReport().gather());
  } catch (const std::exception& ex) {
    window_.showFailure(reasonOf(ex));
    return;
  }
  const QString dir = QDir::currentPath();
  writeInBackground(e.downloadingSummary, [plan, report, dir] {
    // The workbook is written first; if that throws, the report is not attempted and no "Saved"
    // text is returned.
    const QString workbook = writeWorkbook(*plan, dir);
    const QString pdf = AdminReport::write(*report, dir);
    return QFileInfo(workbook).fileName() + QStringLiteral(" and ") + QFileInfo(pdf).fileName() +
           QStringLiteral(" in ") + QDir::toNativeSeparators(dir);
  });
}

void ExportPage::saveAndClear() {
  // The findChild test covers the time when the count dialog is open but savingDay is not yet set,
  // so a second press cannot open another dialog.
  if (state_.exportData.savingDay || findChild<CashCountDialog*>()) return;
  // The drawer is counted first, blind: today's earnings leave the page
  // until the count is typed.
  auto* ask = new CashCountDialog(this);
  earnings_->setVisible(false);
  // Runs for both outcomes: cancelling brings the earnings back and leaves the day open.
  // deleteLater waits for the event loop, so reading ask->count() afterwards is still valid.
  connect(ask, &QDialog::finished, this, [this, ask](int result) {
    ask->deleteLater();
    earnings_->setVisible(true);
    if (result == QDialog::Accepted) closeDay(ask->count());
  });
  ask->open();
}

void ExportPage::closeDay(const CashCount& count) {
  ExportState& e = state_.exportData;
  if (e.savingDay) return;
  e.savingDay = true;
  showWork();
  // The run outlives the page: at its end the application takes over
  // (AppWindow::dayClosed) and the main screen gives way to the login screen.
  AppWindow* window = &window_;
  DeskState* state = &state_;
  QPointer<ExportPage> page(this);
  // Parented to the window rather than the page, so the run survives the page's removal. The count
  // must be set before run() starts.
  auto* close = new SaveAndClear(QDir::currentPath(), Clock(), ReportAssets::bundled(), window);
  close->setCashCount(count);
  close->run(
      [window](const QString& text, CloseNotice kind) {
        // Failure and Done have their own bar kinds; any other notice is shown as Brand.
        const MessageBar::Kind bar = kind == CloseNotice::Failure ? MessageBar::Kind::Failure
                                     : kind == CloseNotice::Done  ? MessageBar::Kind::Success
                                                                  : MessageBar::Kind::Brand;
        window->messageBar().enqueue(text, bar);
      },
      [window, state, page, close](bool closed) {
        // The flag is lowered and the page repainted before dayClosed is emitted, because that
        // signal may take the page away. If the day was not closed, the page stays and the button
        // can be used again.
        state->exportData.savingDay = false;
        close->deleteLater();
        if (page) page->showWork();
        if (closed) emit window->dayClosed();
      });
}

void ExportPage::downloadDate() {
  ExportState& e = state_.exportData;
  if (e.downloadingDate) return;
  const QString day = e.selectedDay.toString(QStringLiteral("yyyy-MM-dd"));
  std::shared_ptr<WorkbookPlan> plan;
  try {
    // An empty result leaves plan null, which is reported below as nothing saved on that day,
    // separately from a lookup that throws.
    if (auto found = HistoryReports().historyOfDate(u8(day))) plan = std::make_shared<WorkbookPlan>(std::move(*found));
  } catch (const std::exception& ex) {
    window_.showFailure(reasonOf(ex));
    return;
  }
  if (!plan) {
    window_.showFailure(QStringLiteral("Nothing was saved on ") + day);
    return;
  }
  const QString dir = QDir::currentPath();
  writeInBackground(e.downloadingDate, [plan, dir] { return writeWorkbook(*plan, dir); });
}

void ExportPage::downloadHistory() {
  ExportState& e = state_.exportData;
  if (e.downloadingHistory) return;
  // A copy, so whatever clearing the search box sets off below cannot change the student this run
  // works on.
  const Student chosen = state_.search.selectedStudent;
  std::shared_ptr<WorkbookPlan> plan;
  if (!chosen.name.empty()) {
    try {
      if (auto found = HistoryReports().historyOfStudent(chosen.cardId, chosen.name)) {
        plan = std::make_shared<WorkbookPlan>(std::move(*found));
      }
    } catch (const std::exception& ex) {
      window_.showFailure(reasonOf(ex));
    }
  }
  // Ready for the next student either way.
  historySearch_->clear();
  historySearch_->setFocus();
  if (chosen.name.empty()) {
    window_.showFailure(QStringLiteral("Choose a student first"));
    return;
  }
  if (!plan) {
    window_.showFailure(QStringLiteral("No saved history for ") + qs(chosen.name));
    return;
  }
  const QString dir = QDir::currentPath();
  writeInBackground(e.downloadingHistory, [plan, dir] { return writeWorkbook(*plan, dir); });
}

void ExportPage::searchHistory(const QString& q) {
  // The list is given a pointer to the shared results, not a copy, so it is detached while the
  // search refills them and attached again afterwards.
  historyResults_->setResults(nullptr);
  runStudentSearch(state_.search, q);
  historyResults_->setResults(&state_.search.searchResults);
  showHistoryResults();
}

void ExportPage::pickHistory(int row) {
  const auto& results = state_.search.searchResults;
  // The negative test must come before the cast, which would turn -1 into a huge index. With 3
  // results, rows 0 to 2 pass and 3 is refused.
  if (row < 0 || static_cast<std::size_t>(row) >= results.size()) return;
  // Copies the student out of the results, so a later search can replace them without touching the
  // selection that downloadHistory reads.
  state_.search.selectedStudent = *results[static_cast<std::size_t>(row)];
  showHistoryResults();
  downloadHistory_->setFocus();
}

}  // namespace ordavo
