/*
 * Walks both names in step and returns at the first difference, taking digit runs by value and
 * other characters case-folded.
 */
#include "classes/common/natural_order.h"

namespace ordavo {

bool naturalLess(const QString& a, const QString& b) {
  const auto runEnd = [](const QString& s, qsizetype from) {
    while (from < s.size() && s[from].isDigit()) ++from;
    return from;
  };
  qsizetype i = 0;
  qsizetype j = 0;
  while (i < a.size() && j < b.size()) {
    const bool digitA = a[i].isDigit();
    const bool digitB = b[j].isDigit();
    if (digitA && digitB) {
      const qsizetype endA = runEnd(a, i);
      const qsizetype endB = runEnd(b, j);
      // Leading zeros add nothing to the value.
      while (i + 1 < endA && a[i].digitValue() == 0) ++i;
      while (j + 1 < endB && b[j].digitValue() == 0) ++j;
      // With leading zeros skipped, the longer run is the larger number ("10" has two digits, "2"
      // one), so nothing is converted and no run can overflow.
      if (endA - i != endB - j) return endA - i < endB - j;
      for (; i < endA; ++i, ++j) {
        if (a[i].digitValue() != b[j].digitValue()) return a[i].digitValue() < b[j].digitValue();
      }
      continue;
    }
    if (digitA != digitB) return digitA;  // a number before a letter
    const QChar foldedA = a[i].toCaseFolded();
    const QChar foldedB = b[j].toCaseFolded();
    if (foldedA != foldedB) return foldedA < foldedB;
    ++i;
    ++j;
  }
  if (i < a.size() || j < b.size()) return i == a.size();  // the shorter first
  // Reached when the walk found no difference: "Room 02" comes before "Room 2" here by plain text,
  // '0' before '2'.
  return a < b;
}

}  // namespace ordavo
