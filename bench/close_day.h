// Memory over the years: "Save & Clear" on the five-year folder, in a fresh
// process, with the desk's own service and a gateway on 127.0.0.1.
#pragma once

#include <string>
#include <vector>

namespace ordavo::bench {

struct CloseDayFigures {
  double rssAfterOpenBytes = 0;   // the folder opened as the desk opens it, fonts loaded
  double rssAfterCloseBytes = 0;  // after Save & Clear has finished
  double ms = 0;                  // Save & Clear from start to finished
  bool closed = false;            // whether it saved and cleared the day
};

// `ordavo-bench probe closeday DIR WORK`: opens DIR (which it changes: the
// day is saved and cleared) and runs Save & Clear with WORK as the working
// folder (settings.txt, admins.txt, the PDF). Prints its figures as numbers
// on one line; closeDayFiguresFrom reads them.
int probeCloseDay(const std::string& dir, const std::string& work);
CloseDayFigures closeDayFiguresFrom(const std::vector<double>& printed);

}  // namespace ordavo::bench
