/*
 * Numbers and stores receipts, finds them again by walking the numbers downwards, and prints them.
 * issueReceipt puts the receipt in the box and leaves a callback for when the write is stored;
 * that callback asks the attached ReceiptDesk to print by number, so the page is made from the
 * stored receipt. g_desk is the link between the free functions and the desk, and issuing works
 * without one.
 */
#include "classes/receipts/receipts.h"

#include <QFontDatabase>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "classes/accounts/accounts.h"
#include "classes/common/background.h"
#include "classes/common/variables.h"
#include "classes/messages/gateway.h"
#include "classes/printing/printing.h"
#include "classes/receipts/receipt_page.h"

namespace ordavo {

using store::Key;
using store::Value;

namespace {

// Not owned; the desk's destructor clears it.
ReceiptDesk* g_desk = nullptr;

// The receipt numbers from the newest down, while `keepOn` holds.
template <class Visit>
void newestFirst(Visit visit) {
  // Starts at the box's length, which is the newest number as long as no receipt is deleted.
  // Numbers that give no receipt are passed over, and a visitor returning false ends the walk.
  const Variables v;
  for (std::uint32_t n = static_cast<std::uint32_t>(v.receipts.length()); n > 0; --n) {
    const std::optional<Receipt> r = receiptFrom(n, v.receipts.get(Key(n)));
    if (r && !visit(*r)) return;
  }
}

}  // namespace

std::uint32_t issueReceipt(Receipt receipt, const QDateTime& now) {
  Variables v;
  // Receipts are never deleted, so the numbers run from 1 to the count.
  std::uint32_t number = static_cast<std::uint32_t>(v.receipts.length()) + 1;
  while (v.receipts.containsKey(Key(number))) ++number;
  receipt.number = number;
  receipt.date = now.toString(QStringLiteral("dd-MM-yyyy")).toStdString();
  receipt.time = now.toString(QStringLiteral("HH:mm:ss")).toStdString();
  receipt.user = Accounts::signedInName();
  if (g_desk) receipt.branch = g_desk->branch();
  v.receipts.put(Key(number), receiptValue(receipt));
  // Captures the number alone and looks at g_desk again, since the desk may be attached or gone by
  // the time the callback runs.
  whenStored([number] {
    if (g_desk) g_desk->print(number);
  });
  return number;
}

std::optional<Receipt> storedReceipt(std::uint32_t number) {
  const Variables v;
  if (number == 0) return std::nullopt;
  return receiptFrom(number, v.receipts.get(Key(number)));
}

std::vector<Receipt> receiptsOfDay(const std::string& date) {
  std::vector<Receipt> out;
  bool reached = false;
  // With days 12, 12, 11, 10 from the newest down, asking for 11 skips two, takes one and stops at
  // 10. A day without receipts walks the whole box.
  newestFirst([&](const Receipt& r) {
    if (r.date == date) {
      reached = true;
      out.push_back(r);
      return true;
    }
    return !reached;  // past the day: stop; before it (a clock set back): go on
  });
  return out;
}

std::uint32_t receiptToRefund(ReceiptKind kind, const std::string& cardId, const std::string& item) {
  std::vector<std::uint32_t> refunded;
  std::uint32_t found = 0;
  int looked = 0;
  newestFirst([&](const Receipt& r) {
    // A refund is issued after its sale, so the walk meets it first. If 9 refunds 7, then 7 is
    // passed over and an equal sale numbered 5 is found.
    if (r.refunds != 0) refunded.push_back(r.refunds);
    if (r.kind == kind && r.cardId == cardId && r.item == item &&
        std::find(refunded.begin(), refunded.end(), r.number) == refunded.end()) {
      found = r.number;
      return false;
    }
    return ++looked < 5000;  // a sale that old is refunded without naming it
  });
  return found;
}

ReceiptDesk::ReceiptDesk(QString folder, QObject* parent) : QObject(parent), folder_(std::move(folder)) {
  const int id = QFontDatabase::addApplicationFont(
      QStringLiteral(":/assets/fonts/Noto_Sans_Arabic/static/NotoSansArabic-Regular.ttf"));
  const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
  family_ = families.isEmpty() ? QStringLiteral("DejaVu Sans") : families.first();
}

ReceiptDesk::~ReceiptDesk() {
  // Destroying a desk that has been replaced must leave the newer one attached.
  if (g_desk == this) g_desk = nullptr;
}

void ReceiptDesk::attach(ReceiptDesk* desk) { g_desk = desk; }
ReceiptDesk* ReceiptDesk::attached() { return g_desk; }

std::string ReceiptDesk::branch() const {
  try {
    // An unreadable settings file gives an empty branch instead of stopping the receipt from being
    // issued.
    return Gateway(folder_).readSettings().branch;
  } catch (const std::exception&) {
    return {};
  }
}

// A missing value or one of another type leaves the default: no queue, 80 mm paper.
ReceiptPrinterChoice ReceiptDesk::choice() {
  const Variables v;
  ReceiptPrinterChoice c;
  if (const Value* queue = v.settings.find(Key(kReceiptPrinter)); queue && queue->isText())
    c.queue = QString::fromStdString(queue->asText());
  if (const Value* paper = v.settings.find(Key(kReceiptPaper)); paper && paper->isInt())
    c.paperMm = static_cast<int>(paper->asInt());
  return c;
}

void ReceiptDesk::choose(const ReceiptPrinterChoice& choice) {
  Variables v;
  DeskAction action;
  v.settings.put(Key(kReceiptPrinter), Value(choice.queue.toStdString()));
  v.settings.put(Key(kReceiptPaper), Value(static_cast<std::int64_t>(choice.paperMm)));
  action.commit();
}

void ReceiptDesk::print(std::uint32_t number, bool copy) {
  const ReceiptPrinterChoice c = choice();
  if (c.queue.isEmpty()) return;
  std::optional<Receipt> receipt = storedReceipt(number);
  if (!receipt) return;
  // Counted before the timer fires, so printing() includes prints still waiting their turn.
  ++printing_;
  // After the desk's own work, and on a thread of its own: the page is laid
  // out, composed and handed to CUPS there, from the receipt as stored.
  QTimer::singleShot(0, this, [this, r = std::move(*receipt), copy, c, number] {
    runInBackground(
        this, [r, copy, c, family = family_] { return printNow(receiptJob(r, copy, c.queue, c.paperMm, family)); },
        [this, number](const QString& failure, const QString& error) {
          // Count and failure are updated before the signal, so its receivers read the new state.
          --printing_;
          lastFailure_ = error.isEmpty() ? failure : error;
          emit printed(number, lastFailure_);
        });
  });
}

}  // namespace ordavo
