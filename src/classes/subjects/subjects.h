// The subjects the Subjects page lists and Add Teacher offers: the text
// values of the mainSubjects box. Which of them are chosen for the next
// teacher is the teachers' business (subjectChoice in teachers.h).
#pragma once

#include <string>
#include <vector>

#include "classes/common/desk_error.h"

namespace ordavo {

// The text values of the mainSubjects box, in box order; names repeat when
// they were added more than once.
std::vector<std::string> subjectNames();
// Appends under the next automatic key. An empty or all-space name, or one
// already listed (spaces at either end aside), throws DeskError.
void addSubject(const std::string& name);

}  // namespace ordavo
