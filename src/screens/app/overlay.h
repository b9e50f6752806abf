// Screens that lie over another one: All Students and the room screen over
// the main screen, the marks screen over the room screen. Each slides up from
// the bottom with an ease-in-out curve, follows the window's size, and hides
// the screen it covers once in place, so keyboard focus cannot reach it.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace ordavo {

class AppWindow;

// What the covered screen does while the screen slides over it.
enum class WhileSliding {
  CoveredLive,      // stays as it is until hidden
  CoveredDisabled,  // takes no keys and no clicks until given back
};

// Shows `screen` (a child of the window) over `covered`.
void slideOver(AppWindow& window, QWidget* screen, QWidget* covered,
               WhileSliding whileSliding = WhileSliding::CoveredLive);

// Shows `covered` again (enabled again, if the slide disabled it) and
// deletes `screen`. `covered` may be null: nothing is given back.
void closeOver(QWidget* screen, QWidget* covered);

// The bar across the top of such a screen: a back control that runs `back`,
// the title, and a drag area for the frameless window filling the rest.
QWidget* overlayTopBar(const QString& title, const QString& objectPrefix, QWidget* parent,
                       std::function<void()> back);

}  // namespace ordavo
