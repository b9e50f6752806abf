/*
 * Finds a stage by one of its texts and lists the stage texts of the current language. The three
 * lookups share one scan in school order and differ only in the text they compare. Those that use
 * catalogue texts need a loaded catalogue, or S::current() throws.
 */
#include "generated/stages.h"

namespace ordavo {
namespace {

template <class Text>
std::optional<Stage> findStage(Text textOf, std::string_view wanted) {
  for (const auto& stage : kStages)
    if (textOf(stage) == wanted) return stage;
  return std::nullopt;
}

}  // namespace

std::array<std::string_view, kStages.size()> stageTexts() {
  const S s = S::current();
  std::array<std::string_view, kStages.size()> texts{};
  // The views point into the constant catalogue, so they outlive this call but keep its language
  // after another load.
  for (std::size_t i = 0; i < kStages.size(); ++i) texts[i] = s.text(kStages[i].key);
  return texts;
}

std::optional<Stage> stageByDisplayText(std::string_view displayText) {
  return findStage([](const Stage& st) { return st.displayText; }, displayText);
}

std::optional<Stage> stageByKeyName(std::string_view keyName) {
  return findStage([](const Stage& st) { return st.keyName; }, keyName);
}

std::optional<Stage> stageByText(std::string_view text) {
  const S s = S::current();
  return findStage([&s](const Stage& st) { return s.text(st.key); }, text);
}

}  // namespace ordavo
