#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace ordavo {

// Catalogue and record texts are UTF-8.
inline QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string u8(const QString& s) { return s.toStdString(); }

}  // namespace ordavo
