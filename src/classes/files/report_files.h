// Files the desk writes into the program's working folder: workbooks and the
// day's PDF. Their names are made from fixed words and people's names (a
// teacher, a student, a title), so every name is made safe as one file inside
// that folder, and every file is written beside its place, synced and renamed
// over it, and the folder synced: a failure leaves an earlier file of the same
// name whole, and a link in the file's place is replaced, never followed.
#pragma once

#include <QDir>
#include <QString>
#include <functional>
#include <string>
#include <string_view>

#include "classes/common/desk_error.h"

namespace ordavo {

// `name` as one file name: path separators, control characters and bytes that
// are not UTF-8 become "_", and a name longer than the file system allows
// (255 bytes) is shortened before its extension, at a character boundary.
std::string safeFileName(const std::string& name);

// Writes the file `fileName` (made safe first) into `workDir`. `write` gets
// the path of a new, empty scratch file in that folder to write the whole
// file to, and returns "" or why it failed. Returns the full path written.
// Throws DeskError (named after the file) when the folder is unusable or
// the writing fails; nothing is then left behind.
QString writeIntoFolder(const QString& workDir, const std::string& fileName,
                        const std::function<std::string(const std::string& scratchPath)>& write);
// The same for a file already made in memory.
QString writeIntoFolder(const QString& workDir, const std::string& fileName, std::string_view bytes);

}  // namespace ordavo
