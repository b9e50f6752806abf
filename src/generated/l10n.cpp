/*
 * Serves the program's texts from a constant table, with one process-wide default locale choosing
 * between the English and Arabic columns. An S object holds no data of its own: it reads that
 * shared state at each call, so a later load also changes what objects obtained earlier return. A
 * load has to come before S::current(), which throws otherwise, while maybeCurrent() returns
 * nothing.
 */
#include "generated/l10n.h"

#include <stdexcept>

namespace ordavo {
namespace {

struct Entry {
  std::string_view name;
  std::string_view english;
  std::string_view arabic;
};

// The key enum, its count and these rows expand the same include, so a key's numeric value is the
// index of its row. The lookups below depend on that.
constexpr std::array<Entry, S::kKeyCount> kEntries = {{
#define ORDAVO_TEXT(key, english, arabic) {#key, english, arabic},
#include "generated/catalogue_texts.inc"
#undef ORDAVO_TEXT
}};

// The catalogues by locale name.
struct NamedCatalogue {
  std::string_view localeName;
  Language language;
};
constexpr std::array<NamedCatalogue, 2> kCatalogues = {{
    {"en", Language::English},
    {"ar", Language::Arabic},
}};

std::optional<Language> catalogueNamed(std::string_view localeName) {
  for (const auto& c : kCatalogues)
    if (c.localeName == localeName) return c.language;
  return std::nullopt;
}

// The process's default locale as the last load left it.
struct DefaultLocale {
  bool loaded = false;
  std::string name;
  std::optional<Language> catalogue;
};

DefaultLocale& defaultLocale() {
  static DefaultLocale state;
  return state;
}

}  // namespace

Locale Locale::fromName(std::string_view name) {
  // Only the first separator splits: "zh_Hant_TW" gives the language "zh" and the country code
  // "Hant_TW".
  const auto sep = name.find_first_of("_-");
  if (sep == std::string_view::npos) return {std::string(name), ""};
  return {std::string(name.substr(0, sep)), std::string(name.substr(sep + 1))};
}

std::string Locale::name() const {
  if (countryCode.empty()) return languageCode;
  return languageCode + "_" + countryCode;
}

const std::array<S::Key, S::kKeyCount>& S::allKeys() {
  static const auto keys = [] {
    std::array<Key, kKeyCount> all{};
    // The cast relies on the enumerators running from 0 without gaps.
    for (std::size_t i = 0; i < kKeyCount; ++i) all[i] = static_cast<Key>(i);
    return all;
  }();
  return keys;
}

S S::load(const Locale& locale) {
  auto& state = defaultLocale();
  state.name = locale.name();
  // Exact name first ("ar_EG"), then its language ("ar").
  state.catalogue = catalogueNamed(state.name);
  // For "fr_FR" both lookups fail and the catalogue stays empty, yet the name is kept and the load
  // counts as done. Texts are then English.
  if (!state.catalogue) state.catalogue = catalogueNamed(locale.languageCode);
  state.loaded = true;
  return S();
}

S S::current() {
  if (!defaultLocale().loaded) throw std::logic_error("text catalogue used before it was loaded");
  return S();
}

std::optional<S> S::maybeCurrent() {
  if (!defaultLocale().loaded) return std::nullopt;
  return S();
}

std::string S::defaultLocaleName() { return defaultLocale().name; }

std::optional<Language> S::activeCatalogue() { return defaultLocale().catalogue; }

std::string_view S::keyName(Key key) { return kEntries[static_cast<std::size_t>(key)].name; }

// A linear scan, repeated by each text lookup by name; lookups by Key index the table directly.
std::optional<S::Key> S::keyNamed(std::string_view name) {
  for (std::size_t i = 0; i < kKeyCount; ++i)
    if (kEntries[i].name == name) return static_cast<Key>(i);
  return std::nullopt;
}

std::string_view S::catalogueText(Language language, Key key) {
  const auto& e = kEntries[static_cast<std::size_t>(key)];
  return language == Language::Arabic ? e.arabic : e.english;
}

std::string_view S::text(Key key) const {
  // Both catalogues hold every key, so only a locale without a catalogue
  // falls back to the English text.
  return catalogueText(defaultLocale().catalogue.value_or(Language::English), key);
}

std::string_view S::text(std::string_view name) const {
  const auto key = keyNamed(name);
  if (!key) throw std::out_of_range("no catalogue key named \"" + std::string(name) + "\"");
  return text(*key);
}

bool AppLocalizationDelegate::isSupported(const Locale& locale) {
  // No deprecated language code has "en" or "ar" as its replacement, so the
  // code is compared as given.
  return locale.languageCode == "en" || locale.languageCode == "ar";
}

}  // namespace ordavo
