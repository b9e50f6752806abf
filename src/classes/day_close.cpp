#include "classes/day_close.h"

#include <QFileInfo>
#include <iostream>

#include "adapters/records.h"
#include "classes/accounts.h"
#include "classes/background.h"
#include "classes/ledger_order.h"
#include "classes/outbox.h"
#include "classes/report_files.h"
#include "classes/variables.h"
#include "store/error.h"

namespace ordavo {

namespace {

using store::Key;
using store::List;
using store::Map;
using store::Value;

Value keyValue(const Key& k) {
  return k.isInt() ? Value(static_cast<std::int64_t>(k.asInt())) : Value(k.asText());
}

std::optional<Key> keyOf(const Value& v) {
  if (v.isText()) return Key(v.asText());
  if (v.isInt() && v.asInt() >= 0 && v.asInt() <= 0xFFFFFFFFLL) return Key(v.asInt());
  return std::nullopt;
}

// An entry as it is saved: its user without the password.
Value saved(const Value& entry) {
  const auto* pack = entry.record<HistoryPack>();
  if (!pack || !pack->user) return entry;
  HistoryPack copy = *pack;
  copy.user = withoutPassword(*copy.user);
  return Value::of(std::move(copy));
}

// Whether `entry` (in a today box) is what `savedCopy` (in the saved list)
// was made from.
bool sameEntry(const Value& entry, const Value& savedCopy) {
  const Value moved = saved(entry);
  const auto* a = moved.record<HistoryPack>();
  const auto* b = savedCopy.record<HistoryPack>();
  if (a && b) return *a == *b;
  return !a && !b && moved == savedCopy;
}

List listOf(const Value* v) {
  if (!v) return {};
  if (v->isList()) return v->asList();
  return {*v};  // never written so, but kept rather than lost
}

struct Note {
  std::string date;
  std::vector<Key> today, other;
  std::size_t earlier = 0;
  bool hadEarlier = false;
};

Value noteValue(const Note& n) {
  List today, other;
  for (const Key& k : n.today) today.push_back(keyValue(k));
  for (const Key& k : n.other) other.push_back(keyValue(k));
  return Value(Map{{Value("date"), Value(n.date)},
                   {Value("today"), Value(std::move(today))},
                   {Value("other"), Value(std::move(other))},
                   {Value("earlier"), Value(static_cast<std::int64_t>(n.earlier))},
                   {Value("hadEarlier"), Value(n.hadEarlier)}});
}

std::optional<Note> readNote(const Value& v) {
  if (!v.isMap()) return std::nullopt;
  const Value* date = v.find("date");
  const Value* today = v.find("today");
  const Value* other = v.find("other");
  const Value* earlier = v.find("earlier");
  const Value* hadEarlier = v.find("hadEarlier");
  if (!date || !date->isText() || !today || !today->isList() || !other || !other->isList() ||
      !earlier || !earlier->isInt() || earlier->asInt() < 0 || !hadEarlier || !hadEarlier->isBool()) {
    return std::nullopt;
  }
  Note n;
  n.date = date->asText();
  for (const Value& k : today->asList()) {
    if (auto key = keyOf(k)) n.today.push_back(*key);
  }
  for (const Value& k : other->asList()) {
    if (auto key = keyOf(k)) n.other.push_back(*key);
  }
  n.earlier = static_cast<std::size_t>(earlier->asInt());
  n.hadEarlier = hadEarlier->asBool();
  return n;
}

}  // namespace

DayKeys todaysKeys() {
  const Variables v;
  // In the order written, so the saved list keeps the order of the day.
  return {keysInWrittenOrder(v.todayhistory), keysInWrittenOrder(v.otherTodayhistory)};
}

void moveDay(const std::string& dateKey, const DayKeys& keys,
             const std::function<void(MoveStep)>& afterStep) {
  Variables v;
  Note note;
  note.date = dateKey;
  List moved;
  for (const Key& k : keys.today) {
    if (const Value* entry = v.todayhistory.find(k)) {
      note.today.push_back(k);
      moved.push_back(saved(*entry));
    }
  }
  for (const Key& k : keys.other) {
    if (const Value* entry = v.otherTodayhistory.find(k)) {
      note.other.push_back(k);
      moved.push_back(saved(*entry));
    }
  }
  const Value* before = v.allhistory.find(Key(dateKey));
  note.hadEarlier = before != nullptr;
  // An earlier Save & Clear of the same day: its entries follow the new ones.
  for (const Value& entry : listOf(before)) moved.push_back(saved(entry));
  note.earlier = moved.size() - note.today.size() - note.other.size();

  auto step = [&](MoveStep s) {
    if (afterStep) afterStep(s);
  };
  v.settings.put(Key(kClosingDay), noteValue(note));
  step(MoveStep::Noted);
  try {
    v.allhistory.put(Key(dateKey), Value(std::move(moved)));
    step(MoveStep::Saved);
    v.todayhistory.deleteAll(note.today);
    step(MoveStep::TodayEmptied);
    v.otherTodayhistory.deleteAll(note.other);
    step(MoveStep::OtherEmptied);
    v.settings.deleteKey(Key(kClosingDay));
  } catch (const store::StoreError&) {
    // Put back what can be put back now; the note covers the rest.
    try {
      settleInterruptedClose();
    } catch (const std::exception& e) {
      std::cerr << "Save & Clear: left for the next start: " << e.what() << std::endl;
    }
    throw;
  }
}

bool settleInterruptedClose() {
  Variables v;
  const Value* noteValue = v.settings.find(Key(kClosingDay));
  if (!noteValue) return false;
  const std::optional<Note> note = readNote(*noteValue);
  if (note) {
    const std::size_t n = note->today.size() + note->other.size();
    const Value* savedList = v.allhistory.find(Key(note->date));
    const bool stored =
        savedList && savedList->isList() && savedList->asList().size() == note->earlier + n;
    if (stored) {
      const List& list = savedList->asList();
      // Which moved keys still hold the very entry that was saved.
      std::vector<Key> todayLeft, otherLeft;
      std::size_t i = 0;
      for (const Key& k : note->today) {
        const Value* e = v.todayhistory.find(k);
        if (e && sameEntry(*e, list[i])) todayLeft.push_back(k);
        ++i;
      }
      for (const Key& k : note->other) {
        const Value* e = v.otherTodayhistory.find(k);
        if (e && sameEntry(*e, list[i])) otherLeft.push_back(k);
        ++i;
      }
      if (todayLeft.size() + otherLeft.size() == n) {
        // Nothing left today's boxes: the day is as before the move.
        if (note->hadEarlier) {
          v.allhistory.put(Key(note->date), Value(List(list.begin() + static_cast<std::ptrdiff_t>(n), list.end())));
        } else {
          v.allhistory.deleteKey(Key(note->date));
        }
      } else {
        v.todayhistory.deleteAll(todayLeft);
        v.otherTodayhistory.deleteAll(otherLeft);
      }
    }
  } else {
    std::cerr << "Save & Clear: an unreadable note was dropped" << std::endl;
  }
  v.settings.deleteKey(Key(kClosingDay));
  return true;
}

// ------------------------------------------------------------ the run

SaveAndClear::SaveAndClear(QString workDir, Clock clock, ReportAssets assets, QObject* parent)
    : QObject(parent), workDir_(std::move(workDir)), clock_(std::move(clock)), assets_(std::move(assets)) {}

void SaveAndClear::fail(const QString& why) {
  notify_(QStringLiteral("Save & Clear stopped: ") + why, CloseNotice::Failure);
  if (finished_) finished_(false);
}

void SaveAndClear::run(Notify notify, std::function<void(bool closed)> finished) {
  notify_ = std::move(notify);
  finished_ = std::move(finished);
  auto failFrom = [this](const std::exception& e) { fail(QString::fromUtf8(e.what())); };

  std::string dateKey;
  DayKeys keys;
  DayReport report;
  try {
    // A move cut short before is settled first, so nothing is saved twice.
    settleInterruptedClose();
    // Everything that may stop the run comes before anything moves.
    const Gateway gateway(workDir_, clock_);
    admins_ = gateway.readAdmins();
    settings_ = gateway.readSettings();
    text_ = gateway.adminReportText(admins_.branch);
    report = AdminReport(clock_, assets_).gather();
    keys = todaysKeys();
    dateKey = Clock::yearMonthDay(clock_.now()).toStdString();
  } catch (const ReportError& e) {
    fail(QString::fromStdString(e.full()));
    return;
  } catch (const std::exception& e) {
    failFrom(e);
    return;
  }

  const QString workDir = workDir_;
  runInBackground(
      this, [report = std::move(report), workDir] { return AdminReport::write(report, workDir); },
      [this, dateKey, keys](const QString& path, const QString& error) {
        if (!error.isEmpty()) {
          fail(error);
          return;
        }
        media_ = QFileInfo(path).fileName().toStdString();
        Outbox* const outbox = Outbox::current();
        std::vector<std::optional<std::uint32_t>> stored;
        if (outbox) {
          // Every report is kept before anything moves or is sent; nothing
          // goes out before the event loop runs again.
          try {
            stored = outbox->sendAll(reportRequests(), this);
          } catch (const std::exception& e) {
            fail(QStringLiteral("the reports could not be stored: ") + QString::fromUtf8(e.what()));
            return;
          }
        }
        try {
          moveDay(dateKey, keys, afterStep_);
        } catch (const std::exception& e) {
          // The day stays open, so its reports are taken back unsent.
          for (const auto& key : stored) {
            try {
              if (key) outbox->discard(*key);
            } catch (const std::exception& d) {
              std::cerr << "Save & Clear: a report stays in the outbox: " << d.what() << std::endl;
            }
          }
          fail(QStringLiteral("the day could not be moved: ") + QString::fromUtf8(e.what()));
          return;
        }
        if (outbox) {
          tellNext();
        } else {
          sendReports();
        }
      });
}

std::vector<GatewayRequest> SaveAndClear::reportRequests() {
  answers_.assign(admins_.phones.size(), std::nullopt);
  told_ = 0;
  telling_ = false;
  sayingSending_ = false;
  std::vector<GatewayRequest> requests;
  for (std::size_t i = 0; i < admins_.phones.size(); ++i) {
    requests.push_back(GatewayRequest::report(admins_.phones[i], text_, media_,
                                              [this, i](int status) { answered(i, status); }));
  }
  return requests;
}

// Without an outbox: each report is sent once the one before it is answered.
void SaveAndClear::sendReports() {
  Gateway gateway(workDir_, clock_);
  gateway.setTimeout(gatewayTimeoutMs_);
  try {
    gateway.sendTogether(reportRequests(), this);
  } catch (const std::exception& e) {
    // The gateway settings are gone since the start: no report can be made.
    std::cerr << "Save & Clear: the reports were not sent: " << e.what() << std::endl;
    QMetaObject::invokeMethod(
        this,
        [this] {
          for (std::size_t i = 0; i < answers_.size(); ++i) answered(i, 0);
        },
        Qt::QueuedConnection);
  }
  tellNext();
}

void SaveAndClear::answered(std::size_t i, int status) {
  if (i >= answers_.size()) return;
  answers_[i] = status;
  if (telling_) tellNext();
}

// Tells the desk of the reports in file order: "Sending Report to" each, and
// its error once it is answered with none, then "Finished ".
void SaveAndClear::tellNext() {
  telling_ = true;
  while (told_ < admins_.phones.size()) {
    const QString phone = QString::fromStdString(admins_.phones[told_]);
    if (!sayingSending_) {
      notify_(QStringLiteral("Sending Report to ") + phone + QStringLiteral(" ...."), CloseNotice::Progress);
      sayingSending_ = true;
    }
    if (!answers_[told_]) return;
    if (*answers_[told_] == 0) {
      notify_(QStringLiteral("Error in sending report to ") + phone + QStringLiteral(" ...."),
              CloseNotice::Failure);
    }
    sayingSending_ = false;
    ++told_;
  }
  telling_ = false;
  notify_(QStringLiteral("Finished "), CloseNotice::Done);
  if (finished_) finished_(true);
}

}  // namespace ordavo
