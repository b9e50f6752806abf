/*
 * Lists the text values of the mainSubjects box and appends new ones, telling the desk after each
 * addition.
 */
#include "classes/subjects/subjects.h"

#include "classes/common/desk_changes.h"
#include "classes/common/trimmed.h"
#include "classes/common/variables.h"

namespace ordavo {

std::vector<std::string> subjectNames() {
  const Variables v;
  std::vector<std::string> out;
  for (const auto& [key, entry] : v.mainSubjects.entries()) {
    if (entry.value.isText()) out.push_back(entry.value.asText());
  }
  return out;
}

void addSubject(const std::string& name) {
  const std::string wanted = trimmed(name);
  if (wanted.empty()) throw DeskError("Please enter the subject's name");
  for (const std::string& subject : subjectNames()) {
    if (trimmed(subject) == wanted) throw DeskError("The subject " + wanted + " already exists");
  }
  // The name is stored as typed: " Math " keeps its spaces, and the trimmed comparison above still
  // refuses a later "Math".
  Variables().mainSubjects.add(store::Value(name));
  DeskChanges::tell(Change::Subjects);
}

}  // namespace ordavo
