// The current date and time, and the forms the desk writes them in. Tests
// inject a fixed clock so every form is exact.
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

namespace ordavo {

class Clock {
 public:
  using Source = std::function<QDateTime()>;

  // The system's local time.
  Clock();
  // A clock that always reads `fixed`, or asks `source` each time.
  static Clock fixedAt(const QDateTime& fixed);
  static Clock from(Source source);

  QDateTime now() const { return source_(); }

  // "dd-MM-yyyy", the desk's dates.
  static QString dayMonthYear(const QDateTime& t);
  // "yyyy-MM-dd", the keys of the saved history.
  static QString yearMonthDay(const QDateTime& t);
  // The time on the 12-hour clock (1 to 12), nothing padded, no AM/PM mark,
  // with the given separator: "h-m-s" or "h:m:s" (21:05:03 is "9-5-3").
  static QString time12(const QTime& t, QChar separator);
  static QString timeDashes(const QDateTime& t) { return time12(t.time(), QLatin1Char('-')); }
  static QString timeColons(const QDateTime& t) { return time12(t.time(), QLatin1Char(':')); }

 private:
  explicit Clock(Source source) : source_(std::move(source)) {}
  Source source_;
};

}  // namespace ordavo
