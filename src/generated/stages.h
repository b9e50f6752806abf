// The twelve school stages in school order. A record stores a stage either as
// its English display text or as its catalogue text in the language current
// when it was entered, and stages are compared as texts, exactly; catalogue
// keys are never stored.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "generated/l10n.h"

namespace ordavo {

struct Stage {
  S::Key key;
  std::string_view keyName;      // "FirstPrimary", "Firstprep", "FirstSecondry"
  std::string_view displayText;  // "First Primary" ... "Third Secondry"

  // The stage's catalogue text in the current language.
  std::string_view text() const { return S::current().text(key); }
};

inline constexpr std::array<Stage, 12> kStages = {{
#define ORDAVO_STAGE(key, display) {S::Key::key, #key, display},
#include "generated/stage_order.inc"
#undef ORDAVO_STAGE
}};

// The English display texts in school order, as the stage lists that store
// display texts offer them.
constexpr std::array<std::string_view, kStages.size()> stageDisplayTexts() {
  std::array<std::string_view, kStages.size()> texts{};
  for (std::size_t i = 0; i < kStages.size(); ++i) texts[i] = kStages[i].displayText;
  return texts;
}

// The catalogue texts of the current language in school order, as the stage
// lists that store catalogue texts offer them.
std::array<std::string_view, kStages.size()> stageTexts();

// Exact matches only; nothing when no stage has that text or key name.
std::optional<Stage> stageByDisplayText(std::string_view displayText);
std::optional<Stage> stageByKeyName(std::string_view keyName);
// Matches the catalogue text of the current language.
std::optional<Stage> stageByText(std::string_view text);

}  // namespace ordavo
