/*
 * Passes a page's drawing to followChanges and drops changes told while it is hidden.
 */
#include "screens/app/page.h"

#include "screens/app/follow_changes.h"

namespace ordavo {

void Page::follow(Changes what, std::function<void()> draw) {
  followChanges(this, what, [this, draw = std::move(draw)] {
    if (isVisible()) draw();
  });
}

}  // namespace ordavo
