/*
 * Checks the generated stage table and its lookups against kSchoolOrder, a hand-written list of
 * the twelve stages. Rows are compared by index, so the order counts as much as the texts. S::load
 * sets a language shared by the whole process, and stageTexts(), text() and stageByText() answer
 * in it. Tests that depend on the language therefore load it first.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "generated/l10n.h"
#include "generated/stages.h"

namespace ordavo {
namespace {

struct ExpectedStage {
  std::string_view keyName;
  std::string_view display;
  std::string_view arabic;
};

// The stages in school order with their texts as records hold them.
const ExpectedStage kSchoolOrder[] = {
    {"FirstPrimary", "First Primary", "الصف الأول الابتدائي"},
    {"SecondPrimary", "Second Primary", "الصف الثاني الابتدائي"},
    {"ThirdPrimary", "Third Primary", "الصف الثالث الابتدائي"},
    {"FourthPrimary", "Fourth Primary", "الصف الراابع الابتدائي"},
    {"FifthPrimary", "Fifth Primary", "الصف الخامس الابتدائي"},
    {"SixthPrimary", "Sixth Primary", "الصف السادس الابتدائي"},
    {"Firstprep", "First Prep", "الصف الاول الاعدادي"},
    {"Secondprep", "Second Prep", "الصف الثاني الاعدادي"},
    {"Thirdprep", "Third Prep", "الصف الثالث الاعدادي"},
    {"FirstSecondry", "First Secondry", "الصف الاول الثانوي"},
    {"SecondSecondry", "Second Secondry", "الصف الثاني الثانوي"},
    {"ThirdSecondry", "Third Secondry", "الصف الثالث الثانوي"},
};

TEST(Stages, TableInSchoolOrder) {
  // Stops the test on a mismatch, since the loop below indexes kSchoolOrder by the size of kStages
  // and could read past its end.
  ASSERT_EQ(kStages.size(), std::size(kSchoolOrder));
  // Being constexpr, this also requires that the display texts can be built at compile time.
  constexpr auto displays = stageDisplayTexts();
  for (std::size_t i = 0; i < kStages.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(kStages[i].keyName, kSchoolOrder[i].keyName);
    // Catches a row whose key belongs to a different stage than its keyName says.
    EXPECT_EQ(S::keyName(kStages[i].key), kSchoolOrder[i].keyName);
    EXPECT_EQ(kStages[i].displayText, kSchoolOrder[i].display);
    EXPECT_EQ(displays[i], kSchoolOrder[i].display);
    // The English catalogue text is the display text.
    EXPECT_EQ(S::catalogueText(Language::English, kStages[i].key), kSchoolOrder[i].display);
    EXPECT_EQ(S::catalogueText(Language::Arabic, kStages[i].key), kSchoolOrder[i].arabic);
  }
}

TEST(Stages, CatalogueTextsFollowTheLoadedLanguage) {
  struct Loaded {
    std::string_view locale;
    // Picks the column of kSchoolOrder that the locale should produce, applied below with .*.
    std::string_view ExpectedStage::*expected;
  };
  // French expects the English texts.
  for (const Loaded& l : {Loaded{"ar", &ExpectedStage::arabic}, Loaded{"en", &ExpectedStage::display},
                          Loaded{"fr", &ExpectedStage::display}}) {
    S::load(Locale::fromName(l.locale));
    const auto texts = stageTexts();
    for (std::size_t i = 0; i < kStages.size(); ++i) {
      SCOPED_TRACE(std::string(l.locale) + " " + std::string(kSchoolOrder[i].keyName));
      EXPECT_EQ(texts[i], kSchoolOrder[i].*l.expected);
      EXPECT_EQ(kStages[i].text(), kSchoolOrder[i].*l.expected);
      // The way back from text to stage works only while no two stages share a text in one
      // language.
      const auto found = stageByText(kSchoolOrder[i].*l.expected);
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(found->keyName, kSchoolOrder[i].keyName);
    }
  }
}

TEST(Stages, MappingsMatchExactTextsOnly) {
  // The stageByText cases need Arabic texts loaded: "Fourth Primary" finds nothing there, though
  // it is a valid display text.
  S::load(kAppLocale);
  struct Case {
    std::optional<Stage> (*find)(std::string_view);
    std::string_view text;
    std::string_view expectedKey;  // empty: no stage
  };
  // Near misses differ by case, a trailing space or one letter: "Third Secondry" matches, "Third
  // Secondary" does not.
  const Case cases[] = {
      {stageByDisplayText, "First Primary", "FirstPrimary"},
      {stageByDisplayText, "First Prep", "Firstprep"},
      {stageByDisplayText, "Third Secondry", "ThirdSecondry"},
      {stageByDisplayText, "Third Secondary", ""},
      {stageByDisplayText, "first primary", ""},
      {stageByDisplayText, "First Primary ", ""},
      {stageByDisplayText, "FirstPrimary", ""},
      {stageByDisplayText, "Select Stage", ""},
      {stageByKeyName, "Secondprep", "Secondprep"},
      {stageByKeyName, "SecondPrep", ""},
      {stageByKeyName, "SecondSecondry", "SecondSecondry"},
      {stageByKeyName, "grade1", ""},
      {stageByKeyName, "Second Prep", ""},
      {stageByText, "الصف الراابع الابتدائي", "FourthPrimary"},
      {stageByText, "الصف الرابع الابتدائي", ""},
      {stageByText, "الصف الاول الابتدائي", ""},
      {stageByText, "الصف السادس الابتدائي", "SixthPrimary"},
      {stageByText, "Fourth Primary", ""},
  };
  for (const auto& c : cases) {
    // The quotes make a trailing space visible in a failure message.
    SCOPED_TRACE(std::string("\"") + std::string(c.text) + "\"");
    const auto found = c.find(c.text);
    // No result becomes an empty view, so "grade1" compares equal to its empty expectedKey.
    EXPECT_EQ(found ? found->keyName : std::string_view(), c.expectedKey);
  }
}

}  // namespace
}  // namespace ordavo
