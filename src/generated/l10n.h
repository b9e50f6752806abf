// The text catalogue: one text per key in English and in Arabic. Screens ask
// `S` for a key and get the text of the language of the process's default
// locale, which `S::load` sets. The program loads Arabic at start-up.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ordavo {

// A locale as a language code and an optional country code.
struct Locale {
  std::string languageCode;
  std::string countryCode;

  // Splits "ar_EG" (or "ar-EG") at the first separator; "ar" has no country.
  static Locale fromName(std::string_view name);

  // The language code alone when there is no country code, otherwise the
  // language code, "_" and the country code ("ar_EG").
  std::string name() const;

  bool operator==(const Locale&) const = default;
};

// The catalogue language the program runs in.
inline const Locale kAppLocale{"ar", ""};

// The languages that have a catalogue.
enum class Language { English, Arabic };

class S {
 public:
  enum class Key {
#define ORDAVO_TEXT(key, english, arabic) key,
#include "generated/catalogue_texts.inc"
#undef ORDAVO_TEXT
  };

  static constexpr std::size_t kKeyCount = 0
#define ORDAVO_TEXT(key, english, arabic) +1
#include "generated/catalogue_texts.inc"
#undef ORDAVO_TEXT
      ;

  // Every key, in catalogue order.
  static const std::array<Key, kKeyCount>& allKeys();

  // Loads the catalogue for `locale` and makes its name the process's
  // default locale. The catalogue of the exact name is used when there is
  // one, else the catalogue of its language; with neither, every text is
  // the English one.
  static S load(const Locale& locale);

  // The accessor after a load. Throws std::logic_error when nothing has
  // been loaded yet.
  static S current();
  static std::optional<S> maybeCurrent();

  // The default locale's name as the last load set it ("ar", "en_US"); empty
  // before any load. Date formatting with month or weekday names follows it.
  static std::string defaultLocaleName();

  // The catalogue in use, or nothing when the default locale has none.
  static std::optional<Language> activeCatalogue();

  static std::string_view keyName(Key key);
  // The key of an exact, case-sensitive name ("Firstprep", not "FirstPrep").
  static std::optional<Key> keyNamed(std::string_view name);

  // A key's text in one catalogue, whatever is loaded.
  static std::string_view catalogueText(Language language, Key key);

  // A key's text in the current language, falling back to English.
  std::string_view text(Key key) const;
  // The same by key name; throws std::out_of_range for a name not in the
  // catalogue.
  std::string_view text(std::string_view keyName) const;

  // One getter per key, named as the key.
#define ORDAVO_TEXT(key, english, arabic) \
  std::string_view key() const { return text(Key::key); }
#include "generated/catalogue_texts.inc"
#undef ORDAVO_TEXT

 private:
  S() = default;
};

// The catalogue's hook for the user-interface toolkit.
class AppLocalizationDelegate {
 public:
  // True for the languages "en" and "ar", whatever the country code.
  static bool isSupported(const Locale& locale);
  static S load(const Locale& locale) { return S::load(locale); }
  // The catalogue never reloads.
  static bool shouldReload(const AppLocalizationDelegate& /*old*/) { return false; }
};

}  // namespace ordavo
