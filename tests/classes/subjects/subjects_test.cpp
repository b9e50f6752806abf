#include "classes/subjects/subjects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classes/common/variables.h"
#include "data_folder_fixture.h"

namespace ordavo {
namespace {

using RegistryView = testing::DataFolderTest;

TEST_F(RegistryView, SubjectsKeepTheirOrderAndRefuseEmptyAndRepeatedNames) {
  addSubject("Math");
  addSubject("Arabic");
  for (const std::string name : {"", "  ", "Math", "Math "}) {
    EXPECT_THROW(addSubject(name), DeskError) << "'" << name << "'";
  }
  // Repeats stored by an older folder are still listed as they stand.
  Variables().mainSubjects.add(store::Value("Math"));
  EXPECT_EQ(subjectNames(), (std::vector<std::string>{"Math", "Arabic", "Math"}));
}

}  // namespace
}  // namespace ordavo
