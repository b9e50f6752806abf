// The Export Data page's workbooks: all students, the buyers of books and the
// buyers of online codes, each filtered by teacher and stage ("All" for no
// filter), named with today's date. Each export is planned from the boxes
// here and written with writeWorkbook.
#pragma once

#include <string>

#include "classes/common/clock.h"
#include "classes/files/workbook.h"

namespace ordavo {

// The value the filter lists use for "no filter".
inline constexpr const char* kAllFilter = "All";

class Exports {
 public:
  explicit Exports(Clock clock = Clock());

  // "All"/"All": "All Students" with every student, then one sheet per
  // teacher with the short rows of that teacher's students. "All"/a stage:
  // one sheet per teacher with its students of that stage. A name/"All":
  // the twelve stage sheets with the teacher's students (a stage not among
  // the twelve English texts is left out). A name/a stage: "Sheet1" with
  // the teacher's students of that stage.
  WorkbookPlan allStudents(const std::string& teacher, const std::string& stage) const;

  // Buyers of books: one row per buyer (a student who bought twice has two).
  // "All" teacher: a sheet per teacher of the teachers box, then one per
  // teacher no longer in it whose books have buyers. A name/"All": the
  // twelve stage sheets, then one per other stage text. A name/a stage: a
  // sheet per book of that teacher and stage, titled by the book. Stages
  // are compared by the stage they name, in whichever form they are held.
  WorkbookPlan allBooks(const std::string& teacher, const std::string& stage) const;

  // The same over the online codes.
  WorkbookPlan allOnlineCodes(const std::string& teacher, const std::string& stage) const;

 private:
  Clock clock_;
};

// Whether two stage texts name the same stage: equal texts, or texts that
// are each a form of one of the twelve stages (its English display text or
// its English or Arabic catalogue text).
bool sameStage(const std::string& a, const std::string& b);

}  // namespace ordavo
