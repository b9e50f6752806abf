// The desk's colours that more than one screen or widget draws with. A
// colour only one file uses stays in that file.
#pragma once

#include <QColor>

namespace ordavo {

inline constexpr QColor kBrand(0x3F, 0x38, 0xA2);       // the desk's own purple: bars, headings, main buttons
inline constexpr QColor kIndigo(0x3F, 0x51, 0xB5);      // card borders and titles, chosen tiles
inline constexpr QColor kIndigoTint(0xE8, 0xEA, 0xF6);  // a line or tile under the pointer or the keys
inline constexpr QColor kLightBlue(0x7B, 0x8F, 0xFF);   // the outline of a dialog's buttons
inline constexpr QColor kAccent(0x12, 0xB4, 0xFF);      // the sky blue of the login and registration forms
inline constexpr QColor kBlue(0x21, 0x96, 0xF3);
inline constexpr QColor kDarkBlue(0x0D, 0x47, 0xA1);
inline constexpr QColor kRed(0xF4, 0x43, 0x36);
inline constexpr QColor kGreen(0x4C, 0xAF, 0x50);
inline constexpr QColor kDeepGreen(0x2E, 0x7D, 0x32);
inline constexpr QColor kGrey(0x75, 0x75, 0x75);       // secondary text and field icons
inline constexpr QColor kLightGrey(0x9E, 0x9E, 0x9E);  // what cannot be chosen now

}  // namespace ordavo
