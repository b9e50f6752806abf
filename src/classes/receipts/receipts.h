// Receipts: one for every action that takes or gives back money at the
// desk, numbered in one sequence without gaps, stored in the receipts box
// in the same desk action as what they are for, then printed off the desk's
// path to the printer the desk chose (or to none: they are kept all the same).
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "adapters/receipt.h"

namespace ordavo {

// Keys of the settings box: the receipt printer's queue ("" for none) and
// its paper's width in millimetres.
inline constexpr const char* kReceiptPrinter = "receiptPrinter";
inline constexpr const char* kReceiptPaper = "receiptPaper";

// The widths of receipt paper the desk can choose.
inline constexpr int kReceiptWidths[] = {58, 80};

struct ReceiptPrinterChoice {
  QString queue;  // "" for none
  int paperMm = 80;
  bool operator==(const ReceiptPrinterChoice&) const = default;
};

// Issues the next receipt as part of the desk action being made: its number
// (the last one's plus one), the date and time of `now`, the branch and the
// desk's user. Once the action is stored, the attached ReceiptDesk prints
// it. Returns the number.
std::uint32_t issueReceipt(Receipt receipt, const QDateTime& now);

// The receipt stored under `number`.
std::optional<Receipt> storedReceipt(std::uint32_t number);
// The receipts issued on the day `date` (dd-MM-yyyy) among the latest ones,
// newest first.
std::vector<Receipt> receiptsOfDay(const std::string& date);
// The newest receipt of `kind` for the card and item that no refund names
// yet, or 0: what a refund of that sale gives back.
std::uint32_t receiptToRefund(ReceiptKind kind, const std::string& cardId, const std::string& item);

// Prints receipts: the printer the desk chose, and the receipts sent to it.
class ReceiptDesk : public QObject {
  Q_OBJECT
 public:
  // `folder` holds settings.txt, whose fourth item names the branch.
  explicit ReceiptDesk(QString folder, QObject* parent = nullptr);
  ~ReceiptDesk() override;

  // The desk whose printer issueReceipt prints to (none: receipts are only kept).
  static void attach(ReceiptDesk* desk);
  static ReceiptDesk* attached();

  const QString& folder() const { return folder_; }
  // The family of the font receipts are printed in.
  const QString& fontFamily() const { return family_; }
  // The branch's name from settings.txt, "" when it cannot be read.
  std::string branch() const;

  // The choice stored in the settings box (no printer when none is).
  static ReceiptPrinterChoice choice();
  // Stores the choice (one write).
  static void choose(const ReceiptPrinterChoice& choice);

  // Sends the stored receipt `number` to the chosen printer on a thread of
  // its own, after the desk's own work; `copy` marks a reprint. Nothing
  // happens without a printer.
  void print(std::uint32_t number, bool copy = false);
  // How many prints are on their way.
  int printing() const { return printing_; }
  // The last print's failure, "" when it went to the queue.
  const QString& lastFailure() const { return lastFailure_; }

 signals:
  // A print ended: "" when the queue took the page, else why not.
  void printed(quint32 number, const QString& failure);

 private:
  QString folder_;
  QString family_;
  int printing_ = 0;
  QString lastFailure_;
};

}  // namespace ordavo
