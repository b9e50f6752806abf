// A selectable tile showing one text: black with white text when selected,
// white with black text when not. What "selected" means is the caller's:
// `isSelected` is asked when the tile is built, again after `toggle` has run
// on a click, and whenever showSelection() is called.
#pragma once

#include <QPushButton>
#include <functional>

namespace ordavo {

class SelectableCard : public QPushButton {
  Q_OBJECT
 public:
  SelectableCard(const QString& text, std::function<bool()> isSelected,
                 std::function<void(bool wasSelected)> toggle, QWidget* parent = nullptr);

  bool selected() const { return selected_; }
  // Asks `isSelected` again, for when the choice changed elsewhere.
  void showSelection();

 private:
  void applyLook();
  std::function<bool()> isSelected_;
  std::function<void(bool)> toggle_;
  bool selected_ = false;
};

}  // namespace ordavo
