// The look the registration form and its dialogs share: its line icons
// (the Add Teacher dialog's name field has the briefcase too) and its filled
// buttons.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

#include "widgets/palette.h"

namespace ordavo {

enum class FormIcon { Person, Phone, Briefcase, School, Eye, Clear };

// A line icon `size` logical pixels square, drawn in `color` on a 24 by 24
// grid, sharp on screens of twice the density.
QPixmap formIcon(FormIcon icon, const QColor& color, int size = 24);

// A filled button of `background` with white bold text of `size` pixels.
QString formButtonCss(const QColor& background, double size);

}  // namespace ordavo
