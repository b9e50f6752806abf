/*
 * Reads the time through a replaceable source function and turns a given moment into the desk's
 * date and time texts without consulting that source.
 */
#include "classes/common/clock.h"

namespace ordavo {

Clock::Clock() : source_([] { return QDateTime::currentDateTime(); }) {}

Clock Clock::fixedAt(const QDateTime& fixed) {
  return Clock([fixed] { return fixed; });
}

Clock Clock::from(Source source) { return Clock(std::move(source)); }

QString Clock::dayMonthYear(const QDateTime& t) {
  return t.date().toString(QStringLiteral("dd-MM-yyyy"));
}

QString Clock::yearMonthDay(const QDateTime& t) {
  return t.date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString Clock::time12(const QTime& t, QChar separator) {
  // The remainder is 0 at midnight and at noon, which a 12-hour clock shows as 12: 00:05:09 gives
  // "12-5-9", 13:00:00 gives "1-0-0".
  int hour = t.hour() % 12;
  if (hour == 0) hour = 12;
  return QString::number(hour) + separator + QString::number(t.minute()) + separator +
         QString::number(t.second());
}

}  // namespace ordavo
