/*
 * Pins down the text catalogue: its keys, its exact texts in English and Arabic, and how a locale
 * name leads to one of the two. S::load sets state shared by the whole program, and S objects read
 * through it, so each test that depends on the active language loads its own locale first. Key
 * names and catalogueText are checked without a load, because they take the key or the language as
 * an argument. A locale without a catalogue is not an error: its name is kept and the English
 * texts are shown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "generated/l10n.h"

namespace ordavo {
namespace {

// Every key of the catalogue, written out here so that a key lost or renamed
// in the tables shows up.
constexpr std::string_view kAllKeyNames[] = {
    "actions", "activate", "add", "addBook", "addCode", "addRoom", "addStudent",
    "addTeacher", "allStudents", "attendancePercentage", "bookPercentage", "bookPrice",
    "bookQuantity", "books", "bookTitle", "center", "centerPercentage",
    "codePercentage", "download", "editBook", "empty", "FifthPrimary", "filters",
    "Firstprep", "FirstPrimary", "FirstSecondry", "FourthPrimary", "grade1", "grade2",
    "grade3", "grade4", "grade5", "grade6", "grades", "historyOfStudent", "id", "login",
    "mark", "mr", "name", "note", "openTable", "parentJob", "parentPhone", "password",
    "password2", "phone", "price", "privateRoom", "registerNewStudent",
    "registerNewUser", "remaining", "save", "saveFile", "school", "search",
    "searchResult", "Secondprep", "SecondPrimary", "SecondSecondry", "selected",
    "selectTeacher", "settings", "showAll", "SixthPrimary", "stage", "startSearching",
    "studentCategory", "studentData", "studentId_Phone", "studentName", "studentPhone",
    "studentsCount", "subject", "summaryofdate", "teacher", "Thirdprep", "ThirdPrimary",
    "ThirdSecondry", "total", "username",
    "chartByHour", "chartLastDays", "chartTeachers", "chartOwed", "chartHour", "chartDay",
    "chartEarnings", "chartSessions", "chartCenterShare", "chartOwedAmount", "chartStudentsOwing",
    "chartTeacher", "chartStage", "chartOtherTeachers", "chartNoStage", "chartNothingYet",
    "chartCurrency",
    "owedReminder",
    // printed on receipts
    "receipt", "receiptAmount", "receiptBook", "receiptCard", "receiptCode", "receiptCopy",
    "receiptCount", "receiptCurrency", "receiptDate", "receiptDeferred", "receiptDesk", "receiptNote",
    "receiptNumber", "receiptOwed", "receiptPrivate", "receiptRefund", "receiptRefunded",
    "receiptRefunds", "receiptRoom", "receiptStage", "receiptStudent", "receiptTeacher",
    "receiptThanks", "receiptTime",
};

// A key added to or removed from the catalogue means changing the list above and each 123 in this
// test.
TEST(CatalogueKeys, EveryKeyIsInBothLanguages) {
  EXPECT_EQ(std::size(kAllKeyNames), 123u);
  ASSERT_EQ(S::kKeyCount, 123u);
  ASSERT_EQ(S::allKeys().size(), 123u);

  std::set<std::string_view> tableNames;
  int english = 0, arabic = 0;
  for (S::Key key : S::allKeys()) {
    tableNames.insert(S::keyName(key));
    // Going from key to name and back must end at the same key, which also rules out two keys
    // sharing one name.
    EXPECT_EQ(S::keyNamed(S::keyName(key)), key) << S::keyName(key);
    // Adds 1 for a text that is not empty, so a key with an empty text counts as missing in that
    // language.
    english += !S::catalogueText(Language::English, key).empty();
    arabic += !S::catalogueText(Language::Arabic, key).empty();
  }
  EXPECT_EQ(english, 123);
  EXPECT_EQ(arabic, 123);
  // Compared as sets, so the order of the list above does not matter. With 123 distinct names in
  // the tables, a name written twice in the list would leave the sets unequal.
  EXPECT_EQ(tableNames, std::set<std::string_view>(std::begin(kAllKeyNames), std::end(kAllKeyNames)));
}

// The spellings in the tables are the keys: "Firstprep" is found and "FirstPrep" is not, and the
// trailing space of "login " is not trimmed.
TEST(CatalogueKeys, NamesAreExactAndCaseSensitive) {
  struct Case {
    std::string_view name;
    bool known;
  };
  const Case cases[] = {
      {"Firstprep", true},      {"FirstPrep", false},     {"FirstSecondry", true},
      {"FirstSecondary", false}, {"studentId_Phone", true}, {"studentsCount", true},
      {"studentCount", false},  {"login ", false},        {"", false},
      {"Login", false},
  };
  for (const auto& c : cases) EXPECT_EQ(S::keyNamed(c.name).has_value(), c.known) << '"' << c.name << '"';

  const S s = S::load(kAppLocale);
  // An unknown name gives an empty optional from keyNamed, but an exception when its text is asked
  // for.
  EXPECT_THROW(s.text("FirstPrep"), std::out_of_range);
  EXPECT_THROW(s.text(""), std::out_of_range);
}

// Texts as they must appear, spaces and spellings included, reached both
// through the getter and by key name.
struct TextCase {
  // Pointer to a getter of S, called below on the loaded object with `(s.*c.getter)()`.
  std::string_view (S::*getter)() const;
  std::string_view key;
  std::string_view english;
  std::string_view arabic;
};

// Where the colon and the spaces stand differs from text to text: "Stage: " ends in a space,
// "Grades :" has one before the colon. Some Arabic entries are Latin text, such as
// "Private/American".
const TextCase kTextCases[] = {
    {&S::login, "login", "Login", "تسجيل الدخول"},
    {&S::addBook, "addBook", "Add Book", "إضافة كتاب"},
    {&S::stage, "stage", "Stage: ", "المرحلة :"},
    {&S::filters, "filters", "Filters: ", "الفلترات :"},
    {&S::grades, "grades", "Grades :", "المراحل الدراسية :"},
    {&S::teacher, "teacher", "Teacher :", "المدرس :"},
    {&S::FourthPrimary, "FourthPrimary", "Fourth Primary", "الصف الراابع الابتدائي"},
    {&S::FirstSecondry, "FirstSecondry", "First Secondry", "الصف الاول الثانوي"},
    {&S::Firstprep, "Firstprep", "First Prep", "الصف الاول الاعدادي"},
    {&S::privateRoom, "privateRoom", "Private/American", "Private/American"},
    {&S::studentId_Phone, "studentId_Phone", "Student id/phone", "ID/Phone"},
    {&S::studentsCount, "studentsCount", "Student Count", "عدد الطلاب"},
    {&S::empty, "empty", "is empty", "فارغة"},
    {&S::username, "username", "username", "اسم المستخدم"},
    {&S::note, "note", "Note", "ملاحظه"},
    {&S::grade4, "grade4", "Grade 4", "الصف الرابع ابتدائي"},
    {&S::grade6, "grade6", "Grade 6", "الصف السادس الابتدائي"},
    {&S::password2, "password2", "Password of Admin", "كلمة مرور المستخدم الرئيسي"},
};

TEST(CatalogueTexts, ExactTextsInEachLanguage) {
  struct Loaded {
    std::string_view locale;
    // Pointer to a member of TextCase that picks the column to compare with, so one loop serves
    // both languages.
    std::string_view TextCase::*expected;
  };
  for (const Loaded& l : {Loaded{"en", &TextCase::english}, Loaded{"ar", &TextCase::arabic}}) {
    // Loaded once per language and used up before the next round, since the following load changes
    // what `s` returns.
    const S s = S::load(Locale::fromName(l.locale));
    for (const auto& c : kTextCases) {
      SCOPED_TRACE(std::string(l.locale) + " " + std::string(c.key));
      EXPECT_EQ((s.*c.getter)(), c.*l.expected);
      EXPECT_EQ(s.text(c.key), c.*l.expected);
    }
  }
}

// An S object does not hold on to the language it was loaded with: `arabic` answers "Login" once
// English is loaded. Texts needed in a given language must be read before the next load, or taken
// from catalogueText.
TEST(CatalogueTexts, LookupFollowsTheLatestLoad) {
  const S arabic = S::load(Locale{"ar", ""});
  EXPECT_EQ(arabic.login(), "تسجيل الدخول");
  S::load(Locale{"en", ""});
  EXPECT_EQ(arabic.login(), "Login");
  EXPECT_EQ(S::current().login(), "Login");
}

// Which locales are supported, which catalogue a load picks and which
// default locale name it leaves.
TEST(CatalogueLocales, SupportAndLoading) {
  struct Case {
    std::string_view locale;
    bool supported;
    // Empty when the load leaves no catalogue active.
    std::optional<Language> catalogue;
    std::string_view defaultName;
  };
  // The part before the separator decides: "en_US" is supported through "en", while "fr_EG" is
  // not. A hyphen becomes an underscore, and "ar_" loses its dangling one. The "fr" case comes
  // right after Arabic ones, so an Arabic catalogue left active by mistake would show.
  const Case cases[] = {
      {"en", true, Language::English, "en"},
      {"en_US", true, Language::English, "en_US"},
      {"ar", true, Language::Arabic, "ar"},
      {"ar_EG", true, Language::Arabic, "ar_EG"},
      {"ar-EG", true, Language::Arabic, "ar_EG"},
      {"ar_", true, Language::Arabic, "ar"},
      {"fr", false, std::nullopt, "fr"},
      {"fr_EG", false, std::nullopt, "fr_EG"},
      {"", false, std::nullopt, ""},
      {"_EG", false, std::nullopt, "_EG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("locale \"") + std::string(c.locale) + "\"");
    const Locale locale = Locale::fromName(c.locale);
    EXPECT_EQ(AppLocalizationDelegate::isSupported(locale), c.supported);

    // Loaded even when the locale is unsupported; there must be a current S afterwards in either
    // case.
    const S s = AppLocalizationDelegate::load(locale);
    EXPECT_EQ(S::activeCatalogue(), c.catalogue);
    EXPECT_EQ(S::defaultLocaleName(), c.defaultName);
    ASSERT_TRUE(S::maybeCurrent().has_value());
    // Without an active catalogue the texts shown are the English ones.
    const Language shown = c.catalogue.value_or(Language::English);
    EXPECT_EQ(s.login(), S::catalogueText(shown, S::Key::login));
    EXPECT_EQ(S::current().stage(), S::catalogueText(shown, S::Key::stage));
  }
}

// Goes through the whole catalogue, where the locale cases above look at two keys only.
TEST(CatalogueLocales, WithoutACatalogueEveryKeyFallsBackToEnglish) {
  const S s = S::load(Locale{"fr", ""});
  ASSERT_FALSE(S::activeCatalogue().has_value());
  for (S::Key key : S::allKeys())
    EXPECT_EQ(s.text(key), S::catalogueText(Language::English, key)) << S::keyName(key);
}

// The underscore appears only when there is a second part: {"ar", "EG"} gives "ar_EG" and {"ar",
// ""} gives "ar". Reading the name back must give an equal Locale, the empty one included.
TEST(CatalogueLocales, LocaleNames) {
  struct Case {
    Locale locale;
    std::string_view name;
  };
  const Case cases[] = {
      {{"ar", ""}, "ar"}, {{"ar", "EG"}, "ar_EG"}, {{"en", "US"}, "en_US"}, {{"", ""}, ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.locale.name(), c.name);
    EXPECT_EQ(Locale::fromName(c.name), c.locale);
  }
}

TEST(CatalogueLocales, DelegateNeverReloads) {
  const AppLocalizationDelegate delegate;
  // Asked with a delegate of the same kind, the answer is no, so a replaced delegate alone does
  // not call for another load.
  EXPECT_FALSE(AppLocalizationDelegate::shouldReload(delegate));
}

// Other tests load kAppLocale and then rely on Arabic being active, so a change of that constant
// shows up here.
TEST(CatalogueLocales, AppLocaleIsArabic) {
  EXPECT_TRUE(AppLocalizationDelegate::isSupported(kAppLocale));
  S::load(kAppLocale);
  EXPECT_EQ(S::activeCatalogue(), Language::Arabic);
  EXPECT_EQ(S::current().login(), "تسجيل الدخول");
}

}  // namespace
}  // namespace ordavo
